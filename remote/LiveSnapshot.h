#pragma once
// The live view's snapshot: everything a remote viewer shows, taken at once.
// CLiveFeed is the one place it is built, for the desktop program and the
// recorder alike: the reading path only copies the newest values into a slot
// of fixed size under a short lock (no allocation); the server's thread builds
// the snapshot from that copy, the remaining-Leq calculator, the live
// compliance and the records the log reported.

#include "display/DisplayInterfaces.h"
#include "log/LeqFormat.h"
#include "measure/SplLayout.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CMeasuringSession;

namespace remote {

// One log record as the history carries it, with its clock time.
struct HistoryRecord {
    std::int64_t time = 0;  // end of the record, seconds since 1970 UTC
    LogRecord record;
};

// A regulation metric's live state.
struct MetricView {
    std::string metric;  // e.g. "LAeq,15min"
    double limit = 0;
    bool measurable = true;
    bool valid = false;  // a window value exists
    double value = 0, allowance = 0, headroom = 0;
    std::int64_t windowStart = 0, windowEnd = 0;
};

// An item of the SPL window, formatted and coloured by its rules.
struct ItemView {
    int code = 0;
    std::string key;  // a stable name ("continuous_leq", "lmax", ...)
    std::string label, value;
    spl::Ink ink = spl::Ink::Level;
};

struct LiveSnapshot {
    std::int64_t timeMs = 0;      // when built, ms since 1970 UTC
    std::int64_t readingMs = 0;   // when the newest reading arrived (0: none yet)
    std::int64_t readingSteadyMs = 0;  // the same on the steady clock (CLiveFeed::SteadyNowMs)
    std::uint64_t sequence = 0;   // readings processed so far; 0: none yet
    std::string logger, deviceName, deviceLocation;

    bool haveReadings = false;
    SplReadings readings;        // the SPL window's values (elapsedText included)
    double lcPeakWarning = 135.0, maxWarning = 105.0, leqWarning = 99.0;
    spl::RemainingView remaining;

    bool deviceAnswering = false;
    std::uint32_t silentSeconds = 0;  // since the last reading, when not answering
    std::string deviceState;          // "answering" or "silent for N s"
    std::uint64_t readingsTotal = 0, refusedTotal = 0;

    bool recording = false;
    std::string logFile;
    std::uint64_t records = 0;        // in the current file
    std::uint64_t recordsTotal = 0;   // in every file of this run
    std::uint32_t recordingElapsed = 0;  // seconds, of the newest record

    bool complianceActive = false;
    std::string profile, profileClass;
    std::vector<MetricView> metrics;

    std::vector<ItemView> items;  // the SPL window's items
    std::vector<HistoryRecord> history;  // the current file's last hour
};

class CLiveFeed {
public:
    static constexpr unsigned kSilentAfterMs = 3000;  // as the session's silence watch
    static constexpr std::int64_t kHistorySeconds = 24 * 3600;  // kept for /api/history

    // `loggerName`: the name the metrics and the page carry ("": the device's name).
    explicit CLiveFeed(CMeasuringSession& session, std::string loggerName = {});
    ~CLiveFeed();
    CLiveFeed(const CLiveFeed&) = delete;
    CLiveFeed& operator=(const CLiveFeed&) = delete;

    // ---- the owner's thread ----
    // After each reading, with the statistics lock held: copies values, allocates
    // nothing, and writes the reading wake's eventfd when its time has come.
    void OnReading();
    // Each new record of the running log, as the session reports it.
    void OnRecord(const LogRecord& record, std::size_t number);
    // A restart period began the next file.
    void OnLogFile(const std::string& path);

    // ---- any thread ----
    // The snapshot with the records of the last `historyMinutes` minutes.
    LiveSnapshot Snapshot(int historyMinutes = 60) const;
    // The same into `into`, whose texts and lists keep their room (a consumer
    // that takes one each second allocates little).
    void Snapshot(LiveSnapshot& into, int historyMinutes) const;
    // The records of the last `minutes` minutes of the current file.
    std::vector<HistoryRecord> History(int minutes) const;
    // Changes with each reading and with each record.
    std::uint64_t ReadingSequence() const { return m_readingSeq.load(std::memory_order_acquire); }
    std::uint64_t RecordSequence() const { return m_recordSeq.load(std::memory_order_acquire); }
    const std::string& LoggerName() const { return m_loggerName; }

    // The wake of one consumer that paces itself by the readings: an eventfd
    // that becomes readable with the first reading at or after the time given
    // to WakeAtReading (steady clock ms, as ReadingSteadyMs), once per call; the
    // consumer reads it empty. Its thread then sleeps between readings instead
    // of waking on a timer of its own. -1 when no eventfd can be made.
    int ReadingWakeFd() const;
    void WakeAtReading(std::int64_t steadyMs) const;
    void CancelReadingWake() const { m_wakeAtMs.store(kNoWake, std::memory_order_release); }
    static std::int64_t SteadyNowMs();
    // Only while no server reads the feed ("": the device's name).
    void SetLoggerName(std::string name) { m_loggerName = std::move(name); }

private:
    // The values the reading path copies: fixed size, no heap.
    struct Slot {
        SplReadings readings;  // elapsedText's capacity is reserved once
        bool any = false;
        std::uint64_t readings_processed = 0;
        std::uint64_t refused = 0;
        std::int64_t readingMs = 0;
        std::uint64_t steadyMs = 0;
        double warnings[3] = {135.0, 105.0, 99.0};  // LCpeak, Lmax, Leq
        bool logging = false;
        char deviceName[64] = {};
        char deviceLocation[64] = {};
    };

    CMeasuringSession& m_session;
    std::string m_loggerName;
    mutable std::mutex m_slotMutex;
    Slot m_slot;
    std::atomic<std::uint64_t> m_readingSeq{0}, m_recordSeq{0};

    static constexpr std::int64_t kNoWake = INT64_MAX;
    mutable std::once_flag m_wakeOnce;
    mutable std::atomic<int> m_wakeFd{-1};
    mutable std::atomic<std::int64_t> m_wakeAtMs{kNoWake};

    mutable std::mutex m_logMutex;
    std::string m_logFile;
    std::uint32_t m_logStart = 0;
    std::uint64_t m_records = 0, m_recordsEarlier = 0;
    std::deque<HistoryRecord> m_history;
};

// "continuous_leq", "lmax", ... of an SPL window item code ("" for none).
const char* ItemKey(int code);

}  // namespace remote
