// The printed information blocks of the generic and the Swedish writers: the
// texts and their sections; report/ui places and draws them.

#include "report/CPrintLogGeneric.h"
#include "report/CPrintLogSPINFO2.h"
#include "report/PrintBlock.h"

#include "log/LeqFormat.h"
#include "log/LogGaps.h"

#include <ctime>

using report::Format;

namespace {

// Stands in wherever something is to be written by hand: the signature row of both blocks, and the
// place when the log names none.
const char* kDots = ".......................................................";

// A block's cells on the page: "no data" inside a gap, a star after a block a gap crosses.
using SwedishPeriod = CPrintLogSPINFO2::Period;
// noData is tested first, so the level of a period without data is not read. Otherwise the level
// is rounded to whole decibels and padded to three characters: 87.4 gives " 87", 101.2 gives
// "101".
std::string LeqCell(const SwedishPeriod& p) { return p.noData ? leq::kNoDataText : Format("%3.0lf", p.leq); }
std::string PartlyMark(const SwedishPeriod& p) { return p.partlyCovered ? "*" : ""; }
// Decides whether the star from PartlyMark gets its explanation below the results. Both test the
// same flag, so a change to one needs the same change in the other.
bool AnyPartlyCovered(const std::vector<SwedishPeriod>& periods) {
    for (const SwedishPeriod& p : periods)
        if (p.partlyCovered)
            return true;
    return false;
}

// The current date, not the date of the log. tm_year counts from 1900, so 124 prints as 2024,
// while the month functions take tm_mon as it is, counted from zero. Swedish puts the day before
// the month, English the month first. A failed conversion gives "<ERROR>" as text, so callers need
// no check of their own.
std::string Today(bool swedish) {
    std::tm tm{};
    if (!report::LocalTime(std::time(nullptr), tm))
        return "<ERROR>";
    if (swedish)
        return Format("%u %s %u", unsigned(tm.tm_mday), report::MonthSwedish(tm.tm_mon), unsigned(tm.tm_year + 1900));
    return Format("%s %u %u", report::MonthAbbr(tm.tm_mon), unsigned(tm.tm_mday), unsigned(tm.tm_year + 1900));
}

// The row where the signer states place and date. An empty place becomes the dotted line, to be
// filled in by hand, with today's date after it; a known place is followed by a comma and the
// date.
PrintRow PlaceAndDate(const char* label, const std::string& place, bool swedish) {
    const std::string today = Today(swedish);
    return {label, place.empty() ? Format("%s  %s", kDots, today.c_str()) : place + ",  " + today};
}

// The first address line gets a row even when it is empty, so that the label appears on the page.
// The other three are added only when they hold text, under an empty label, and blanks between
// them close up: lines "A", "", "B", "" make two rows, the label with A and then B.
void AddAddress(std::vector<PrintRow>& rows, const char* label, const LogInfoBlock& info) {
    rows.push_back({label, TextFieldUtf8(info.address[0])});
    for (int i = 1; i < 4; ++i) {
        std::string line = TextFieldUtf8(info.address[i]);
        if (!line.empty())
            rows.push_back({"", std::move(line)});
    }
}

}  // namespace

