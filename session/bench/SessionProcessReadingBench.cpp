// The session's ProcessReading while a log records, against the statistics'
// own (measure_process_reading_bench): the session adds the silence watch,
// the live readings it keeps, the compliance hook and the reading callback,
// and no heap allocation. 250 ms readings, a 10-s log interval.

#include "session/CMeasuringSession.h"
#include "tests/support/ReadingBench.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SessionProcessReadingWhileLogging(benchmark::State& state) {
    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    CMeasuringSession::Options options;
    options.loadSettings = options.saveSettings = false;
    options.liveReadings = true;
    CMeasuringSession session(options);  // the device stays closed: the bench measures the processing only
    std::uint32_t now = 0;
    session.SetMillisecondClock([&now] { return now; });
    std::uint64_t seen = 0;
    session.SetOnReading([&seen](const DeviceReading&) { ++seen; });
    SettingsRecord& r = session.Settings().record;
    r.deviceAddress = 0x7F000001;
    r.readingRate = 250;
    r.logInterval = 10.0;
    r.logRestartPeriod = 0xFFFFFFFFu;
    session.PrepareStatistics();
    const bool logging = state.range(0) != 0;
    LogOverrides run;
    run.output = dir.file("bench.leq");
    if (logging && !session.StartLog(run)) {
        state.SkipWithError("cannot start the log");
        return;
    }

    testsupport::FeedReadings(state, now, [&](const DeviceReading& reading) {
        CMutexLock lock(session.StatisticsLock());
        session.ProcessReading(reading);
    });
    state.counters["records"] = benchmark::Counter(static_cast<double>(session.Log().RecordCount()));
    benchmark::DoNotOptimize(seen);
    if (logging)
        session.StopLog();
}

// Arg 1: a log records; arg 0: the same readings with no log.
BENCHMARK(BM_SessionProcessReadingWhileLogging)->Arg(1)->Arg(0)->Iterations(400000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
