/*
 * Lists the guideline periods that a recording gap empties or cuts into, and formats one of them
 * as text. PeriodsAtGaps finds the gaps first, then either walks the British period numbers each
 * gap touches or evaluates the Swedish periods and keeps the flagged ones. Both ways give absolute
 * seconds with an exclusive end.
 */
#include "report/GapPeriods.h"

#include "log/LogGaps.h"
#include "report/CPrintLogSPINFO2.h"

namespace report {

namespace {

std::vector<GapPeriod> BritishPeriods(const CLeqData& log, const std::vector<leq::LogGap>& gaps) {
    std::vector<GapPeriod> out;
    const BritishParams bp = GetBritishParams(log.info);
    const std::int64_t length = bp.periodLength, offset = bp.periodOffset;
    if (length <= 0)
        return out;
    const std::int64_t start = log.header.startTime;
    std::int64_t done = INT64_MIN;  // the last period listed, so two gaps in one period list it once
    for (const leq::LogGap& g : gaps) {
        // A period starts one second after its boundary: with length 900 and offset 0, a gap
        // starting at 900 first touches period 2, seconds 901 to 1800.
        const std::int64_t first = log.PeriodIndex(g.start + 1, true);
        const std::int64_t last = log.PeriodIndex(static_cast<std::uint32_t>(g.end()), true);
        for (std::int64_t k = std::max(first, done + 1); k <= last; ++k) {
            const std::int64_t end = k * length + offset;  // period k holds the records ending in (end - length, end]
            const leq::PeriodCoverage c = leq::CoverageOfPeriod(log.records, gaps, end - length + 1, end);
            // Touching a gap is not enough to be listed; a period whose coverage is still whole is
            // dropped.
            if (c != leq::PeriodCoverage::Whole)
                out.push_back({start + end - length, start + end, c == leq::PeriodCoverage::None});
            done = k;
        }
    }
    return out;
}

}  // namespace

std::vector<GapPeriod> PeriodsAtGaps(const CLeqData& log) {
    std::vector<GapPeriod> out;
    if (log.records.empty())
        return out;
    const std::vector<leq::LogGap> gaps = leq::FindGaps(log.records);
    if (gaps.empty())
        return out;
    const std::uint32_t guideline = log.info.guideline;
    if (guideline == leq::kGuidelineBritish)
        return BritishPeriods(log, gaps);
    if (guideline != leq::kGuidelineSwedish && guideline != leq::kGuidelineSwedishFirst)
        return out;
    const ReportViewState view;
    CPrintLogSPINFO2 writer(log, view);
    std::vector<CPrintLogSPINFO2::Period> periods;
    // Passing false ignores any zoom, so a default view will do and the whole log is evaluated.
    writer.EvaluatePeriods(writer.ComputeRange(false), periods);
    // These periods end on their last second, hence the added one for an exclusive end.
    for (const CPrintLogSPINFO2::Period& p : periods)
        if (p.noData || p.partlyCovered)
            out.push_back({p.start, p.end + 1, p.noData});
    return out;
}

std::string GapPeriodText(const CLeqData& log, const GapPeriod& p) {
    // FormatRecordTime is given seconds since the log start, not absolute time.
    const std::int64_t start = log.header.startTime;
    return log.FormatRecordTime(static_cast<std::uint32_t>(p.start - start), true, false) + " - " +
           log.FormatRecordTime(static_cast<std::uint32_t>(p.end - start), false, false);
}

}  // namespace report
