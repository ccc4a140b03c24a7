#pragma once
// A session run without a window: the owner's loop of the command-line tool.
// It ticks the reading timer on the calling thread, handles the session's
// events after every tick and follows the running log's records.

#include "session/CMeasuringSession.h"

#include <functional>

// The reading timer of a headless run: the session starts and stops it, the run's loop keeps its time.
class CHeadlessTimer : public ISessionTimer {
public:
    bool StartTimer(unsigned timerId, unsigned periodMs) override {
        id = timerId;
        period = periodMs;
        return periodMs > 0;
    }
    void KillTimer(unsigned) override { id = 0; }
    unsigned id = 0;      // 0 while stopped
    unsigned period = 0;  // ms
};

struct HeadlessRun {
    double seconds = 0;  // how long to run; 0: until stopRequested says so
    std::function<bool()> stopRequested;
    // A reading that stopped (a restart of the reading cycle) is started again;
    // otherwise the run ends with it.
    bool restartReading = false;
    // The run ends at its deadline itself, not after the tick due next.
    bool endAtDeadline = false;
    // Before each tick and after the tick's events: status lines and the like.
    std::function<void()> watch;
    // Each new record of the running log, and each next file a restart period begins.
    CMeasuringSession::RecordCallback onRecord;
    CMeasuringSession::LogFileCallback onLogFile;
};

struct HeadlessResult {
    std::size_t recordsInEarlierFiles = 0;  // of the files restart periods finished
};

// Runs until the time is up, a stop is requested or a running log ends (a
// restart that could not begin the next file). The reading must have been
// started with `timer` as the session's timer.
HeadlessResult RunHeadless(CMeasuringSession& session, const CHeadlessTimer& timer, const HeadlessRun& run);
