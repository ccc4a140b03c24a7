/*
 * Holds the newest reading and the recent log records of a measuring session and builds snapshots
 * of them for consumers. The session's side writes through OnReading, OnRecord and OnLogFile;
 * Snapshot and History read. The newest reading lies in a slot under m_slotMutex, the log's path,
 * counts and history under m_logMutex, and the two are not held together. After each write a
 * sequence counter goes up, and a consumer can also ask for an event descriptor to be signalled at
 * a reading.
 */
#include "remote/LiveSnapshot.h"

#include "log/Guidelines.h"
#include "profiles/CLiveCompliance.h"
#include "session/CMeasuringSession.h"
#include "session/FrontOfHouseView.h"
#include "session/WarningLevels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace remote {

namespace {

// Wall time is for showing and can jump when the system clock is set, so the silence of the device
// is measured with SteadyMs instead.
std::int64_t WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint64_t SteadyMs() { return static_cast<std::uint64_t>(CLiveFeed::SteadyNowMs()); }

// Keeps at most 63 bytes and always terminates: of a 70-byte name the first 63 remain.
void CopyName(char (&to)[64], const std::string& from) {
    const std::size_t n = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

struct ItemName {
    int code;
    const char* key;
};
// The SPL window's split-form items, in the layout dialog's order.
constexpr ItemName kItems[] = {
    {spl::kContinuousLeq, "continuous_leq"}, {spl::kPeriodLeq, "period_leq"},
    {spl::kRollingLeq, "rolling_leq"},       {spl::kWhatsLeft, "whats_left"},
    {spl::kCurrentLeq, "current_leq"},       {spl::kUserPeriodLeq, "user_period_leq"},
    {spl::kMaxHold, "max_hold"},             {spl::kLmax, "lmax"},
    {spl::kLmin, "lmin"},                    {spl::kLevel, "level"},
    {spl::kLcPeak, "lcpeak"},                {spl::kLcPeakHold, "lcpeak_hold"},
    {spl::kPeriodPeakCount, "period_peak_count"}, {spl::kContPeakCount, "cont_peak_count"},
    {spl::kMayPlay, "may_play"},             {spl::kWindowLeft, "window_left"},
};

}  // namespace

std::int64_t CLiveFeed::SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A code outside the table gives an empty text, not null. The pointer is to a literal, so it stays
// valid and is not freed.
const char* ItemKey(int code) {
    for (const ItemName& i : kItems)
        if (i.code == code)
            return i.key;
    return "";
}

CLiveFeed::CLiveFeed(CMeasuringSession& session, std::string loggerName)
    : m_session(session), m_loggerName(std::move(loggerName)) {
    m_slot.readings.elapsedText.reserve(64);  // the reading path then only copies into it
    CMutexLock lock(session.Log());
    m_logFile = session.Log().path;
    m_logStart = session.Log().header.startTime;
}

// The feed owns the descriptor, so a consumer must neither close it nor use it after the feed is
// gone.
CLiveFeed::~CLiveFeed() {
    if (const int fd = m_wakeFd.load(); fd >= 0)
        ::close(fd);
}

// Created at the first call, so a feed nobody waits on has no descriptor; call_once makes
// concurrent callers share one. If eventfd fails, -1 is stored and later calls return it too,
// without another try.
int CLiveFeed::ReadingWakeFd() const {
    std::call_once(m_wakeOnce, [this] { m_wakeFd.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), std::memory_order_release); });
    return m_wakeFd.load(std::memory_order_acquire);
}

// The time is on the SteadyNowMs clock. The first reading at or after it signals the descriptor; a
// later call replaces the time.
void CLiveFeed::WakeAtReading(std::int64_t steadyMs) const { m_wakeAtMs.store(steadyMs, std::memory_order_release); }

