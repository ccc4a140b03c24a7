/*
 * Writes the generic text report: a head with the log's details and overall results, then a table
 * with one row per report interval. WriteTextReport drives it all and calls virtual hooks for the
 * guideline name, legend, headings and rows, so a derived report can replace the table without
 * touching the head. The head goes through a text writer and the rows through a row buffer, and
 * both end up in the same output string, which makes their order matter.
 */
#include "report/CPrintLogGeneric.h"

using report::CReportText;
using report::Format;

namespace {

const char* MicClassText(unsigned micClass) {
    switch (micClass) {
    case 1: return "Class 1";
    case 2: return "Class 2";
    default: return "Unknown class";
    }
}

}  // namespace

// Appends to out and keeps what is already there. An empty log returns false before anything is
// written, which also protects the record lookups below.
bool CPrintLogGeneric::WriteTextReport(std::string& out, bool zoomedOnly, unsigned reportInterval, bool tabSeparated) {
    if (m_log.records.empty())
        return false;
    const Range range = ComputeRange(zoomedOnly);
    const LogHeader& h = m_log.header;
    const LogInfoBlock& info = m_log.info;
    const std::string w = Letters();
    const char tw = TimeLetter();
    CReportText t(out, tabSeparated);
    // A size estimate to avoid repeated growth, not a limit: 1000 records reserve 4096 + 72000
    // bytes beyond the present text.
    out.reserve(out.size() + 4096 + (range.last - range.first + 1) * 72);

    t.Raw(report::kStarLine);
    t.Line("SPL/Leq Log");
    t.Raw(report::kStarLine);
    t.Blank();

    t.RowRaw("Filename:", FileName());
    t.Blank();
    t.RowRaw("Event:", TextField(info.event));
    t.RowRaw("Place:", TextField(info.place));
    // Taken from the first record of the range, so a zoomed report shows the start of its own
    // part.
    t.Row("Log Started:", m_log.FormatRecordTime(m_log.records[range.first].elapsed, true, false));
    t.Row("Log Duration:", CLeqData::FormatDuration(range.duration));
    // The stored temperature is in °C; 20 prints as 68 in °F.
    if (m_view.fahrenheit)
        t.Row("Temperature:", Format("%.0lf °F", info.temperature * 1.8 + 32.0));
    else
        t.Row("Temperature:", Format("%.0lf °C", info.temperature));
    t.Blank();

    t.Row("Selected Filter:", Format("%s-Weighting acc. IEC 60651", w.c_str()));
    t.Row("Time Weighting:", TimeWeightingText());
    t.Row("Leq Correction:", Format("%.1lf dB", h.leqCorrection));
    t.Row(Format("L%s%c/LCpeak Correction:", w.c_str(), tw), Format("%.1lf dB", h.levelCorrection));
    {
        std::string mic = report::MicDisplayName(TextField(info.micName));
        // Label, Raw and Line together build one row; Line comes last because it ends it.
        t.Label("Mic Type & Class:");
        t.Raw(mic.empty() ? "<Unspecified>" : mic);
        t.Line(Format(" [%s]", MicClassText(info.micClass)));
    }
    // The factor turns volts into millivolts: 0.05 prints as 50.00 mV/Pa.
    t.Row("Mic Sensitivity:", Format("%.2lf mV/Pa", info.micSensitivity * 1000.0));
    std::tm tm{};
    // A date of 0 means none is stored. A time that can't be converted also ends at "<Unknown>",
    // so tm is read only after it was filled.
    if (info.micCalibrationDate != 0 && report::LocalTime(info.micCalibrationDate, tm))
        t.Row("Mic Calibration Date:", Format("%s %u %u  %02u:%02u", report::MonthAbbr(tm.tm_mon), unsigned(tm.tm_mday),
                                              unsigned(tm.tm_year + 1900), unsigned(tm.tm_hour), unsigned(tm.tm_min)));
    else
        t.Row("Mic Calibration Date:", "<Unknown>");
    if (HasSensitivityDifference())
        t.Row("Mic Sens Difference:", Format("%.2lf dB", SensitivityDifference()));
    {
        const std::string verification = TextField(info.micVerification);
        t.RowRaw("Mic Verification Date:", verification.empty() ? "<Unknown>" : verification);
    }
    if (!IsSoundcardLog()) {
        t.Row("Log Device:", "Tarnvik Model 40");
    } else {
        t.Label("Soundcard:");
        t.Raw(TextField(info.soundcardName));
        // The rate is stored in Hz: 44100 prints as 44.1kHz.
        t.Line(Format(" [%.1lfkHz, %ubits]", info.soundcardRate / 1000.0, unsigned(info.soundcardBits)));
        t.Row("Soundcard Calibration:", Format("%.2lf", info.soundcardCalibration));
        t.Row("Pre-amp Gain:", Format("%.0lf dBg", info.preampGain));
    }
    t.RowRaw(IsSoundcardLog() ? "Lumovo:" : "Kalvora:", TextField(info.programVersion));
    t.Blank();
    t.Raw(report::kStarLine);

    // Levels are rounded to whole dB here, while the table rows keep one decimal.
    t.Row(Format("Final L%seq:", w.c_str()), Format("%.0lf dB ±%.1lf dB MU", range.finalLeq, h.uncertainty));
    t.Row(Format("Max L%s%cmax:", w.c_str(), tw), Format("%.0lf dB ±%.1lf dB MU", range.maxLevel, h.uncertainty));
    t.Row("Max LCpeak:", Format("%.0lf dB ±%.1lf dB MU", range.maxPeak, h.uncertainty));
    t.Raw(report::kStarLine);
    t.Blank();

    t.Row("National Standard/Guideline:", GuidelineName());
    t.RowRaw("Responsible Company:", TextField(info.company));
    t.RowRaw("Measurement Engineer:", TextField(info.engineer));
    t.Blank();
    t.Blank();
    t.Line("Place & Date: .......................................................");
    t.Blank();
    t.Blank();
    t.Line("Signature:    .......................................................");
    t.Blank();

    if (!m_view.comment.empty()) {
        t.Line("Comment:");
        t.Line(CommentText());
        t.Blank();
    }

    WriteLegend(t);
    t.Blank();
    t.Blank();
    // The headings come before BeginTable, so an override of WriteTableHeader can't rely on state
    // prepared there. BeginTable in turn has to run before the first row hook.
    WriteTableHeader(t);
    BeginTable(tabSeparated);
    report::CClockCache clock;
    report::CRowBuffer buffer(tabSeparated, m_sink);
    // WriteRowsBefore ends each of its own rows, so the buffer is between rows when WriteRow
    // starts. WriteRow adds the line break but leaves EndRow to this loop; an override that called
    // it too would end the row twice.
    ForEachRow(range, reportInterval, [&](const Row& row) {
        WriteRowsBefore(buffer, clock, row, out);
        WriteRow(buffer, clock, range, row);
        buffer.EndRow(out);
    });
    // Rows still held in the buffer must reach out before t adds the closing line to the same
    // string.
    buffer.AppendTo(out);
    t.Line(";END");
    return true;
}

