/*
 * Follows a growing log with a compliance engine and turns its window values into alarms and
 * status. Select stores the profile, the next Follow builds the engine from the whole log, and
 * later calls feed it the new records one at a time, each followed by CheckAlarms. Snapshot,
 * FrontOfHouse and ProgressText read the same engine. One mutex guards this state: the public
 * methods that touch it take the lock, while Restart and CheckAlarms expect Follow to hold it.
 */
#include "profiles/CLiveCompliance.h"

#include "log/LeqCsv.h"

#include <cmath>
#include <cstdio>

namespace compliance {

namespace {

// Minus infinity gives "none"; plus infinity, and also NaN, gives "any".
std::string Db(double v) {
    if (!std::isfinite(v))
        return v < 0 ? "none" : "any";
    char buf[32];
    // Adding 0.0 turns a negative zero into a plain one, so a tiny negative value does not print
    // as "-0.0".
    std::snprintf(buf, sizeof buf, "%.1f", RoundTenth(v) + 0.0);
    return buf;
}

}  // namespace

std::string ComplianceAlarm::Text() const {
    std::string t = "Compliance alarm, profile " + profile + " (class " + profileClass + ")\r\n\r\n";
    if (exceeded)
        t += metric + ": " + Db(value) + " dB, above its limit of " + Db(limit) + " dB\r\n";
    else
        t += metric + ": " + Db(value) + " dB so far, limit " + Db(limit) + " dB; " + Db(allowance) +
             " dB may still be played, the level now is " + Db(level) + " dB\r\n";
    t += "Window: " + IsoLocalTime(windowStart) + " to " + IsoLocalTime(windowEnd) + "\r\n";
    t += "Time:   " + IsoLocalTime(at) + "\r\n";
    return t;
}

bool CLiveCompliance::Select(const std::string& profileId, const std::string& classId) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (profileId.empty()) {
        m_profile = nullptr;
        m_class = nullptr;
        m_engine.reset();
        return true;
    }
    // Both lookups come before the first assignment, so a failed Select leaves the running
    // evaluation untouched. The pointers are kept, not copied, so the profile must stay alive.
    const Profile* p = FindProfile(profileId);
    const ProfileClass* c = p ? FindClass(*p, classId) : nullptr;
    if (!c)
        return false;
    m_profile = p;
    m_class = c;
    // Until that call Snapshot reports the profile as active without metrics, and FrontOfHouse is
    // not valid.
    m_engine.reset();  // built by the next Follow
    m_seen = 0;
    return true;
}

void CLiveCompliance::SetAlarmHeadroom(double dB) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Takes effect with the next record; records already followed are not judged again.
    m_headroom = dB;
}

bool CLiveCompliance::IsActive() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_profile != nullptr;
}

// Needs a selected profile and the lock held. m_alarms runs parallel to the engine's metrics,
// index by index.
void CLiveCompliance::Restart(const CLeqData& log) {
    m_header = log.header;
    m_engine = std::make_unique<CComplianceEngine>(*m_profile, *m_class, log.header, IsMovingLog(log), false);
    m_alarms.assign(m_engine->Metrics().size(), AlarmState{});
    m_anyAlarm = false;
    m_lastAlarmAt = 0;
    for (const LogRecord& r : log.records)
        m_engine->Add(r);
    m_seen = log.records.size();
    // Windows closed by the existing records count as seen, so they raise no alarm later. A window
    // still running is not marked and may raise one with the next record.
    for (std::size_t i = 0; i < m_alarms.size(); ++i)
        m_alarms[i].closedSeen = m_engine->Metrics()[i].meter.Closed();
}

std::vector<ComplianceAlarm> CLiveCompliance::Follow(const CLeqData& log) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<ComplianceAlarm> alarms;
    if (!m_profile)
        return alarms;
    const LogHeader& h = log.header;
    // The first call after Select also lands here, so the records already in the log count as
    // history. An unchanged record count is no restart.
    if (!m_engine || h.startTime != m_header.startTime || h.weightingIndex != m_header.weightingIndex ||
        h.flags != m_header.flags || h.leqCorrection != m_header.leqCorrection ||
        h.levelCorrection != m_header.levelCorrection || log.records.size() < m_seen) {
        Restart(log);
        return alarms;
    }
    // Alarms are judged after each single record, so a call that catches up on many records sees
    // every window close and may return several alarms.
    for (; m_seen < log.records.size(); ++m_seen) {
        const LogRecord& r = log.records[m_seen];
        m_engine->Add(r);
        ComplianceAlarm a;
        // Widened before the addition, so the sum is formed in 64 bits. This is log time, which
        // also drives the spacing between alarms.
        if (CheckAlarms(std::int64_t(h.startTime) + r.elapsed, a))
            alarms.push_back(std::move(a));
    }
    return alarms;
}

