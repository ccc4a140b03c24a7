#pragma once
// Where a log's records are missing (the device did not answer) and how much
// of a span they cover: the graph, the reports, the printed page and `info`
// all judge a gap by these.

#include "log/LeqFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class CLeqData;

namespace leq {

// Consecutive records whose elapsed times differ by more than twice the later
// record's duration. A gap runs from the earlier record's end to the start of
// the later record's interval.
struct LogGap {
    std::uint32_t start = 0;   // elapsed seconds
    std::uint32_t length = 0;  // seconds
    double end() const { return double(start) + length; }
    bool operator==(const LogGap&) const = default;
};
inline bool IsGapBetween(const LogRecord& a, const LogRecord& b) {
    if (b.elapsed <= a.elapsed)
        return false;
    const double d = double(b.duration) > 0 ? double(b.duration) : 0.0;
    return double(b.elapsed) - double(a.elapsed) > 2 * d;
}
std::vector<LogGap> FindGaps(const std::vector<LogRecord>& records);
// The gaps between the records [first, last).
std::vector<LogGap> FindGaps(const std::vector<LogRecord>& records, std::size_t first, std::size_t last);
// The share of the log's span [0, last elapsed] that records cover (1 without gaps).
double CoveredShare(const std::vector<LogRecord>& records, const std::vector<LogGap>& gaps);

// How a period whose records are those ending in [first, last] (elapsed
// seconds) is covered: no record at all, records with a gap crossing the
// period, or whole.
enum class PeriodCoverage { Whole, Partly, None };
PeriodCoverage CoverageOfPeriod(const std::vector<LogRecord>& records, const std::vector<LogGap>& gaps,
                                std::int64_t first, std::int64_t last);

// The coverage line of the printed page: "2 gaps, longest 22 min at 19:40;
// 81.7 % of the event recorded"; empty without gaps.
std::string CoverageLine(const CLeqData& log, const std::vector<LogGap>& gaps);

// The text written for a span without records.
inline constexpr const char* kNoDataText = "no data";
inline constexpr const char* kPartlyCoveredText = "partly covered";

}  // namespace leq