// Returns false for a log without records and leaves b as it was. Otherwise b is reset first, so
// nothing of an earlier block remains, and then filled section by section from the log's header,
// its information fields and the computed range.
bool CPrintLogGeneric::BuildPrintBlock(PrintBlock& b) {
    if (m_log.records.empty())
        return false;
    const Range range = ComputeRange(true);
    const LogHeader& h = m_log.header;
    const LogInfoBlock& info = m_log.info;
    const std::string w = Letters();
    const char tw = TimeLetter();
    b = PrintBlock{};
    // The same words as the label of the first statement row, plus a space. Keep the two in step
    // when either is reworded.
    b.valueOffsetLabel = "National Standard/Guideline: ";

    // A zoomed range starts zoomStart after the log's start; otherwise the log's own start is
    // used. The sum is made in 64 bits and narrowed only once it is rounded.
    std::int64_t begin = std::int64_t(h.startTime) + (range.zoomed ? m_view.zoomStart : 0);
    // Rounds the start down to a multiple of five seconds: 1013 becomes 1010. The date and the
    // time below both come from this rounded value, so they agree with each other even near
    // midnight.
    begin -= begin % 5;
    const auto when = static_cast<std::uint32_t>(begin);
    b.locationHeading = "Location:";
    b.locationLarge = {{"Event:", TextFieldUtf8(info.event)}, {"Place:", TextFieldUtf8(info.place)}};
    // The two flags of FormatLogClock select the date in the first row and the time in the second.
    // The temperature is held in Celsius and converted only for display: 20 °C prints as 20 * 1.8
    // + 32 = 68 °F.
    b.locationSmall = {
        {"Log Date:", m_log.FormatLogClock(true, false, when, leq::kGuidelineGeneric)},
        {"Log Time:", m_log.FormatLogClock(false, true, when, leq::kGuidelineGeneric)},
        {"Filename:", FileName()},
        {"Log Duration:", CLeqData::FormatDuration(range.duration)},
        {"Temperature:", m_view.fahrenheit ? Format("%.0lf °F", info.temperature * 1.8 + 32.0)
                                           : Format("%.0lf °C", info.temperature)},
    };

    b.equipmentHeading = "Measurement Equipment:";
    auto& e = b.equipment;
    e.push_back({"Selected Filter:", Format("%s-Weighting acc. IEC 60651", w.c_str())});
    e.push_back({"Time Weighting:", TimeWeightingText()});
    {
        // The field holds a file name, which MicDisplayName strips of its directory and its last
        // extension: "mics/M1.cal" becomes "M1". If nothing is left, the row says so instead of
        // staying blank.
        const std::string mic = report::MicDisplayName(TextFieldUtf8(info.micName));
        // Any value other than 1 or 2, zero included, counts as unknown.
        const char* cls = info.micClass == 1 ? "Class 1" : info.micClass == 2 ? "Class 2" : "Unknown class";
        e.push_back({"Mic Type & Class:", Format("%s [%s]", mic.empty() ? "<Unspecified>" : mic.c_str(), cls)});
    }
    // Held in volts per pascal, hence the factor: 0.05 prints as 50.00 mV/Pa.
    e.push_back({"Mic Sensitivity:", Format("%.2lf mV/Pa", info.micSensitivity * 1000.0)});
    {
        // LocalTime fills tm inside the condition, which is evaluated before either result, so the
        // fields are ready when Format reads them. A date of zero means none was stored and skips
        // the conversion; a failed conversion ends in the same "<Unknown>".
        std::tm tm{};
        e.push_back({"Mic Calibration Date:",
                     info.micCalibrationDate != 0 && report::LocalTime(info.micCalibrationDate, tm)
                         ? Format("%s %u %u  %02u:%02u", report::MonthAbbr(tm.tm_mon), unsigned(tm.tm_mday),
                                  unsigned(tm.tm_year + 1900), unsigned(tm.tm_hour), unsigned(tm.tm_min))
                         : std::string("<Unknown>")});
    }
    if (HasSensitivityDifference())
        e.push_back({"Mic Sens Difference:", Format("%.2lf dB", SensitivityDifference())});
    {
        // Unlike the calibration date, this is free text from the log and is printed as entered,
        // with no parsing.
        const std::string verification = TextFieldUtf8(info.micVerification);
        e.push_back({"Mic Verification Date:", verification.empty() ? "<Unknown>" : verification});
    }
    if (!IsSoundcardLog()) {
        e.push_back({"Log Device:", "Tarnvik Model 40"});
    } else {
        // The rate is held in hertz: 44100 prints as 44.1kHz. These three rows take the place of
        // the single device row.
        e.push_back({"Soundcard:", Format("%s [%.1lfkHz, %ubits]", TextFieldUtf8(info.soundcardName).c_str(),
                                          info.soundcardRate / 1000.0, unsigned(info.soundcardBits))});
        e.push_back({"Soundcard Calibration:", Format("%.2lf", info.soundcardCalibration)});
        e.push_back({"Pre-amp Gain:", Format("%.0lf dBg", info.preampGain)});
    }
    e.push_back({IsSoundcardLog() ? "Lumovo:" : "Kalvora:", TextFieldUtf8(info.programVersion)});

    // A maximum peak of zero or less means there is no peak to report. This one flag governs the
    // boxed peak row, the wording of the correction label and the peak warning row, so that they
    // appear or vanish together.
    const bool peak = range.maxPeak > 0.0;
    b.resultsHeading = "Results:";
    // The labels are put together from the weighting letters and the time letter: "A" and 'F' give
    // LAeq and LAFmax.
    b.resultsBoxed = {{Format("Final L%seq:", w.c_str()), Format("%.0lf dB", range.finalLeq)},
                      {Format("Max L%s%cmax:", w.c_str(), tw), Format("%.0lf dB", range.maxLevel)}};
    if (peak)
        b.resultsBoxed.push_back({"Max LCpeak:", Format("%.0lf dB", range.maxPeak)});
    auto& a = b.resultsAfter;
    a.push_back({"Measurement Uncertainties:", Format("±%.1lf dB", h.uncertainty)});
    a.push_back({"Leq Correction:", Format("%.1lf dB", h.leqCorrection)});
    // One correction applies to both the level and the peak, so it is printed once, and the label
    // names the peak only if there is one.
    a.push_back({peak ? Format("L%s%c/LCpeak Correction:", w.c_str(), tw) : Format("L%s%c Correction:", w.c_str(), tw),
                 Format("%.1lf dB", h.levelCorrection)});
    a.push_back({"Leq Warning Threshold:", Format("%.0lf dB", info.leqWarningLevel)});
    a.push_back({Format("L%s%c Warning Threshold:", w.c_str(), tw), Format("%.0lf dB", info.lmaxWarningLevel)});
    if (peak)
        a.push_back({"LCpeak Warning Threshold:", Format("%.0lf dB", info.lcpeakWarningLevel)});

    b.statementHeading = "Statement:";
    // Only the British guideline is named here; every other value prints as unspecified.
    b.statement = {{"National Standard/Guideline:", info.guideline == leq::kGuidelineBritish ? "British" : "<Unspecified>"},
                   {"Responsible Company:", TextFieldUtf8(info.company)},
                   {"Measurement Engineer:", TextFieldUtf8(info.engineer)}};
    AddAddress(b.statement, "Address:", info);
    b.placeAndDate = PlaceAndDate("Place & Date:", TextFieldUtf8(info.place), false);
    b.signature = {"Signature:", kDots};
    return true;
}