void CPrintLogGeneric::WriteLegend(CReportText& t) const {
    t.Line("SPL: Mean SPL value during one interval");
    t.Line("Min: Minimum SPL value during one interval");
    t.Line("Max: Maximum SPL value during one interval");
}

void CPrintLogGeneric::WriteTableHeader(CReportText& t) const {
    const std::string w = Letters();
    if (t.tabs())
        t.Line(Format("Time\tOVLD\tLeq[L%seq]\tSPL[dB]\tMin[dB]\tMax[dB]\tLCpeak[dB]", w.c_str()));
    else
        t.Line(Format("Time       OVLD   Leq[L%seq]  SPL[dB]  Min[dB]  Max[dB]  LCpeak[dB]", w.c_str()));
}

void CPrintLogGeneric::WriteRow(report::CRowBuffer& out, report::CClockCache& clock, const Range& r,
                                const Row& row) const {
    const LogRecord& rec = m_log.records[row.index];
    BeginRow(out, clock, rec);
    // The heading "Leq[LAeq]" and two spaces take 11 columns; weighting index 5 gets one more. The
    // Swedish table uses the same rule.
    out.Fixed1Cell(RowLeq(r, row.index), m_log.header.weightingIndex == 5 ? 12 : 11);
    out.Fixed1Cell(row.spl, 9);
    out.Fixed1Cell(row.min, 9);
    out.Fixed1Cell(row.max, 9);
    out.Fixed1(rec.lcPeak);
    out.Text("\r\n", 2);
}
