#include "report/CPrintLogBritish1.h"

using report::CReportText;

std::string CPrintLogBritish1::PeriodLabel() const {
    return CLeqData::FormatIntervalLabel(GetBritishParams(m_log.info).periodLength);
}

void CPrintLogBritish1::WriteLegend(CReportText& t) const {
    t.Line("LAF: Mean LAF value during one interval");
    t.Line("Min: Minimum LAF value during one interval");
    t.Line("Max: Maximum LAF value during one interval");
}

void CPrintLogBritish1::WriteTableHeader(CReportText& t) const {
    if (t.tabs())
        t.Line(report::Format("Time\tOVLD\tSession LAeq\tPeriod LAeq %s\tLAF[dBA]\tMin[dBA]\tMax[dBA]\tLCpeak[dBC]",
                              PeriodLabel().c_str()));
    else
        t.Line("Time       OVLD   Session LAeq  Period LAeq  LAF[dBA] Min[dBA] Max[dBA] LCpeak[dBC]");
}

void CPrintLogBritish1::BeginTable(bool tabs) {
    m_log.EnsureBritishValues();  // the rows print the period Leq
    m_periodWidth = PeriodLabel().size() + 10;
    m_tabs = tabs;
}

void CPrintLogBritish1::WriteRow(report::CRowBuffer& out, report::CClockCache& clock, const Range& r,
                                 const Row& row) const {
    const auto& recs = m_log.records;
    const LogRecord& rec = recs[row.index];
    BeginRow(out, clock, rec);
    out.Fixed1Cell(RowLeq(r, row.index), 14);
    out.Fixed1Cell(rec.periodLeq, m_periodWidth);
    out.Fixed1Cell(row.spl, 9);
    out.Fixed1Cell(row.min, 9);
    out.Fixed1Cell(row.max, 9);
    out.Fixed1(rec.lcPeak);
    // Marked against the record before it in the log, not the previous row.
    if (row.index > 0 && m_log.PeriodIndex(rec.elapsed, true) != m_log.PeriodIndex(recs[row.index - 1].elapsed, true)) {
        if (m_tabs)
            out.Text("\tNew Period", 11);
        else
            out.Text("  New Period", 12);
    }
    out.Text("\r\n", 2);
}