// Collects at most one candidate per metric, then lets at most one through.
bool CLiveCompliance::CheckAlarms(std::int64_t now, ComplianceAlarm& out) {
    const auto& metrics = m_engine->Metrics();
    struct Candidate {
        std::size_t metric;
        ComplianceAlarm alarm;
    };
    std::vector<Candidate> exceeded, low;
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const CWindowMeter& meter = metrics[i].meter;
        AlarmState& st = m_alarms[i];
        const bool closedNow = meter.Closed() > st.closedSeen;
        // Updated before the branches and the spacing check, so a close counts as new just for the
        // record that brought it.
        st.closedSeen = meter.Closed();
        const LiveMetric live = meter.Live();
        ComplianceAlarm a;
        a.metric = metrics[i].rule->name;
        a.limit = metrics[i].limit;
        a.level = live.level;
        a.allowance = live.allowance;
        // Once per window of a metric: a window already alarmed about may still
        // leave a warning for the next one.
        const WindowValue& w = meter.NewestClosed();
        // A window that closed with this record has its final value, so the forecast is asked for
        // when none did.
        const std::optional<WindowValue> sure = closedNow ? std::nullopt : meter.SurelyExceeded();
        // After an alarm for a window from 0 to 900, alarmedUntil is 900: an overlapping window
        // from 300 to 1200 is passed over, one starting at 900 may alarm again.
        if (closedNow && w.exceeded && w.start >= st.alarmedUntil) {
            a.exceeded = true;
            a.value = w.value;
            a.windowStart = w.start;
            a.windowEnd = w.end;
        } else if (sure && sure->start >= st.alarmedUntil) {
            // A window not yet whole that silence for its rest could not bring under the limit.
            a.exceeded = true;
            a.value = sure->value;
            a.windowStart = sure->start;
            a.windowEnd = sure->end;
        } else if (live.valid && live.Headroom() < m_headroom && live.windowStart >= st.alarmedUntil) {
            // `exceeded` stays false, which marks a warning. With a setting of 3.0 a headroom of
            // 2.9 gets here, one of exactly 3.0 does not.
            a.value = live.value;
            a.windowStart = live.windowStart;
            a.windowEnd = live.windowEnd;
        } else {
            continue;
        }
        (a.exceeded ? exceeded : low).push_back(Candidate{i, a});
    }
    if (exceeded.empty() && low.empty())
        return false;
    // The spacing holds across metrics: 299 seconds after an alarm is too soon, 300 is enough. The
    // held-back candidates are not marked as alarmed, so they can come up again if their condition
    // lasts.
    if (m_anyAlarm && now - m_lastAlarmAt < kAlarmSpacingSeconds)
        return false;
    // A broken limit goes before a warning.
    const Candidate& chosen = exceeded.empty() ? low.front() : exceeded.front();
    ComplianceAlarm a = chosen.alarm;
    // Marks the chosen metric alone; the others remain free to alarm once the spacing has passed.
    m_alarms[chosen.metric].alarmedUntil = a.windowEnd;
    a.at = now;
    a.profile = m_profile->id;
    a.profileClass = m_class->id;
    m_anyAlarm = true;
    m_lastAlarmAt = now;
    out = std::move(a);
    return true;
}

CLiveCompliance::Status CLiveCompliance::Snapshot() const {
    std::lock_guard<std::mutex> g(m_mutex);
    Status s;
    if (!m_profile)
        return s;
    s.active = true;
    s.profile = m_profile->id;
    s.profileClass = m_class->id;
    if (!m_engine)
        return s;
    s.result = m_engine->Result();
    for (const MetricResult& m : s.result.metrics) {
        MetricStatus ms;
        ms.metric = m.metric;
        ms.limit = m.limit;
        ms.measurability = m.measurability;
        // Results and engine metrics are matched by name, not by position. Without a match the
        // live part keeps its defaults.
        for (const auto& state : m_engine->Metrics())
            if (state.rule->name == m.metric)
                ms.live = state.meter.Live();
        s.metrics.push_back(ms);
    }
    return s;
}

CLiveCompliance::Foh CLiveCompliance::FrontOfHouse() const {
    std::lock_guard<std::mutex> g(m_mutex);
    Foh f;
    // Set before the early return, so the setting can be read even without a running evaluation.
    f.alarmHeadroom = m_headroom;
    if (!m_profile || !m_engine)
        return f;
    for (const auto& state : m_engine->Metrics()) {
        const LiveMetric live = state.meter.Live();
        // The first valid metric is taken as it is, a later one if its headroom is strictly
        // smaller, so a tie keeps the earlier metric.
        if (!live.valid || (f.valid && !(live.Headroom() < f.Headroom())))
            continue;
        f.valid = true;
        f.metric = state.rule->name;
        const Quantity q = state.rule->quantity;
        f.letters = q == Quantity::LCeq || q == Quantity::LCpeak ? "C" : "A";
        f.allowance = live.allowance;
        f.level = live.level;
        f.windowLeft = live.allowanceFor;
    }
    return f;
}

std::string CLiveCompliance::ProgressText() const {
    // Snapshot takes the lock itself. Locking here as well would deadlock, as std::mutex is not
    // recursive.
    const Status s = Snapshot();
    if (!s.active)
        return {};
    std::string t = s.profile;
    for (const MetricStatus& m : s.metrics) {
        // Gives for example "  LAeq 98.2/100.0 dB, may play 101.3" per metric, with "--" while
        // there is no live value yet.
        t += "  " + m.metric;
        if (m.measurability == Measurability::WrongWeighting || m.measurability == Measurability::NoData)
            t += " not measurable";
        else if (!m.live.valid)
            t += " --";
        else
            t += " " + Db(m.live.value) + "/" + Db(m.limit) + " dB, may play " + Db(m.live.allowance);
    }
    return t;
}

}  // namespace compliance
