#pragma once
// The loop of the ProcessReading benches: one 250 ms reading of a loud room
// per iteration, handed to `process` with the millisecond clock advanced, and
// the heap allocations per reading as the counter "allocs_per_reading" (those
// of the reading thread: the log's writer thread may allocate).
// Link kalvora_heapcount.

#include "device/DeviceTypes.h"
#include "tests/support/HeapCount.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace testsupport {

template <class Process>
void FeedReadings(benchmark::State& state, std::uint32_t& clockMs, Process process) {
    DeviceReading r;
    r.maxFast = r.maxSlow = 95.0;
    r.lcPeak = 120.0;
    r.leq10s = 80.0;
    std::uint64_t readings = 0;
    const std::uint64_t before = ThreadHeapAllocations();
    for (auto _ : state) {
        clockMs += 250;
        r.splFast = 70.0 + static_cast<double>(readings % 17);
        r.splSlow = r.splFast - 1.0;
        process(r);
        ++readings;
    }
    const std::uint64_t allocations = ThreadHeapAllocations() - before;
    state.counters["allocs_per_reading"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(readings ? readings : 1));
}

}  // namespace testsupport
