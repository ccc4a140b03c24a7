#pragma once
// The British report: the generic report with session and period Leq columns
// and "New Period" marks.

#include "log/LogGaps.h"
#include "report/CPrintLogGeneric.h"

#include <string>

class CPrintLogBritish1 : public CPrintLogGeneric {
public:
    using CPrintLogGeneric::CPrintLogGeneric;
    // A British log prints the generic block; this writer prints none of its own.
    bool BuildPrintBlock(PrintBlock&) override { return false; }

protected:
    const char* GuidelineName() const override { return "British"; }
    void WriteLegend(report::CReportText& t) const override;
    void WriteTableHeader(report::CReportText& t) const override;
    void BeginTable(bool) override;
    void WriteRow(report::CRowBuffer& out, report::CClockCache& clock, const Range& r, const Row& row) const override;
    // At a gap: a "no data" row at its start and at each period that begins inside it.
    void WriteRowsBefore(report::CRowBuffer& out, report::CClockCache& clock, const Row& row,
                         std::string& text) override;

private:
    std::string PeriodLabel() const;
    void NewPeriodMark(report::CRowBuffer& out, std::uint32_t elapsed) const;

    std::size_t m_periodWidth = 0;
    bool m_tabs = false;
    std::vector<leq::LogGap> m_gaps;
    std::size_t m_nextGap = 0;  // the first gap not yet written or passed
    bool m_firstRow = true;
};
