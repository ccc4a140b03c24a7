/*
 * Finds the stretches of a log where records are missing and turns them into a covered share, a
 * verdict on a period and a printed line. The caller passes the gaps from FindGaps on to the other
 * functions, so they must come from the same records. Records are expected in ascending order of
 * elapsed time.
 */
#include "log/LogGaps.h"

#include "base/TextFormat.h"
#include "log/CLeqData.h"

#include <algorithm>
#include <ctime>

namespace leq {

std::vector<LogGap> FindGaps(const std::vector<LogRecord>& records) { return FindGaps(records, 0, records.size()); }

std::vector<LogGap> FindGaps(const std::vector<LogRecord>& records, std::size_t first, std::size_t last) {
    std::vector<LogGap> gaps;
    last = std::min(last, records.size());
    // Each pair of neighbours in the range is judged, so time before the first record is no gap.
    // Ends at 100 and 160 s with a 10 s duration differ by more than 20, giving a gap from 100 s,
    // 50 s long.
    for (std::size_t i = first + 1; i < last; ++i) {
        const LogRecord& a = records[i - 1];
        const LogRecord& b = records[i];
        if (IsGapBetween(a, b)) {
            const double end = double(b.elapsed) - std::max(0.0, double(b.duration));
            gaps.push_back({a.elapsed, static_cast<std::uint32_t>(std::max(0.0, end - double(a.elapsed)))});
        }
    }
    return gaps;
}

double CoveredShare(const std::vector<LogRecord>& records, const std::vector<LogGap>& gaps) {
    if (records.empty() || records.back().elapsed == 0)
        return 1.0;
    double missing = 0;
    for (const LogGap& g : gaps)
        missing += g.length;
    return std::clamp(1.0 - missing / double(records.back().elapsed), 0.0, 1.0);
}

PeriodCoverage CoverageOfPeriod(const std::vector<LogRecord>& records, const std::vector<LogGap>& gaps,
                                std::int64_t first, std::int64_t last) {
    // The first record ending at or after `first` decides: if it lies past `last`, the period
    // holds none. A gap that only touches the period's edge does not count: for 61 to 120, one
    // ending at 60 leaves it whole.
    const auto it = std::lower_bound(records.begin(), records.end(), first,
                                     [](const LogRecord& r, std::int64_t t) { return std::int64_t(r.elapsed) < t; });
    if (it == records.end() || std::int64_t(it->elapsed) > last)
        return PeriodCoverage::None;
    // The period's time runs from a second before its first record end to its last.
    for (const LogGap& g : gaps)
        if (double(g.start) < double(last) && g.end() > double(first - 1) && g.length > 0)
            return PeriodCoverage::Partly;
    return PeriodCoverage::Whole;
}

namespace {

std::string LengthText(std::uint32_t seconds) {
    if (seconds < 60)
        return text::Format("%u s", seconds);
    // Rounding comes before the hour test, so 3570 s gives 60 and prints as "1 h 00 min", not as
    // 60 min.
    const std::uint32_t minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return text::Format("%u min", minutes);
    return text::Format("%u h %02u min", minutes / 60, minutes % 60);
}

}  // namespace

std::string CoverageLine(const CLeqData& log, const std::vector<LogGap>& gaps) {
    if (gaps.empty() || log.records.empty())
        return {};
    // Of equally long gaps the first in the list is named.
    const LogGap* longest = &gaps.front();
    for (const LogGap& g : gaps)
        if (g.length > longest->length)
            longest = &g;
    const std::int64_t start = log.header.startTime;
    std::tm at{}, first{}, last{};
    std::string when = "?";
    if (text::LocalTime(start + longest->start, at)) {
        when = text::Format("%02u:%02u", unsigned(at.tm_hour), unsigned(at.tm_min));
        // A log over more than one day names the day as well.
        if (text::LocalTime(start, first) && text::LocalTime(start + log.records.back().elapsed, last) &&
            (first.tm_yday != last.tm_yday || first.tm_year != last.tm_year))
            when = text::Format("%s %u ", text::MonthAbbr(at.tm_mon), unsigned(at.tm_mday)) + when;
    }
    return text::Format("%zu gap%s, longest %s at %s; %.1f %% of the event recorded", gaps.size(),
                        gaps.size() == 1 ? "" : "s", LengthText(longest->length).c_str(), when.c_str(),
                        100.0 * CoveredShare(log.records, gaps));
}

}  // namespace leq
