#pragma once
// The guideline periods of a log that a gap empties or crosses: British
// periods, Swedish quarters (moving audience) or hour blocks (seated). `info`
// lists them; the reports mark them in their own tables.

#include "log/CLeqData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

struct GapPeriod {
    std::int64_t start = 0, end = 0;  // absolute seconds, end exclusive
    bool noData = false;              // no record at all; else partly covered
};
// Empty for a log without gaps or of a guideline without periods.
std::vector<GapPeriod> PeriodsAtGaps(const CLeqData& log);
// "Jan 15 2026  19:45:00 - 20:00:00"
std::string GapPeriodText(const CLeqData& log, const GapPeriod& p);

}  // namespace report
