/*
 * Writes the Swedish text report and the block evaluation behind it. EvaluatePeriods cuts the
 * reported range into quarters for a moving audience or hour blocks for a seated one, and measures
 * each block's Leq and maximum level. WriteTextReport runs that first, then prints the log details
 * and corrections, the results with the block table, and finally the table of report intervals.
 * Block times are absolute seconds, while the log's own functions take seconds from its start, so
 * the start time is added and subtracted on the way.
 */
#include "report/CPrintLogSPINFO2.h"

#include "log/LeqMath.h"
#include "log/LogGaps.h"

using report::CReportText;
using report::Format;

namespace {

const char* SwedishMicClassText(unsigned micClass) {
    switch (micClass) {
    case 1: return "Klass 1";
    case 2: return "Klass 2";
    default: return "Okänd klass";
    }
}

// A time that can't be converted gives the text "<ERROR>", so the report is still written.
std::string ClockHm(std::int64_t t) {
    std::tm tm{};
    if (!report::LocalTime(t, tm))
        return "<ERROR>";
    return Format("%02u:%02u", unsigned(tm.tm_hour), unsigned(tm.tm_min));
}

std::string SwedishDate(std::int64_t t, bool withTime) {
    std::tm tm{};
    if (!report::LocalTime(t, tm))
        return "<ERROR>";
    if (withTime)
        return Format("%u %s %u  %02u:%02u", unsigned(tm.tm_mday), report::MonthSwedish(tm.tm_mon),
                      unsigned(tm.tm_year + 1900), unsigned(tm.tm_hour), unsigned(tm.tm_min));
    return Format("%u %s %u", unsigned(tm.tm_mday), report::MonthSwedish(tm.tm_mon), unsigned(tm.tm_year + 1900));
}

}  // namespace

std::string CPrintLogSPINFO2::ClockText(std::int64_t t) { return ClockHm(t); }

// Blocks without data are passed over, since their leq is a default 0 and not a measurement. The
// strict comparison keeps the earliest of equal blocks: for 92, 95 and 95 the second is returned.
// The pointer leads into the given vector and is valid only as long as that isn't changed or
// destroyed.
const CPrintLogSPINFO2::Period* CPrintLogSPINFO2::LoudestPeriod(const std::vector<Period>& periods) {
    const Period* loudest = nullptr;
    for (const Period& p : periods)
        if (!p.noData && (!loudest || p.leq > loudest->leq))
            loudest = &p;
    return loudest;
}

// The separator is part of the result, so callers append it straight to the last value and a whole
// block adds nothing.
std::string CPrintLogSPINFO2::PartlyCoveredMark(const Period& p, bool tabs) {
    if (!p.partlyCovered)
        return {};
    return std::string(tabs ? "\t" : "  ") + leq::kPartlyCoveredText;
}

std::string CPrintLogSPINFO2::PeriodText(const Period& p) {
    return ClockHm(p.start) + " - " + ClockHm(p.end + 1);
}

// A block shorter than the full length is lowered: 30 of 60 minutes gives 10·log10(0.5), about
// -3.0 dB. A full block gives 0.
double CPrintLogSPINFO2::LengthAdjustment(unsigned minutes, double fullMinutes) {
    return 10.0 * leqmath::GuardedLog10(double(minutes) / fullMinutes);
}

