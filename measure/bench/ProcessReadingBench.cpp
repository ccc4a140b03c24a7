// ProcessReading while a log records: 250 ms readings, a 10-s log interval, the
// displays attached. Reports the time per reading and the heap allocations per
// reading (of the reading thread: the log's writer may allocate), and at the end the
// verdict on the reading path while logging: within 1 µs and no allocation.

#include "base/FileIO.h"
#include "base/MainSettings.h"
#include "device/CTarnvikModel40.h"
#include "base/CThread.h"
#include "log/CLogFrameCore.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "tests/support/BenchMain.h"
#include "tests/support/ReadingBench.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

struct BenchHost : ILiveStatisticsHost {
    bool IsLogging() const override { return true; }
    bool IsSlaveMode() const override { return true; }
    void PostLogPeriodEnded() override {}
    void RequestPeriodicNotification() override {}
    void ResetEmailCounters() override {}
    void RestartReading() override {}
    std::uint32_t MillisecondClock() override { return now; }
    std::uint32_t now = 0;
};

struct SinkMeter : IVUDlg {
    void SetScale(double, double) override {}
    void SetReferenceLevels(double, double) override {}
    void SetWarningLevels(double, double) override {}
    void SetReadouts(double a, double, double, double, bool, std::uint32_t) override { benchmark::DoNotOptimize(a); }
    void SetBars(const double bars[10], bool, bool) override { benchmark::DoNotOptimize(bars[9]); }
    void Reset(bool) override {}
    void Refresh() override {}
};
struct SinkToolbar : IMeterToolbar {
    void SetElapsedText(const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
    void SetWeightingIndex(std::uint32_t) override {}
    void SetLogging(bool) override {}
    void ShowScheduledStart(int) override {}
};
struct SinkSpl : ISplWindow {
    void SetReadings(const SplReadings& r) override { benchmark::DoNotOptimize(r.level); }
};

// What each logging case measured, for the verdict.
struct CaseResult {
    const char* name = nullptr;
    double nsPerReading = 0;
    double allocsPerReading = 0;
};
CaseResult g_results[3];

void BM_ProcessReadingWhileLogging(benchmark::State& state) {
    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    MainSettings settings;
    settings.record.readingRate = 250;
    settings.record.logInterval = 10.0;
    settings.record.logRestartPeriod = 0xFFFFFFFFu;
    CMutex statsLock;
    CRemainingLEQ remaining;
    CLogFrameCore log(settings.record);
    CTarnvikModel40 device;  // no session: the bench measures the processing only
    BenchHost host;
    CLiveStatistics stats(host, settings, statsLock, log, remaining, device);
    SinkMeter meter;
    SinkToolbar toolbar;
    SinkSpl spl;
    stats.SetDisplays(&meter, &toolbar, &spl);
    stats.PrepareStatistics();
    const int mode = static_cast<int>(state.range(0));
    const bool logging = mode != 0;
    fileio::SetSyncDelayForTests(mode == 2 ? 500 : 0);
    if (logging && !log.StartFile(dir.file("bench.leq"), 0, false, 0, 900)) {
        state.SkipWithError("cannot start the log");
        return;
    }

    const auto started = std::chrono::steady_clock::now();
    testsupport::FeedReadings(state, host.now, [&](const DeviceReading& r) {
        CMutexLock lock(statsLock);
        stats.ProcessReading(r);
    });
    const auto took = std::chrono::steady_clock::now() - started;
    const double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    g_results[mode] = {mode == 0 ? "no log" : mode == 1 ? "logging" : "logging, each fsync 500 ms",
                       static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / n,
                       state.counters["allocs_per_reading"].value};
    state.counters["records"] = benchmark::Counter(static_cast<double>(log.records.size()));
    if (logging)
        log.FinishFile(1.0);  // waits for the writer: outside the timed loop
    fileio::SetSyncDelayForTests(0);
}

// Arg 1: a log records (a record every 40th reading, written and synced by the
// log's writer); arg 2: the same on storage whose every fsync takes 500 ms;
// arg 0: the same readings with no log, i.e. the statistics' own share.
// 400000 readings = 10000 records: within the log's reserved capacity.
BENCHMARK(BM_ProcessReadingWhileLogging)->Arg(1)->Arg(2)->Arg(0)->Iterations(400000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!testsupport::RunBenchmarks(argc, argv))
        return 1;
    constexpr double kLimitNs = 1000.0;
    bool met = true, measured = false;
    for (const CaseResult& r : g_results) {
        if (!r.name)
            continue;
        std::printf("%-28s %8.0f ns, %.3f allocations per reading\n", r.name, r.nsPerReading, r.allocsPerReading);
        if (r.name != g_results[0].name) {
            measured = true;
            met = met && r.nsPerReading <= kLimitNs && r.allocsPerReading == 0.0;
        }
    }
    if (measured)
        std::printf("verdict: ProcessReading while logging %s (within 1 us and 0 allocations per reading)\n",
                    met ? "meets the target" : "MISSES the target");
    return 0;
}
