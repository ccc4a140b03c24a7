/*
 * Judges a sound level log against the limits of one profile class. The constructor makes a slot
 * for each metric that has a limit, and a window meter for those the log can supply. Add turns a
 * usable record into one sample, notes a gap before it and hands both to every meter. Summarize
 * then lines the results up in slot order and derives the verdict. Result finishes copies of the
 * meters so that records can go on arriving, while TakeResult finishes the engine itself, after
 * which Add ignores further records.
 */
#include "profiles/Compliance.h"

#include "report/CPrintLogSPINFO2.h"

#include <cmath>


namespace compliance {

namespace {
constexpr double kLn10Tenth = 0.23025850929940458;  // ln(10) / 10: 10^(L/10) = exp(L · this)
}  // namespace

const char* VerdictText(Verdict v) {
    switch (v) {
    case Verdict::Compliant: return "compliant";
    case Verdict::Exceeded: return "exceeded";
    case Verdict::Incomplete: return "incomplete";
    }
    return "?";
}

// Gap seconds are taken off the span from start to end: 90 s of gaps in 3600 s give 1 - 90/3600 =
// 0.975. A span of zero, as before the first record, counts as fully covered, which also avoids
// the division.
double Coverage::CoveredShare() const {
    const double length = double(end - start);
    if (length <= 0)
        return 1.0;
    const double share = 1.0 - gapSeconds / length;
    return share < 0 ? 0 : share;
}

// The time weighting matters to LAFmax alone: a slow log still gives LAeq, but its maxima are not
// fast ones.
Measurability MeasurabilityOf(Quantity q, std::uint32_t weightingIndex, bool slow) {
    constexpr std::uint32_t kA = 0, kC = 2;
    switch (q) {
    case Quantity::LAeq: return weightingIndex == kA ? Measurability::Measurable : Measurability::WrongWeighting;
    case Quantity::LCeq: return weightingIndex == kC ? Measurability::Measurable : Measurability::WrongWeighting;
    case Quantity::LAFmax:
        return weightingIndex == kA && !slow ? Measurability::Measurable : Measurability::WrongWeighting;
    case Quantity::LCpeak: return Measurability::Measurable;  // the device's peak is always C-weighted
    }
    return Measurability::WrongWeighting;
}

// Slots and metric states keep pointers into profile.metrics, so the profile must outlive the
// engine; of the class only the id and the limits are copied.
CComplianceEngine::CComplianceEngine(const Profile& profile, const ProfileClass& cls, const LogHeader& header,
                                     bool moving, bool keepSeries)
    : m_profile(profile.id),
      m_class(cls.id),
      m_startTime(header.startTime),
      m_leqCorrection(header.leqCorrection) {
    const bool slow = (header.flags & leq::kFlagSlow) != 0;
    m_metrics.reserve(profile.metrics.size());
    for (std::size_t i = 0; i < profile.metrics.size(); ++i) {
        const double limit = i < cls.limits.size() ? cls.limits[i] : NoLimit();
        if (!HasLimit(limit))
            continue;
        const MetricRule& rule = profile.metrics[i];
        const Measurability m = MeasurabilityOf(rule.quantity, header.weightingIndex, slow);
        int index = -1;
        if (m == Measurability::Measurable) {
            index = int(m_metrics.size());
            m_metrics.push_back(MetricState{&rule, limit, CWindowMeter(rule, limit, keepSeries, moving)});
        }
        m_slots.push_back(Slot{&rule, limit, m, index});
    }
}

void CComplianceEngine::Add(const LogRecord& rec) {
    if (m_finished)
        return;
    // A damaged record leaves m_lastElapsed alone, so its time can turn into a gap: with 1 s
    // records one loss makes a step of 2 s, which is not above 2.0, while two losses make 3 s,
    // which is.
    if (!m_usable.Take(rec)) {
        m_coverage.damagedRecords = m_usable.LeftOut();
        return;
    }
    m_coverage.usableRecords = m_usable.Usable();
    RecordSample s;
    s.end = m_startTime + rec.elapsed;
    s.duration = rec.duration;
    // The correction goes on the Leq, and so into the energy; the maximum and the peak pass
    // through as recorded.
    s.leq = double(rec.intervalLeq) + m_leqCorrection;
    s.energy = std::exp(s.leq * kLn10Tenth);
    s.levelMax = rec.levelMax;
    s.lcPeak = rec.lcPeak;

    GapSpan gap;
    const GapSpan* gapBefore = nullptr;
    if (m_records == 0) {
        m_coverage.start = s.end - std::llround(rec.duration);
    } else if (double(rec.elapsed) - double(m_lastElapsed) > 2.0 * double(rec.duration)) {
        // The log viewer's rule: more than twice the later record's interval apart.
        gap.start = m_startTime + m_lastElapsed;
        // With 1 s records at 10 and 20 elapsed seconds the gap runs from 10 to 19, as the later
        // record covers the last second itself.
        gap.end = s.end - std::llround(rec.duration);
        if (gap.end > gap.start) {
            gapBefore = &gap;
            m_coverage.gaps.push_back(gap);
            m_coverage.gapSeconds += gap.Seconds();
        }
    }
    m_coverage.end = s.end;
    m_lastElapsed = rec.elapsed;
    ++m_records;
    for (MetricState& m : m_metrics)
        m.meter.Add(s, gapBefore);
}

void CComplianceEngine::Finish() {
    if (m_finished)
        return;
    for (MetricState& m : m_metrics)
        m.meter.Finish();
    m_finished = true;
}

void CComplianceEngine::ReserveSeries(std::size_t records, double recordSeconds) {
    for (MetricState& m : m_metrics)
        m.meter.ReserveSeries(records, recordSeconds);
}

ComplianceResult CComplianceEngine::TakeResult() {
    Finish();
    return Summarize([this](std::size_t i) { return m_metrics[i].meter.TakeResult(); });
}

ComplianceResult CComplianceEngine::Result() const {
    return Summarize([this](std::size_t i) {
        if (m_finished)
            return m_metrics[i].meter.Result();
        // Finishing the meter itself would close its open window and stop it taking records. The
        // copy includes any kept series, so a call costs more as the log grows.
        CWindowMeter copy = m_metrics[i].meter;
        copy.Finish();
        return copy.Result();
    });
}

// `take(i)` gives the result of meter i.
template <typename Take>
ComplianceResult CComplianceEngine::Summarize(Take&& take) const {
    ComplianceResult out;
    out.profile = m_profile;
    out.profileClass = m_class;
    out.coverage = m_coverage;
    bool exceeded = false, incomplete = !m_coverage.gaps.empty() || m_coverage.damagedRecords > 0;
    for (const Slot& slot : m_slots) {
        MetricResult r;
        if (slot.meter < 0) {
            r.metric = slot.rule->name;
            r.window = WindowText(*slot.rule);
            r.limit = slot.limit;
            r.measurability = slot.measurability;
        } else {
            r = take(std::size_t(slot.meter));
        }
        exceeded = exceeded || (r.measurable() && r.exceeded());
        incomplete = incomplete || !r.measurable();
        out.metrics.push_back(std::move(r));
    }
    // An exceedance outranks missing data: a gap may hide another one but does not undo the one
    // found.
    out.verdict = exceeded ? Verdict::Exceeded : incomplete ? Verdict::Incomplete : Verdict::Compliant;
    return out;
}

bool IsMovingLog(const CLeqData& log) { return CPrintLogSPINFO2::IsMovingArrangement(log.info.guideSelector); }

ComplianceResult EvaluateLog(const CLeqData& log, const Profile& profile, const ProfileClass& cls, bool withSeries) {
    CComplianceEngine engine(profile, cls, log.header, IsMovingLog(log), withSeries);
    if (withSeries && !log.records.empty())
        engine.ReserveSeries(log.records.size(), log.records.front().duration);
    for (const LogRecord& r : log.records)
        engine.Add(r);
    return engine.TakeResult();
}

}  // namespace compliance