// False means an empty log or a block that couldn't be measured, and out may then hold the blocks
// before it. A range too short for any block is no failure: it returns true with out empty.
bool CPrintLogSPINFO2::EvaluatePeriods(const Range& range, std::vector<Period>& out) {
    out.clear();
    if (m_log.records.empty())
        return false;
    // Held in 64 bits so that adding the elapsed seconds can't overflow a 32-bit value.
    const std::int64_t s = m_log.header.startTime;
    const std::int64_t a = s + m_log.records[range.first].elapsed;
    const std::int64_t b = s + m_log.records[range.last].elapsed;
    const bool moving = IsMovingAudience();

    std::vector<float> periodLeq;  // scratch: the periods' running Leq is not reported
    const std::vector<leq::LogGap> gaps = leq::FindGaps(m_log.records);
    // Measures one block and adds it to out. A block wholly inside a gap counts as success and is
    // added with its minutes and the noData flag, so the table still shows its time.
    auto measure = [&](Period& p, double lengthMinutes) {
        const leq::PeriodCoverage coverage = leq::CoverageOfPeriod(m_log.records, gaps, p.start - s, p.end - s);
        if (coverage == leq::PeriodCoverage::None) {
            // Inside a gap: the first record after it is not this block's.
            p.minutes = BlockMinutes(p.start, p.end);
            p.noData = true;
            out.push_back(p);
            return true;
        }
        p.partlyCovered = coverage == leq::PeriodCoverage::Partly;
        double leq = 0, lmax = -200.0;
        if (!m_log.LeqOverRange(leq, std::uint32_t(p.start - s), std::uint32_t(p.end - s), m_log.header.leqCorrection,
                                &lmax, periodLeq))
            return false;
        p.minutes = BlockMinutes(p.start, p.end);
        // Quarters are complete, (899 + 59) / 60 = 15 minutes, so this changes only an hour block
        // cut short by the end of the range.
        p.leq = leq + LengthAdjustment(p.minutes, lengthMinutes);
        p.lmax = lmax;
        out.push_back(p);
        return true;
    };

    if (moving) {
        std::int64_t start = FirstQuarterStart(a);
        if (start >= b)
            return true;
        // Only quarters that end by the last record are used. With records from 1000 to 3700 the
        // first starts at 1800, giving 1800 to 2699 and 2700 to 3599; the one from 3600 would end
        // at 4499 and is left out.
        for (; start + kQuarterSeconds - 1 <= b; start += kQuarterSeconds) {
            Period p;
            p.start = start;
            p.end = start + kQuarterSeconds - 1;
            if (!measure(p, 15.0))
                return false;
        }
        return true;
    }
    // Hour blocks start at the first record and the last one is cut at b. From 0 to 5400 this
    // gives 0 to 3599 and 3600 to 5400, the second counting 30 minutes.
    for (std::int64_t start = a;; start += kHourSeconds) {
        Period p;
        p.start = start;
        p.end = std::min(start + kHourSeconds - 1, b);
        // This is the loop's normal way out, once start reaches or passes b. A remainder of a
        // single second is dropped as well.
        if (p.end <= p.start)
            return true;
        if (!measure(p, 60.0))
            return false;
    }
}

