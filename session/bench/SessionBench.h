#pragma once
// The set-up of the benches of the session's ProcessReading: a session whose
// device stays closed (the benches measure the processing only), with its
// settings neither read nor written, the live readings kept, a clock the bench
// drives, 250 ms readings and a 10-s log interval with no restart.
// Link kalvora_session, kalvora_testsupport and kalvora_heapcount.

#include "session/CMeasuringSession.h"
#include "tests/support/ReadingBench.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace sessionbench {

inline CMeasuringSession::Options BenchOptions() {
    CMeasuringSession::Options options;
    options.loadSettings = options.saveSettings = false;
    options.liveReadings = true;
    return options;
}

struct BenchSession {
    BenchSession() : session(BenchOptions()) {
        session.SetMillisecondClock([this] { return now; });
        SettingsRecord& r = session.Settings().record;
        r.deviceAddress = 0x7F000001;
        r.readingRate = 250;
        r.logInterval = 10.0;
        r.logRestartPeriod = 0xFFFFFFFFu;
        session.PrepareStatistics();
    }

    // Starts a log in the bench's folder; false after telling the bench.
    bool StartLog(benchmark::State& state) {
        LogOverrides run;
        run.output = dir.file("bench.leq");
        if (session.StartLog(run))
            return true;
        state.SkipWithError("cannot start the log");
        return false;
    }

    // The bench's loop: each reading processed as the reading thread does it.
    void FeedReadings(benchmark::State& state) {
        testsupport::FeedReadings(state, now, [this](const DeviceReading& reading) {
            CMutexLock lock(session.StatisticsLock());
            session.ProcessReading(reading);
        });
    }

    testsupport::ScopedSettingsDir settingsDir;  // made before the session, gone after it
    testsupport::TempDir dir;
    std::uint32_t now = 0;  // the session's millisecond clock
    CMeasuringSession session;
};

}  // namespace sessionbench
