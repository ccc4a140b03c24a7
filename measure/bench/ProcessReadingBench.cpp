// ProcessReading while a log records: 250 ms readings, a 10-s log interval, the
// displays attached. Reports the time per reading and the heap allocations per
// reading (global operator new is counted in this program).

#include "base/MainSettings.h"
#include "device/CTarnvikModel40.h"
#include "base/CThread.h"
#include "log/CLogFrameCore.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "tests/support/ReadingBench.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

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
    const bool logging = state.range(0) != 0;
    if (logging && !log.StartFile(dir.file("bench.leq"), 0, false, 0, 900)) {
        state.SkipWithError("cannot start the log");
        return;
    }

    testsupport::FeedReadings(state, host.now, [&](const DeviceReading& r) {
        CMutexLock lock(statsLock);
        stats.ProcessReading(r);
    });
    state.counters["records"] = benchmark::Counter(static_cast<double>(log.RecordCount()));
    if (logging)
        log.FinishFile(1.0);
}

// Arg 1: a log records (one record written and synced every 40th reading);
// arg 0: the same readings with no log, i.e. the statistics' own share.
// 400000 readings = 10000 records: within the log's reserved capacity.
BENCHMARK(BM_ProcessReadingWhileLogging)->Arg(1)->Arg(0)->Iterations(400000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