bool CPrintLogSPINFO2::WriteTextReport(std::string& out, bool zoomedOnly, unsigned reportInterval, bool tabSeparated) {
    if (m_log.records.empty())
        return false;
    // Set anew for each report, because it selects both the correction lines and the result
    // section below.
    m_moving = IsMovingAudience();
    std::vector<Period> periods;
    // Evaluated before anything is appended, so a failure leaves out as it was.
    if (!EvaluatePeriods(ComputeRange(zoomedOnly), periods))
        return false;
    // The blocks' Leq computations overwrite the running Leq of the zoomed
    // range that the table shows, so the range is computed again.
    const Range range = ComputeRange(zoomedOnly);

    const LogHeader& h = m_log.header;
    const LogInfoBlock& info = m_log.info;
    const SwedishParams sp = GetSwedishParams(info);
    const std::string w = Letters();
    CReportText t(out, tabSeparated);
    out.reserve(out.size() + 6144 + (range.last - range.first + 1) * 72);

    t.Raw(report::kStarLine);
    t.Line("SPL/Leq Logg");
    t.Raw(report::kStarLine);
    t.Blank();

    t.RowRaw("Filnamn:", FileName());
    t.Blank();
    t.RowRaw("Arrangemang:", TextField(info.event));
    t.RowRaw("Plats/Ort:", TextField(info.place));
    // The start of what the report covers: the zoom start only when the zoomed
    // range is the one reported.
    std::int64_t begin = std::int64_t(h.startTime) + (range.zoomed ? m_view.zoomStart : 0);
    // Rounds down to a multiple of five seconds: a start at 14:00:13 is shown as 14:00:10. The
    // block times are not rounded this way.
    begin -= begin % 5;
    t.Row("Mätdatum:", SwedishDate(begin, false));
    {
        std::tm tm{};
        t.Row("Mätstart:", report::LocalTime(begin, tm) ? Format("%02u:%02u:%02u", unsigned(tm.tm_hour),
                                                                  unsigned(tm.tm_min), unsigned(tm.tm_sec))
                                                         : std::string("<ERROR>"));
    }
    t.Row("Mättid:", CLeqData::FormatDuration(range.duration));
    // Printed in °C whatever the view's Fahrenheit setting, unlike the generic report.
    t.Row("Temperatur:", Format("%.0lf °C", info.temperature));
    t.Blank();

    t.Row("Valt Filter:", Format("%s-Weighting enl. IEC 60651", w.c_str()));
    t.Row("Tidsvägning:", TimeWeightingText());
    {
        std::string mic = report::MicDisplayName(TextField(info.micName));
        t.Label("Mikrofon & klass:");
        if (mic.empty())
            t.Text("<Ospecificerad>");
        else
            t.Raw(mic);
        t.Line(Format(" [%s]", SwedishMicClassText(info.micClass)));
    }
    t.Row("Mik. känslighet:", Format("%.2lf mV/Pa", info.micSensitivity * 1000.0));
    t.Row("Mik. kalibreringsdatum:",
          info.micCalibrationDate != 0 ? SwedishDate(info.micCalibrationDate, true) : std::string("<Okänt>"));
    if (HasSensitivityDifference())
        t.Row("Mik. känslighets diff:", Format("%.2lf dB", SensitivityDifference()));
    {
        const std::string verification = TextField(info.micVerification);
        if (verification.empty())
            t.Row("Mik. verifikationdatum:", "<Okänt>");
        else
            t.RowRaw("Mik. verifikationdatum:", verification);
    }
    if (!IsSoundcardLog()) {
        t.Row("Loggningsenhet:", "Tarnvik Model 40");
    } else {
        t.Label("Ljudkort:");
        t.Raw(TextField(info.soundcardName));
        t.Line(Format(" [%.1lfkHz, %ubitar]", info.soundcardRate / 1000.0, unsigned(info.soundcardBits)));
        t.Row("Ljudkortskalibrering:", Format("%.2lf", info.soundcardCalibration));
        t.Row("Mik. förstärkning:", Format("%.0lf dBg", info.preampGain));
    }
    t.RowRaw(IsSoundcardLog() ? "Lumovo:" : "Kalvora:", TextField(info.programVersion));
    t.Blank();

    t.Line("Korrektioner:");
    t.Row("Mikrofon K1:", Format("%.1lf dB", sp.k1));
    // With a highest level of 98 and a position level of 92, K5 is 6.0 dB.
    const double k5 = sp.highestLevel - sp.positionLevel;
    if (m_moving) {
        // K3 is part of the total LAeq correction only; the log keeps the stay
        // levels, not K3 itself.
        t.Row("Vistelse K3:", Format("%.1lf dB", 0.0));
        t.Row("Position K5:", Format("%.1lf dB", k5));
        // Tests the unrounded value, so 5.04 prints as 5.0 dB and still brings the warning, while
        // exactly 5 does not.
        if (k5 > 5.0)
            t.Line("VARNING! K5 är större än 5dB.");
    } else {
        t.Row("Avstånd K5:", Format("%.1lf dB", k5));
    }
    t.Row("Tot. LAeq korrektion:", Format("%.1lf dB", h.leqCorrection));
    t.Row("Tot. LAFmax korrektion:", Format("%.1lf dB", h.levelCorrection));
    t.Row("Leq varningsnivå:", Format("%.0lf dB", info.leqWarningLevel));
    t.Row("LAF varningsnivå:", Format("%.0lf dB", info.lmaxWarningLevel));
    t.Raw(report::kStarLine);

    if (!m_moving) {
        // For a seated audience the result covers the whole range; the blocks below only show how
        // it was spread over time.
        t.Row("LAeq,ARR:", Format("%.0lf dB ±%.1lf dB MO", range.finalLeq, h.uncertainty));
        t.Row("LAFmax:", Format("%.0lf dB ±%.1lf dB MO", range.maxLevel, h.uncertainty));
        t.Blank();
        t.Line(tabSeparated ? "Klockslag\tT,min\tLAeq,T\tLAFmax" : "Klockslag      T,min  LAeq,T  LAFmax");
        t.Blank();
        for (const Period& p : periods) {
            // The widths 15, 7 and 8 are those of the headings above with their padding, so both
            // have to change together.
            t.Cell(PeriodText(p), 15);
            t.Cell(Format("%u", p.minutes), 7);
            // leq and lmax were never measured for such a block, so the text replaces both and the
            // row ends there.
            if (p.noData) {
                t.Line(leq::kNoDataText);
                continue;
            }
            t.Cell(Format("%.0lf", p.leq), 8);
            t.Line(Format("%.0lf", p.lmax) + PartlyCoveredMark(p, tabSeparated));
        }
    } else {
        // For a moving audience the loudest quarter is the result, not the Leq of the whole range.
        const Period* loudest = LoudestPeriod(periods);
        // Null when no complete quarter fits in the range or when each one lies inside a gap. The
        // result rows then say there is too little data, and the table below still lists any
        // quarters without data.
        if (!loudest) {
            t.Row("Klockslag:", "Fel, för lite data!");
            t.Row("LAeq,15min:", "Fel, för lite data!");
            t.Row("LAFmax:", "Fel, för lite data!");
        } else {
            t.Row("Klockslag:", PeriodText(*loudest));
            t.Row("LAeq,15min:", Format("%.0lf dB ±%.1lf dB MO", loudest->leq, h.uncertainty));
            t.Row("LAFmax:", Format("%.0lf dB ±%.1lf dB MO", loudest->lmax, h.uncertainty));
        }
        t.Blank();
        t.Line(tabSeparated ? "Klockslag\tLAeq,15min\tLAFmax" : "Klockslag      LAeq,15min  LAFmax");
        t.Blank();
        // No minutes column here, since each quarter is 15 minutes long.
        for (const Period& p : periods) {
            t.Cell(PeriodText(p), 15);
            if (p.noData) {
                t.Line(leq::kNoDataText);
                continue;
            }
            t.Cell(Format("%.0lf", p.leq), 12);
            t.Line(Format("%.0lf", p.lmax) + PartlyCoveredMark(p, tabSeparated));
        }
    }
    t.Raw(report::kStarLine);
    t.Blank();
    t.Blank();
    t.Line("Formalia:");

    t.Row("Mätmetod:", "SP-INFO 2004:45, Reviderad 2007");
    t.RowRaw("Mätande organisation:", TextField(info.company));
    t.RowRaw("Mättekniker:", TextField(info.engineer));
    t.RowRaw("Adress:", TextField(info.address[0]));
    // The first address line is printed even when empty, as it carries the label; the other three
    // appear only when filled.
    for (int i = 1; i < 4; ++i) {
        const std::string line = TextField(info.address[i]);
        if (!line.empty())
            t.RowRaw(" ", line);
    }
    t.Blank();
    t.Blank();
    t.Line("Plats/Ort & Datum: ..................................................");
    t.Blank();
    t.Blank();
    t.Line("Signatur:          ..................................................");
    t.Blank();

    if (!m_view.comment.empty()) {
        t.Line("Kommentar:");
        t.Line(CommentText());
        t.Blank();
    }
    t.Blank();
    t.Blank();
    t.Line("SPL: Medelljudtrycket under ett intervall");
    t.Line("Min: Minimumljudtrycket under ett intervall");
    t.Line("Max: Maximumljudtrycket under ett intervall");
    t.Blank();
    t.Blank();
    if (tabSeparated)
        t.Line(Format("Tidpunkt\tOVLD\tLeq[L%seq]\tSPL[dB]\tMin[dB]\tMax[dB]\tLCpeak[dB]", w.c_str()));
    else
        t.Line(Format("Tidpunkt   OVLD   Leq[L%seq]  SPL[dB]  Min[dB]  Max[dB]  LCpeak[dB]", w.c_str()));

    report::CClockCache clock;
    report::CRowBuffer buffer(tabSeparated, m_sink);
    const std::size_t leqWidth = h.weightingIndex == 5 ? 12 : 11;
    // Writes one row per report interval and none for gaps, which this report shows only in its
    // blocks.
    ForEachRow(range, reportInterval, [&](const Row& row) {
        const LogRecord& rec = m_log.records[row.index];
        BeginRow(buffer, clock, rec);
        // Needs the range computed after the block evaluation, the same one the loop runs over.
        buffer.Fixed1Cell(RowLeq(range, row.index), leqWidth);
        buffer.Fixed1Cell(row.spl, 9);
        buffer.Fixed1Cell(row.min, 9);
        buffer.Fixed1Cell(row.max, 9);
        buffer.Fixed1(rec.lcPeak);
        buffer.Text("\r\n", 2);
        buffer.EndRow(out);
    });
    // Has to come before the closing line, or rows still in the buffer would land after it.
    buffer.AppendTo(out);
    t.Line(";SLUT");
    return true;
}
