#pragma once
// The evaluation of the running log, kept up to date record by record, with
// what may still be played and the alarms it raises: a window above its limit,
// or less headroom than the "Alarm Headroom" setting between the allowance and
// the level now played. At most one alarm per window of a metric and one per
// five minutes (log time). Thread-safe; Follow runs under the log's lock.

#include "profiles/Compliance.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace compliance {

struct ComplianceAlarm {
    std::string profile, profileClass, metric;
    bool exceeded = false;  // a window above its limit; otherwise little headroom
    double value = 0;       // the window's value
    double limit = 0;
    double level = 0;       // the newest record's level
    double allowance = 0;
    std::int64_t windowStart = 0, windowEnd = 0;
    std::int64_t at = 0;  // the newest record's end

    // The e-mail text (CR LF line ends).
    std::string Text() const;
};

class CLiveCompliance {
public:
    static constexpr std::int64_t kAlarmSpacingSeconds = 300;

    // An empty id ends the live evaluation. False (and nothing changes) for an
    // unknown profile or class.
    bool Select(const std::string& profileId, const std::string& classId = {});
    void SetAlarmHeadroom(double dB);
    bool IsActive() const;

    // Takes the records `log` gained since the last call. Another log (start
    // time, weighting or corrections differ, or fewer records) starts the
    // evaluation over from its records, which raise no alarm.
    std::vector<ComplianceAlarm> Follow(const CLeqData& log);

    struct MetricStatus {
        std::string metric;
        double limit = 0;
        Measurability measurability = Measurability::Measurable;
        LiveMetric live;
    };
    struct Status {
        bool active = false;
        std::string profile, profileClass;
        std::vector<MetricStatus> metrics;
        ComplianceResult result;  // as if the log ended with its newest record
    };
    Status Snapshot() const;

    // What the desk needs at a glance: the metric with the least headroom, the
    // level it allows and for how long.
    struct Foh {
        bool valid = false;
        std::string metric;
        const char* letters = "A";  // of the metric's quantity: "A", "C"
        double allowance = 0;        // -infinity: nothing may be played
        double level = 0;            // the newest record's value of the quantity
        double Headroom() const { return allowance - level; }
        std::optional<std::int64_t> windowLeft;  // seconds the allowance holds
        double alarmHeadroom = 3.0;
    };
    Foh FrontOfHouse() const;
    // One line for progress output: "who-2022 LAeq,15min 98.2 dB (limit 100.0, may play 101.3)".
    std::string ProgressText() const;

private:
    struct AlarmState {
        std::size_t closedSeen = 0;
        std::int64_t alarmedUntil = INT64_MIN;  // end of the newest window that raised an alarm
    };
    void Restart(const CLeqData& log);
    bool CheckAlarms(std::int64_t now, ComplianceAlarm& out);

    mutable std::mutex m_mutex;
    const Profile* m_profile = nullptr;
    const ProfileClass* m_class = nullptr;
    double m_headroom = 3.0;
    std::unique_ptr<CComplianceEngine> m_engine;
    LogHeader m_header{};
    std::size_t m_seen = 0;
    std::vector<AlarmState> m_alarms;
    bool m_anyAlarm = false;
    std::int64_t m_lastAlarmAt = 0;
};

}  // namespace compliance
