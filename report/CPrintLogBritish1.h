#pragma once
// The British report: the generic report with session and period Leq columns
// and "New Period" marks.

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

private:
    std::string PeriodLabel() const;
    std::size_t m_periodWidth = 0;
    bool m_tabs = false;
};
