/*
 * Supplies the British table for the generic report: its legend, headings, rows, period marks and
 * rows for gaps in the log. The generic report loop calls BeginTable once, then WriteRowsBefore
 * and WriteRow for each row. BeginTable finds the gaps, and WriteRowsBefore works through them
 * with a cursor that moves on from row to row, so rows have to arrive in log order.
 */
#include "report/CPrintLogBritish1.h"

#include <string>

using report::CReportText;

std::string CPrintLogBritish1::PeriodLabel() const {
    return CLeqData::FormatIntervalLabel(GetBritishParams(m_log.info).periodLength);
}

void CPrintLogBritish1::WriteLegend(CReportText& t) const {
    t.Line("LAF: Mean LAF value during one interval");
    t.Line("Min: Minimum LAF value during one interval");
    t.Line("Max: Maximum LAF value during one interval");
}

// Runs before BeginTable in the report, so it can't use m_tabs or m_periodWidth and asks the text
// writer and PeriodLabel instead.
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
    m_gaps = leq::FindGaps(m_log.records);
    // Cursor and first-row flag are reset here so that a second report from the same object starts
    // over.
    m_nextGap = 0;
    m_firstRow = true;
}

// The lengths passed count the characters of each literal, 11 with the tab and 12 with two spaces,
// and must change with the text.
void CPrintLogBritish1::NewPeriodMark(report::CRowBuffer& out, std::uint32_t elapsed) const {
    out.Text(m_tabs ? "\tNew Period" : "  New Period", m_tabs ? 11 : 12);
    // A period that a gap crosses keeps its values and says so.
    const BritishParams bp = GetBritishParams(m_log.info);
    if (m_gaps.empty() || bp.periodLength == 0)
        return;
    // With a length of 900 and offset 0, period 2 covers seconds 901 to 1800 of the log.
    const std::int64_t k = m_log.PeriodIndex(elapsed, true);
    const std::int64_t last = k * std::int64_t(bp.periodLength) + bp.periodOffset;
    if (leq::CoverageOfPeriod(m_log.records, m_gaps, last - bp.periodLength + 1, last) == leq::PeriodCoverage::Partly) {
        const std::string mark = std::string(", ") + leq::kPartlyCoveredText;
        out.Text(mark.data(), mark.size());
    }
}

void CPrintLogBritish1::WriteRowsBefore(report::CRowBuffer& out, report::CClockCache& clock, const Row& row,
                                        std::string& text) {
    const std::uint32_t at = m_log.records[row.index].elapsed;
    const bool first = m_firstRow;
    m_firstRow = false;
    const BritishParams bp = GetBritishParams(m_log.info);
    const std::int64_t length = bp.periodLength, offset = bp.periodOffset;
    auto noDataRow = [&](std::int64_t elapsed, bool newPeriod) {
        out.Begin();
        out.Time(clock, std::int64_t(m_log.header.startTime) + elapsed);
        // 11 and 7 are the widths of the Time and OVLD headings with their padding.
        out.EndCell(11);
        out.Text(" ", 1);
        out.EndCell(7);
        out.Text(leq::kNoDataText, std::char_traits<char>::length(leq::kNoDataText));
        if (newPeriod)
            out.Text(m_tabs ? "\tNew Period" : "  New Period", m_tabs ? 11 : 12);
        out.Text("\r\n", 2);
        out.EndRow(text);
    };
    for (; m_nextGap < m_gaps.size() && m_gaps[m_nextGap].start < at; ++m_nextGap) {
        if (first)
            continue;  // before the range reported
        const leq::LogGap& g = m_gaps[m_nextGap];
        // Period k ends at k·length + offset.
        auto isBoundary = [&](std::int64_t t) { return length > 0 && ((t - offset) % length + length) % length == 0; };
        // A gap that starts on a boundary gets its mark here, since the loop below begins at the
        // next one.
        noDataRow(g.start, isBoundary(g.start));
        if (length <= 0)
            continue;
        // Division truncates toward zero, so negative distances are rounded down by hand. With
        // length 900, offset 300 and a gap from 100, from is -200, the boundary before is -600 and
        // the first one tried is 300. A boundary equal to the gap's end gets no row.
        const std::int64_t from = std::int64_t(g.start) - offset;
        std::int64_t boundary = (from >= 0 ? from / length : -((-from + length - 1) / length)) * length + offset;
        for (boundary += length; double(boundary) < g.end(); boundary += length)
            noDataRow(boundary, true);
    }
}

// Leaves the row open; the report loop ends it with EndRow.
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
    if (row.index > 0 && m_log.PeriodIndex(rec.elapsed, true) != m_log.PeriodIndex(recs[row.index - 1].elapsed, true))
        NewPeriodMark(out, rec.elapsed);
    out.Text("\r\n", 2);
}
