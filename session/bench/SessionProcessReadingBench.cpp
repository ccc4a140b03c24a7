// The session's ProcessReading while a log records, against the statistics'
// own (measure_process_reading_bench): the session adds the silence watch,
// the live readings it keeps, the compliance hook and the reading callback,
// and no heap allocation. 250 ms readings, a 10-s log interval.

#include "session/bench/SessionBench.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SessionProcessReadingWhileLogging(benchmark::State& state) {
    sessionbench::BenchSession bench;
    CMeasuringSession& session = bench.session;
    std::uint64_t seen = 0;
    session.SetOnReading([&seen](const DeviceReading&) { ++seen; });
    const bool logging = state.range(0) != 0;
    if (logging && !bench.StartLog(state))
        return;

    bench.FeedReadings(state);
    state.counters["records"] = benchmark::Counter(static_cast<double>(session.Log().RecordCount()));
    benchmark::DoNotOptimize(seen);
    if (logging)
        session.StopLog();
}

// Arg 1: a log records; arg 0: the same readings with no log.
BENCHMARK(BM_SessionProcessReadingWhileLogging)->Arg(1)->Arg(0)->Iterations(400000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
