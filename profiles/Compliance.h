#pragma once
// A profile evaluated over a log: every metric's windows against its limit and
// the coverage of the log, in one pass over the records. CComplianceEngine takes
// the records one at a time; EvaluateLog feeds it a stored log, CLiveCompliance
// a running one.

#include "log/CLeqData.h"
#include "log/UsableRecords.h"
#include "profiles/Profiles.h"
#include "profiles/WindowMeter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace compliance {

enum class Verdict {
    Compliant,   // every metric measurable and met, no gap, no damaged record
    Exceeded,    // a limit is broken
    Incomplete,  // nothing broken, but a metric is not measurable, the log has gaps or damaged records
};
const char* VerdictText(Verdict v);  // "compliant", "exceeded", "incomplete"

struct Coverage {
    std::int64_t start = 0, end = 0;  // the first record's start, the last one's end
    std::vector<GapSpan> gaps;
    double gapSeconds = 0;
    std::size_t usableRecords = 0;
    std::size_t damagedRecords = 0;  // left out (see log/UsableRecords.h)
    double CoveredShare() const;
};

struct ComplianceResult {
    std::string profile;
    std::string profileClass;
    Verdict verdict = Verdict::Compliant;
    std::vector<MetricResult> metrics;
    Coverage coverage;
};

// Whether a metric can be had from a log of this weighting and time weighting.
Measurability MeasurabilityOf(Quantity q, std::uint32_t weightingIndex, bool slow);

class CComplianceEngine {
public:
    // The header gives the start time, weighting and Leq correction; `moving`
    // chooses the Swedish quarters over hour blocks.
    CComplianceEngine(const Profile& profile, const ProfileClass& cls, const LogHeader& header, bool moving,
                      bool keepSeries);

    // A damaged record is left out and counted.
    void Add(const LogRecord& record);
    void Finish();
    // The evaluation as it stands; unfinished: as if the log ended now.
    ComplianceResult Result() const;
    // The finished evaluation, its series moved out of the engine.
    ComplianceResult TakeResult();
    // Room in the series for a log of this many records.
    void ReserveSeries(std::size_t records, double recordSeconds);
    std::size_t Records() const { return m_records; }  // the usable ones

    struct MetricState {
        const MetricRule* rule;
        double limit;
        CWindowMeter meter;
    };
    const std::vector<MetricState>& Metrics() const { return m_metrics; }
    const Coverage& CoverageSoFar() const { return m_coverage; }

private:
    template <typename Take>
    ComplianceResult Summarize(Take&& take) const;

    std::string m_profile, m_class;
    std::int64_t m_startTime;
    double m_leqCorrection;
    std::vector<MetricState> m_metrics;
    struct Slot {
        const MetricRule* rule;
        double limit;
        Measurability measurability;
        int meter;  // index into m_metrics, -1 when not measurable
    };
    std::vector<Slot> m_slots;
    Coverage m_coverage;
    std::size_t m_records = 0;
    std::uint32_t m_lastElapsed = 0;
    leq::CUsableRecords m_usable;
    bool m_finished = false;
};

// Swedish arrangements 0 and 1 are moving audiences (quarters), as the report has it.
bool IsMovingLog(const CLeqData& log);
// The whole evaluation of a stored log.
ComplianceResult EvaluateLog(const CLeqData& log, const Profile& profile, const ProfileClass& cls,
                             bool withSeries);

}  // namespace compliance