void CLiveFeed::OnReading() {
    // The owner's thread, statistics lock held: the settings and the cycle are ours to read.
    const SplReadings& r = m_session.NewestReadings();
    const SettingsRecord& settings = m_session.Settings().record;
    const bool british = guideline::Of(m_session.Log().defaultInfo.guideline).lcPeakMeter;
    const WarningLevelSet w = WarningLevelsFor(settings, british);
    const std::int64_t wall = WallMs();
    const std::uint64_t steady = SteadyMs();
    {
        // All fields change under one lock, so a snapshot never mixes two readings. The clocks and
        // warning levels are taken before it to keep the hold short.
        std::lock_guard<std::mutex> g(m_slotMutex);
        m_slot.readings = r;
        m_slot.any = true;
        m_slot.readings_processed = m_session.ReadingsProcessed();
        m_slot.refused = m_session.Device().ImplausibleReadings();
        m_slot.readingMs = wall;
        m_slot.steadyMs = steady;
        // The order matters: Snapshot takes index 0 as the LCpeak level, 1 as the maximum and 2 as
        // the Leq.
        std::copy(std::begin(w.splThresholds), std::end(w.splThresholds), m_slot.warnings);
        m_slot.logging = m_session.IsLogging();
        CopyName(m_slot.deviceName, m_session.Cycle().DeviceName());
        CopyName(m_slot.deviceLocation, m_session.Cycle().DeviceLocation());
    }
    // Raised only after the slot is filled, so whoever sees the new number finds this reading or a
    // newer one there.
    m_readingSeq.fetch_add(1, std::memory_order_release);
    // Once per WakeAtReading: a consumer that asks again meanwhile keeps its new time.
    std::int64_t at = m_wakeAtMs.load(std::memory_order_acquire);
    const int fd = m_wakeFd.load(std::memory_order_acquire);
    // With a wake time of 5000, a reading at 4990 does nothing and one at 5010 signals and puts
    // back kNoWake. If a consumer stores 5250 between the load and the exchange, the exchange
    // fails and 5250 stands.
    if (fd >= 0 && static_cast<std::int64_t>(steady) >= at &&
        m_wakeAtMs.compare_exchange_strong(at, kNoWake, std::memory_order_acq_rel)) {
        // An eventfd takes exactly eight bytes. The result can be ignored: a full counter refuses
        // the write but is already readable.
        const std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
}

void CLiveFeed::OnRecord(const LogRecord& record, std::size_t number) {
    // A next file is told by OnLogFile before its first record.
    std::uint32_t start = 0;
    {
        // Released before m_logMutex is taken, so the two locks are never nested here.
        CMutexLock lock(m_session.Log());
        start = m_session.Log().header.startTime;
    }
    {
        std::lock_guard<std::mutex> g(m_logMutex);
        m_logStart = start;
        m_records = number;
        const std::int64_t t = static_cast<std::int64_t>(start) + record.elapsed;
        m_history.push_back(HistoryRecord{t, record});
        // Records are appended in time order, so the old ones are at the front; one exactly
        // kHistorySeconds old goes too.
        while (!m_history.empty() && m_history.front().time <= t - kHistorySeconds)
            m_history.pop_front();
    }
    m_recordSeq.fetch_add(1, std::memory_order_release);
}

void CLiveFeed::OnLogFile(const std::string& path) {
    {
        std::lock_guard<std::mutex> g(m_logMutex);
        // After 120 records the new file starts at 0 while recordsTotal stays 120.
        m_recordsEarlier += m_records;
        m_records = 0;
        m_history.clear();
        m_logFile = path;
    }
    m_recordSeq.fetch_add(1, std::memory_order_release);
}

// Counts back from the newest record, not from now, so a stopped log still gives its last minutes.
// With the newest at 10000 s, 5 minutes start after 9700: a record at 9700 is left out, one at
// 9701 is in.
std::vector<HistoryRecord> CLiveFeed::History(int minutes) const {
    std::lock_guard<std::mutex> g(m_logMutex);
    std::vector<HistoryRecord> out;
    if (m_history.empty())
        return out;
    const std::int64_t from = m_history.back().time - static_cast<std::int64_t>(minutes) * 60;
    auto first = std::find_if(m_history.begin(), m_history.end(), [from](const HistoryRecord& h) { return h.time > from; });
    out.assign(first, m_history.end());
    return out;
}

LiveSnapshot CLiveFeed::Snapshot(int historyMinutes) const {
    LiveSnapshot s;
    Snapshot(s, historyMinutes);
    return s;
}

// Each source is read under its own lock, so readings, log and compliance may be from slightly
// different moments. Passing the same object again reuses its memory.
void CLiveFeed::Snapshot(LiveSnapshot& s, int historyMinutes) const {
    {
        std::lock_guard<std::mutex> g(m_slotMutex);
        const Slot& slot = m_slot;
        s.sequence = s.readingsTotal = slot.readings_processed;
        s.readingMs = slot.readingMs;
        s.readingSteadyMs = static_cast<std::int64_t>(slot.steadyMs);
        s.deviceName = slot.deviceName;
        s.deviceLocation = slot.deviceLocation;
        s.haveReadings = slot.any;
        s.readings = slot.readings;
        s.lcPeakWarning = slot.warnings[0];
        s.maxWarning = slot.warnings[1];
        s.leqWarning = slot.warnings[2];
        s.refusedTotal = slot.refused;
        s.recording = slot.logging;
    }
    s.timeMs = WallMs();
    s.logger = m_loggerName.empty() ? s.deviceName : m_loggerName;
    s.remaining = spl::Snapshot(m_session.Remaining());

    // The clock is read after the slot was copied, so the unsigned difference cannot wrap.
    const std::uint64_t quietMs = s.haveReadings ? SteadyMs() - static_cast<std::uint64_t>(s.readingSteadyMs) : 0;
    s.deviceAnswering = s.haveReadings && quietMs < kSilentAfterMs;
    // Whole seconds, rounded down: a silence of 12700 ms shows as 12.
    s.silentSeconds = s.deviceAnswering || !s.haveReadings ? 0 : static_cast<std::uint32_t>(quietMs / 1000);
    if (!s.haveReadings)
        s.deviceState = "no reading yet";
    else if (s.deviceAnswering)
        s.deviceState = "answering";
    else
        s.deviceState = "silent for " + std::to_string(s.silentSeconds) + " s";

    {
        std::lock_guard<std::mutex> g(m_logMutex);
        s.logFile = m_logFile;
        s.records = m_records;
        s.recordsTotal = m_recordsEarlier + m_records;
        s.recordingElapsed = m_history.empty() ? 0 : m_history.back().record.elapsed;
    }
    // Called outside the block above because History locks m_logMutex itself, and a std::mutex
    // locked twice by one thread deadlocks.
    if (historyMinutes > 0)
        s.history = History(historyMinutes);
    else
        s.history.clear();

    const compliance::CLiveCompliance::Status c = m_session.Compliance().Snapshot();
    s.complianceActive = c.active;
    s.profile = c.profile;
    s.profileClass = c.profileClass;
    s.metrics.resize(c.metrics.size());
    for (std::size_t k = 0; k < c.metrics.size(); ++k) {
        const auto& m = c.metrics[k];
        MetricView& v = s.metrics[k];
        v.metric = m.metric;
        v.limit = m.limit;
        v.measurable = m.measurability != compliance::Measurability::WrongWeighting &&
                       m.measurability != compliance::Measurability::NoData;
        // The value is copied even when it is not valid, so a reader must check this first.
        v.valid = m.live.valid && v.measurable;
        v.value = m.live.value;
        v.allowance = m.live.allowance;
        v.headroom = m.live.Headroom();
        v.windowStart = m.live.windowStart;
        v.windowEnd = m.live.windowEnd;
    }

    spl::ItemInputs in;
    in.readings = s.readings;
    in.lcPeakWarning = s.lcPeakWarning;
    in.maxWarning = s.maxWarning;
    in.leqWarning = s.leqWarning;
    in.remaining = s.remaining;
    in.compliance = FrontOfHouseView(m_session.Compliance().FrontOfHouse());
    // The items of a snapshot used before keep their texts' room.
    std::size_t n = 0;
    spl::ItemText t;
    for (const ItemName& i : kItems) {
        if (!spl::FormatItem(true, i.code, in, t))
            continue;
        // Grows only when a slot is lacking; n counts the items FormatItem accepted, not the
        // table's rows.
        if (n == s.items.size())
            s.items.emplace_back();
        ItemView& v = s.items[n++];
        v.code = i.code;
        v.key = i.key;
        v.label = t.label;
        v.value = t.value;
        v.ink = t.ink;
    }
    // Drops what an earlier, longer snapshot left: with 16 items before and 14 now, the last two
    // go.
    s.items.resize(n);
}

}  // namespace remote