// Both early returns come before b is reset, so on failure b is unchanged. m_moving is a member,
// though, and may already have been set anew by then. It later chooses between the two forms of
// the corrections, the boxed results and the tables.
bool CPrintLogSPINFO2::BuildPrintBlock(PrintBlock& b) {
    if (m_log.records.empty())
        return false;
    m_moving = IsMovingAudience();
    std::vector<Period> periods;
    if (!EvaluatePeriods(ComputeRange(true), periods))
        return false;
    const Range range = ComputeRange(true);
    const LogHeader& h = m_log.header;
    const LogInfoBlock& info = m_log.info;
    const SwedishParams sp = GetSwedishParams(info);
    const std::string w = Letters();
    b = PrintBlock{};
    b.valueOffsetLabel = "Mik. kalibreringsdatum:  ";

    // The same start and five-second rounding as in the generic block; keep them alike, or the two
    // printouts would show different start times for one log.
    std::int64_t begin = std::int64_t(h.startTime) + (range.zoomed ? m_view.zoomStart : 0);
    begin -= begin % 5;
    const auto when = static_cast<std::uint32_t>(begin);
    b.locationHeading = "Mätobjekt:";
    b.locationLarge = {{"Arrangemang:", TextFieldUtf8(info.event)}, {"Plats/Ort:", TextFieldUtf8(info.place)}};
    // Here the temperature is printed in Celsius whatever the view's Fahrenheit setting says.
    b.locationSmall = {
        {"Mätdatum:", m_log.FormatLogClock(true, false, when, leq::kGuidelineSwedish)},
        {"Mätstart:", m_log.FormatLogClock(false, true, when, leq::kGuidelineSwedish)},
        {"Mättid:", CLeqData::FormatDuration(range.duration)},
        {"Temperatur:", Format("%.0lf °C", info.temperature)},
        {"Filnamn:", FileName()},
    };

    b.equipmentHeading = "Mätutrustning:";
    auto& e = b.equipment;
    e.push_back({"Valt filter:", Format("%s-vägning enl. IEC 60651", w.c_str())});
    e.push_back({"Tidsvägning:", TimeWeightingText()});
    {
        const std::string mic = report::MicDisplayName(TextFieldUtf8(info.micName));
        const char* cls = info.micClass == 1 ? "Klass 1" : info.micClass == 2 ? "Klass 2" : "Okänd klass";
        e.push_back({"Mikrofon & klass:", Format("%s [%s]", mic.empty() ? "<Ospecificerad>" : mic.c_str(), cls)});
    }
    e.push_back({"Mik. känslighet:", Format("%.2lf mV/Pa", info.micSensitivity * 1000.0)});
    {
        std::tm tm{};
        // As in the generic block, a zero date is not converted and tm is filled before it is
        // read; only the order of day and month differs.
        e.push_back({"Mik. kalibreringsdatum:",
                     info.micCalibrationDate != 0 && report::LocalTime(info.micCalibrationDate, tm)
                         ? Format("%u %s %u  %02u:%02u", unsigned(tm.tm_mday), report::MonthSwedish(tm.tm_mon),
                                  unsigned(tm.tm_year + 1900), unsigned(tm.tm_hour), unsigned(tm.tm_min))
                         : std::string("<Okänt>")});
    }
    if (HasSensitivityDifference())
        e.push_back({"Mik. känslighets diff:", Format("%.2lf dB", SensitivityDifference())});
    {
        const std::string verification = TextFieldUtf8(info.micVerification);
        e.push_back({"Mik. verifikationdatum:", verification.empty() ? "<Okänt>" : verification});
    }
    if (!IsSoundcardLog()) {
        e.push_back({"Loggningsenhet:", "Tarnvik Model 40"});
    } else {
        e.push_back({"Ljudkort:", Format("%s [%.1lfkHz, %ubitar]", TextFieldUtf8(info.soundcardName).c_str(),
                                         info.soundcardRate / 1000.0, unsigned(info.soundcardBits))});
        e.push_back({"Ljudkortskalibrering:", Format("%.2lf", info.soundcardCalibration)});
        e.push_back({"Mik. förstärkning:", Format("%.0lf dBg", info.preampGain)});
    }
    e.push_back({IsSoundcardLog() ? "Lumovo:" : "Kalvora:", TextFieldUtf8(info.programVersion)});

    b.correctionsHeading = "Korrektioner:";
    auto& c = b.corrections;
    c.push_back({"Mikrofon K1:", Format("%.1lf dB", sp.k1)});
    // How far the highest level lies above the one at the measuring position: 98 dB against 92 dB
    // gives a K5 of 6.0 dB.
    const double k5 = sp.highestLevel - sp.positionLevel;
    if (m_moving) {
        c.push_back({"Vistelse K3:", Format("%.1lf dB", 0.0)});  // as in the text report
        c.push_back({"Position K5:", Format("%.1lf dB", k5)});
        // Tested on the unrounded value and strictly above five: exactly 5.0 gives no warning,
        // while 5.04 prints as 5.0 dB and does.
        if (k5 > 5.0)
            c.push_back({"Varning! K5 är större än 5dB.", ""});
    } else {
        // The same K5 under another label, without the warning row.
        c.push_back({"Avstånd K5:", Format("%.1lf dB", k5)});
    }
    c.push_back({"Tot. LAeq korrektion:", Format("%.1lf dB", h.leqCorrection)});
    c.push_back({"Tot. LAFmax korrektion:", Format("%.1lf dB", h.levelCorrection)});
    c.push_back({"Leq varningsnivå:", Format("%.0lf dB", info.leqWarningLevel)});
    c.push_back({Format("L%s%c varningsnivå:", w.c_str(), TimeLetter()), Format("%.0lf dB", info.lmaxWarningLevel)});

    b.resultsHeading = "Resultat:";
    // For an audience that stays put, the box holds the values of the whole range and the table
    // one row per period with its length in minutes.
    if (!m_moving) {
        b.resultsBoxed = {{"LAeq,ARR:", Format("%.0lf dB ±%.1lf dB MO", range.finalLeq, h.uncertainty)},
                          {"LAFmax:", Format("%.0lf dB ±%.1lf dB MO", range.maxLevel, h.uncertainty)}};
        PrintTable table;
        table.header = {"Klockslag      ", "T,min", "LAeq,T", "LAFmax"};
        // A period without data shows the no-data text in the Leq column and an empty maximum, so
        // each row still has as many cells as the header.
        for (const Period& p : periods)
            table.rows.push_back({PeriodText(p) + PartlyMark(p), Format("%2u", p.minutes), LeqCell(p),
                                  p.noData ? std::string() : Format("%3.0lf", p.lmax)});
        b.resultTables.push_back(std::move(table));
    } else {
        // Null when no period can be chosen. The box then keeps its three rows with an error text
        // in each, and the tables are still built below.
        const Period* loudest = LoudestPeriod(periods);
        if (!loudest) {
            b.resultsBoxed = {{"Klockslag:", "Fel, för lite data!"},
                              {"LAeq,15min:", "Fel, för lite data!"},
                              {"LAFmax:", "Fel, för lite data!"}};
        } else {
            b.resultsBoxed = {{"Klockslag:", PeriodText(*loudest)},
                              {"LAeq,15min:", Format("%.0lf dB ±%.1lf dB MO", loudest->leq, h.uncertainty)},
                              {"LAFmax:", Format("%.0lf dB ±%.1lf dB MO", loudest->lmax, h.uncertainty)}};
        }
        // At most 18 quarters a column group, two groups; further quarters are not printed.
        const bool two = periods.size() > 18;
        // With 20 quarters the first table takes indexes 0 to 17 and the second 18 and 19. With
        // none there is still one table, holding just its header.
        for (std::size_t g = 0; g < (two ? 2u : 1u); ++g) {
            PrintTable table;
            if (!two)
                table.header = {"Klockslag    ", "LAeq,15min  ", "LAFmax"};
            else if (g == 0)
                table.header = {"Klockslag    ", "Leq15m  ", "Lmax  "};
            else
                table.header = {"Klockslag  ", "Leq15m", "Lmax"};
            // Both limits are needed: the first ends a group that is not full, the second keeps a
            // group to 18 rows.
            for (std::size_t i = g * 18; i < periods.size() && i < (g + 1) * 18; ++i) {
                const Period& p = periods[i];
                // The stored end is the last second inside the quarter, so one is added to print
                // the boundary: a quarter from 0 to 899 shows the clock times of 0 and 900.
                table.rows.push_back({ClockText(p.start) + "-" + ClockText(p.end + 1) + PartlyMark(p), LeqCell(p),
                                      p.noData ? std::string() : Format("%3.0lf", p.lmax)});
            }
            b.resultTables.push_back(std::move(table));
        }
    }

    if (AnyPartlyCovered(periods))
        b.resultsAfter.push_back({"*", leq::kPartlyCoveredText});

    b.statementHeading = "Formalia:";
    // Set only for this writer; the generic block keeps the default from PrintBlock{}.
    b.statementBelowEquipment = true;
    b.statement = {{"Mätmetod:", "SP-INFO 2004:45, Reviderad 2007"},
                   {"Mätande organisation:", TextFieldUtf8(info.company)},
                   {"Mättekniker:", TextFieldUtf8(info.engineer)}};
    AddAddress(b.statement, "Adress:", info);
    b.placeAndDate = PlaceAndDate("Plats/Ort & Datum:", TextFieldUtf8(info.place), true);
    b.signature = {"Signatur:", kDots};
    return true;
}

