#pragma once
// The generic report. The British report differs only in the guideline line,
// the legend and the table, which are the hooks below.

#include "report/CReportBase.h"
#include "report/PrintBlock.h"

class CPrintLogGeneric : public CReportBase {
public:
    using CReportBase::CReportBase;

    bool WriteTextReport(std::string& out, bool zoomedOnly, unsigned reportInterval, bool tabSeparated) override;
    bool BuildPrintBlock(PrintBlock& out) override;
    // The legend strip of the graph (always this writer's, whatever the guideline).
    // While the log is recorded or empty, the template's guideline decides the
    // period and session entries.
    GraphLegend BuildGraphLegend(bool printing, bool recording, std::uint32_t templateGuideline) const;

protected:
    virtual const char* GuidelineName() const { return "<Unspecified>"; }
    virtual void WriteLegend(report::CReportText& t) const;
    virtual void WriteTableHeader(report::CReportText& t) const;
    // Prepares per-report state of the table (the British period column width).
    virtual void BeginTable(bool) {}
    virtual void WriteRow(report::CRowBuffer& out, report::CClockCache& clock, const Range& r, const Row& row) const;
    // Rows that go before `row` (the British report's spans without records);
    // each ends with out.EndRow(text).
    virtual void WriteRowsBefore(report::CRowBuffer&, report::CClockCache&, const Row&, std::string&) {}
};
