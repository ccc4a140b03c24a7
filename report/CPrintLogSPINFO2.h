#pragma once
// The Swedish report (guideline 3, SP-INFO 2004:45, Reviderad 2007): the log in
// wall-clock quarters (moving audience) or hour blocks from the range start
// (seated audience), in Swedish.

#include "report/CReportBase.h"

#include <cstdint>
#include <vector>

class CPrintLogSPINFO2 : public CReportBase {
public:
    using CReportBase::CReportBase;

    // One evaluation block: absolute start and end (inclusive), whole minutes,
    // corrected LAeq (adjusted to its length for hour blocks) and LAFmax. A
    // block inside a gap has no record and no values; one that a gap crosses
    // keeps its values and is marked.
    struct Period {
        std::int64_t start = 0, end = 0;
        unsigned minutes = 0;
        double leq = 0, lmax = 0;
        bool noData = false, partlyCovered = false;
    };

    bool WriteTextReport(std::string& out, bool zoomedOnly, unsigned reportInterval, bool tabSeparated) override;
    bool BuildPrintBlock(PrintBlock& out) override;

    // Arrangements 0 and 1 (club/disco) are evaluated in quarters.
    static bool IsMovingArrangement(std::uint32_t guideSelector) { return guideSelector <= 1; }
    bool IsMovingAudience() const { return IsMovingArrangement(m_log.info.guideSelector); }

    // The block layout, shared with the compliance evaluation. Quarters lie on
    // the wall clock from the first multiple of 900 s at or after the range's
    // first record; hour blocks run from that record.
    static constexpr std::int64_t kQuarterSeconds = 900;
    static constexpr std::int64_t kHourSeconds = 3600;
    static std::int64_t FirstQuarterStart(std::int64_t first) {
        return first + (kQuarterSeconds - first % kQuarterSeconds) % kQuarterSeconds;
    }
    // Whole minutes of a block with inclusive end.
    static unsigned BlockMinutes(std::int64_t start, std::int64_t end) { return unsigned((end - start + 59) / 60); }
    // What a block's LAeq is raised by for its length: 10·log10(minutes / full minutes).
    static double LengthAdjustment(unsigned minutes, double fullMinutes);
    // The blocks of the range; false when a block's Leq cannot be computed.
    bool EvaluatePeriods(const Range& range, std::vector<Period>& out);
    // "14:00 - 14:15": the end is shown one second later.
    static std::string PeriodText(const Period& p);
    // "14:00" of an absolute time.
    static std::string ClockText(std::int64_t t);
    // "partly covered" after a block's values (text report); "" for a whole block.
    static std::string PartlyCoveredMark(const Period& p, bool tabs);
    // The loudest block with values; null when there is none.
    static const Period* LoudestPeriod(const std::vector<Period>& periods);

private:
    bool m_moving = false;  // set at the start of each report
};