// Collects the curve names with their colours and, for the screen only, the current readings. It
// changes nothing in the log or the view.
GraphLegend CPrintLogGeneric::BuildGraphLegend(bool printing, bool recording, std::uint32_t templateGuideline) const {
    GraphLegend g;
    const std::string w = Letters();
    const char tw = TimeLetter();
    const bool british = m_log.info.guideline == leq::kGuidelineBritish;
    // The || binds tighter than the ?:, so while recording, or with no records yet, the template's
    // guideline decides, and otherwise the one stored in the log. It selects the period entry and
    // the wording of the session entry.
    const bool britishNow =
        (recording || m_log.records.empty() ? templateGuideline : m_log.info.guideline) == leq::kGuidelineBritish;
    // Record 0 must exist for its time to be formatted, hence the test for records. The entry has
    // no curve, so it carries -1 in place of each colour value.
    if (!printing && !m_log.records.empty())
        g.entries.push_back({"Started: " + m_log.FormatRecordTime(0, true, true), -1, -1, -1});
    if (m_view.showMin)
        g.entries.push_back({Format("L%s%cmin", w.c_str(), tw), 0, 160, 160});
    if (m_view.showMax)
        g.entries.push_back({Format("L%s%cmax", w.c_str(), tw), 220, 0, 0});
    if (m_view.showMean)
        g.entries.push_back({Format("L%s%c", w.c_str(), tw), 255, 0, 255});
    if (british && m_view.showRolling)
        g.entries.push_back({Format("Rolling Leq [L%seq] ", w.c_str()), 0, 160, 0});
    if (britishNow && m_view.showPeriod)
        g.entries.push_back({Format("Period Leq [L%seq] ", w.c_str()), 96, 96, 255});
    // Both format strings take exactly one string argument; a new wording has to keep that.
    if (m_view.showSession)
        g.entries.push_back({Format(britishNow ? "Session Leq [L%seq] " : "Leq [L%seq] ", w.c_str()), 0, 0, 192});
    if (m_view.zoomActive && m_view.showZoom)
        g.entries.push_back({Format("Zoom Leq [L%seq] ", w.c_str()), 0, 128, 192});
    g.overloadLabel = printing ? "OVLD" : "OVERLOAD";
    // A printed legend ends here, with g.values left empty; the readings below are for the screen.
    if (printing)
        return g;
    const LogHeader& h = m_log.header;
    g.values.push_back({"Leq corr:  ", Format("%.1lf dB", h.leqCorrection)});
    g.values.push_back({Format("L%s%c corr:", w.c_str(), tw), Format("%.1lf dB", h.levelCorrection)});
    g.values.push_back({"MU:", Format("%.1lf ±dB", h.uncertainty)});
    if (HasSensitivityDifference())
        g.values.push_back({"Mic sens diff:  ", Format("%.2lf dB", SensitivityDifference())});
    // The test for empty has to come first, as back() on an empty container is undefined. Levels
    // of -1000 or less mark that nothing was measured and show as "---".
    const bool have = !m_log.records.empty() && m_log.records.back().sessionLeq > -1000.0;
    g.values.push_back({"Leq:", have ? Format("%.1lf L%seq", double(m_log.records.back().sessionLeq), w.c_str())
                                     : std::string("---")});
    const bool haveMax = !m_log.records.empty() && m_log.overallMax > -1000.0;
    g.values.push_back({Format("L%s%cmax:", w.c_str(), tw), haveMax ? Format("%.1lf dB", m_log.overallMax) : "---"});
    return g;
}
