/*
 * Drives a session from the calling thread on a steady clock: a pass sleeps until the next tick,
 * runs it, waits for its records and dispatches the events. The record callback keeps the current
 * file's count, which joins the result only when a next file begins, so the last file's records
 * are not in it.
 */
#include "session/HeadlessRun.h"

#include <algorithm>
#include <chrono>
#include <thread>

HeadlessResult RunHeadless(CMeasuringSession& session, const CHeadlessTimer& timer, const HeadlessRun& run) {
    using clock = std::chrono::steady_clock;
    HeadlessResult result;
    std::size_t records = 0;  // of the current file
    session.SetOnRecord(
        [&](const LogRecord& record, std::size_t number) {
            records = number;
            if (run.onRecord)
                run.onRecord(record, number);
        },
        [&](const std::string& path) {
            result.recordsInEarlierFiles += records;
            records = 0;
            if (run.onLogFile)
                run.onLogFile(path);
        });
    const auto stopRequested = [&] { return run.stopRequested && run.stopRequested(); };
    const auto watch = [&] {
        if (run.watch)
            run.watch();
    };
    const bool timed = run.seconds > 0;
    const bool logging = session.IsLogging();
    const auto end = clock::now() + std::chrono::milliseconds(static_cast<long long>(run.seconds * 1000.0));
    auto next = clock::now();
    while (!stopRequested() && (!timed || clock::now() < end)) {
        watch();
        if (!timer.id) {
            if (!run.restartReading)
                break;
            // Events go first, since a queued one may itself start the reading.
            session.DispatchEvents();
            if (!timer.id && !session.StartReading()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
        }
        next += std::chrono::milliseconds(timer.period);
        const bool stopAtEnd = timed && run.endAtDeadline;
        std::this_thread::sleep_until(stopAtEnd ? std::min(next, end) : next);
        // With endAtDeadline, a tick due at or after the end is dropped; without it, that tick
        // still runs.
        if (stopRequested() || (stopAtEnd && clock::now() >= end))
            break;
        // The record that ends a restart period is the old file's last: it is
        // followed before the next file begins in DispatchEvents.
        session.OnTimer(timer.id);
        session.AwaitRecords(next + std::chrono::milliseconds(timer.period));
        session.DispatchEvents();
        watch();
        // Smaller delays are caught up: at a 500 ms period, 1.5 s late means about three ticks
        // without sleeping.
        if (clock::now() - next > std::chrono::seconds(2))
            next = clock::now();  // a long outage: don't race to catch up
        if (logging && !session.IsLogging())
            break;
    }
    // The callbacks refer to this function's locals, so they must be gone before it returns.
    session.SetOnRecord({}, {});
    return result;
}
