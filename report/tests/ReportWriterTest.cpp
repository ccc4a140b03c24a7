/*
 * Writes whole reports with the generic, British and SP INFO writers and checks them against
 * golden files or by single lines. Each fixture stores a made-up log in a temporary folder, loads
 * it back into the shared log and lets its writer read that log and the shared view. The writers
 * see later changes to both, so a test alters a field and simply writes again. Records lie 10 s
 * apart and count from 13:52:00, so an offset of 70 s is the row 13:53:10.
 */
#include "report/CPrintLogBritish1.h"
#include "report/CPrintLogGeneric.h"
#include "report/CPrintLogSPINFO2.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

#include <cmath>

using rtest::ExpectGolden;
using rtest::Lines;

namespace {

// Log and view live in this base class because the derived fixtures' writers are built from them:
// base members exist before derived ones. GoogleTest makes a new fixture for each test, so changes
// to them do not leak into the next test.
class ReportWriters : public ::testing::Test {
protected:
    std::string Write(IPrintLog& w, bool zoomedOnly, unsigned interval, bool tabs) {
        std::string out;
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failure the
        // text written so far is still returned and compared.
        EXPECT_TRUE(w.WriteTextReport(out, zoomedOnly, interval, tabs));
        return out;
    }
    // Compares the whole line, so trailing blanks and the width of the padding count too.
    bool HasLine(const std::string& text, const std::string& line) {
        for (const auto& l : Lines(text))
            if (l == line)
                return true;
        return false;
    }
    bool HasLineStarting(const std::string& text, const std::string& prefix) {
        for (const auto& l : Lines(text))
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    testsupport::TempDir dir;
    CLeqData log;
    ReportViewState view;
};

// --- generic ---

class GenericReport : public ReportWriters {
protected:
    // Eight records, at 10, 20 and so on up to 80 s.
    void SetUp() override {
        rtest::StoreAndLoad(log, dir.file("rock.leq"), rtest::MakeHeader(), rtest::MakeInfo(leq::kGuidelineGeneric),
                            rtest::MakeRecords(10, 80, 10, 1.5));
    }
    CPrintLogGeneric writer{log, view};
};

TEST_F(GenericReport, Goldens) {
    // The two whole-log reports come before the view is changed, as its comment and Fahrenheit
    // setting would otherwise show in them.
    ExpectGolden("generic_plain.txt", Write(writer, false, 0, false));
    ExpectGolden("generic_tabs_thinned30.txt", Write(writer, false, 30, true));
    view.zoomActive = true;
    view.zoomStart = 30;
    view.zoomEnd = 60;
    view.fahrenheit = true;
    // Mixes both kinds of line end with a letter outside ASCII, so the comment's line splitting
    // and character conversion are part of the golden text.
    view.comment = "Line one\nLine två\r\nLine three";
    ExpectGolden("generic_zoomed.txt", Write(writer, true, 0, false));
}

TEST_F(GenericReport, ZoomOnlyCountsWhenActiveAndComputable) {
    const std::string whole = Write(writer, false, 0, false);
    EXPECT_EQ(whole, Write(writer, true, 0, false));  // no zoom active
    view.zoomActive = true;
    view.zoomStart = 30;
    view.zoomEnd = 60;
    EXPECT_EQ(whole, Write(writer, false, 0, false));  // active, but not asked for
    view.zoomStart = 0;  // before the first record: the range cannot be computed
    EXPECT_EQ(whole, Write(writer, true, 0, false));
}

// The range runs from the first record to the last, 80 - 10 = 70 s, shown as 01m10s. The
// comparison starts at "Final LAeq:" because the duration stands above it and differs.
TEST_F(GenericReport, ZoomOverTheWholeLogShowsStoredSessionLeq) {
    view.zoomActive = true;
    view.zoomStart = 10;
    view.zoomEnd = 80;
    // Same Final Leq and table as the whole log; only the duration counts from the first record.
    const std::string whole = Write(writer, false, 0, false);
    const std::string zoomed = Write(writer, true, 0, false);
    EXPECT_EQ(whole.substr(whole.find("Final LAeq:")), zoomed.substr(zoomed.find("Final LAeq:")));
    EXPECT_TRUE(HasLine(zoomed, "Log Duration:            01m10s"));
}

TEST_F(GenericReport, ThinnedRowShowsMeanMinMaxOfTheRecordsBetweenRows) {
    rtest::StoreAndLoad(log, dir.file("long.leq"), rtest::MakeHeader(), rtest::MakeInfo(0),
                        rtest::MakeRecords(10, 200, 10, 1.5));
    // Counted from the first record at 10 s, rows fall 60 s apart; the last record gets a row
    // although only 10 s have passed since 190.
    const std::string text = Write(writer, false, 60, false);
    // Rows at 10, 70, 130, 190 and the last record at 200.
    const auto& r = log.records;
    double sum = 0, lo = 1e9, hi = -1e9;
    // Records 1 to 5 lie at 20 to 60 s, strictly between the rows at 10 and 70 s. Record 6 is the
    // row's own: it gives the overload mark, session Leq and peak, but no part of the mean,
    // minimum or maximum.
    for (int i = 1; i <= 5; ++i) {
        sum += r[i].levelMean;
        lo = std::min(lo, double(r[i].levelMin));
        hi = std::max(hi, double(r[i].levelMax));
    }
    const std::string row = report::Format("13:53:10   %s%-11.1f%-9.1f%-9.1f%-9.1f%.1f", r[6].overload ? "*      " : "       ",
                                           double(r[6].sessionLeq), sum / 5, lo, hi, double(r[6].lcPeak));
    EXPECT_TRUE(HasLine(text, row)) << row << "\n" << text;
    EXPECT_TRUE(HasLineStarting(text, "13:55:10 "));
    EXPECT_TRUE(HasLineStarting(text, "13:55:20 "));
    // The record at 20 s is folded into the row at 70 s and must have no row of its own.
    EXPECT_FALSE(HasLineStarting(text, "13:52:20 "));
    // An interval not above the first record's offset lists every record.
    const std::string all = Write(writer, false, 10, false);
    EXPECT_EQ(Write(writer, false, 0, false), all);
    EXPECT_TRUE(HasLineStarting(all, "13:52:20 "));
}

TEST_F(GenericReport, HeaderVariants) {
    // AU weighting, Slow, no stop sensitivity, a soundcard log.
    log.header.weightingIndex = 5;
    // Assigned, not or-ed in, so other flags set by the header are cleared as well.
    log.header.flags = leq::kFlagSlow;
    log.header.micSensitivityEnd = 0;
    log.info.soundcardBits = 24;
    log.info.soundcardRate = 48000;
    log.info.soundcardCalibration = 1.25;
    log.info.preampGain = 20;
    SetTextField(log.info.soundcardName, "USB Audio");
    SetTextField(log.info.micName, "");
    log.info.micCalibrationDate = 0;
    log.info.micClass = 7;
    const std::string text = Write(writer, false, 0, false);
    EXPECT_TRUE(HasLine(text, "LAUS/LCpeak Correction:  -0.5 dB"));
    EXPECT_TRUE(HasLine(text, "Time Weighting:          Slow"));
    EXPECT_TRUE(HasLine(text, "Mic Type & Class:        <Unspecified> [Unknown class]"));
    EXPECT_TRUE(HasLine(text, "Mic Calibration Date:    <Unknown>"));
    EXPECT_FALSE(HasLineStarting(text, "Mic Sens Difference:"));
    EXPECT_TRUE(HasLine(text, "Soundcard:               USB Audio [48.0kHz, 24bits]"));
    EXPECT_TRUE(HasLine(text, "Soundcard Calibration:   1.25"));
    EXPECT_TRUE(HasLine(text, "Pre-amp Gain:            20 dBg"));
    EXPECT_TRUE(HasLineStarting(text, "Lumovo:                  Version 1.0"));
    EXPECT_FALSE(HasLineStarting(text, "Log Device:"));
    EXPECT_TRUE(HasLine(text, "Time       OVLD   Leq[LAUeq]  SPL[dB]  Min[dB]  Max[dB]  LCpeak[dB]"));
    // The AU Leq column is 12 wide.
    const auto& r = log.records[0];
    // The heading "Leq[LAUeq]" has 10 characters where "Leq[LAeq]" has 9, so the column grows from
    // 11 to 12 to keep two blanks. The ten blanks after the time are three of padding and an empty
    // OVLD column of seven.
    EXPECT_TRUE(HasLine(text, report::Format("13:52:10          %-12.1f%-9.1f%-9.1f%-9.1f%.1f", double(r.sessionLeq),
                                             double(r.levelMean), double(r.levelMin), double(r.levelMax),
                                             double(r.lcPeak))));
}

// Seven columns need six tabs, with none after the last one. Two blanks in succession would betray
// padding.
TEST_F(GenericReport, EveryTabbedRowHasSixTabsAndNoPadding) {
    const std::string text = Write(writer, false, 0, true);
    bool inTable = false;
    int rows = 0;
    for (const auto& l : Lines(text)) {
        if (l.rfind("Time\t", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || l == ";END")
            continue;
        EXPECT_EQ(6, std::count(l.begin(), l.end(), '\t')) << l;
        EXPECT_EQ(std::string::npos, l.find("  ")) << l;
        ++rows;
    }
    // One row for each of the eight records; without this count the test would also pass on a
    // table that was never found.
    EXPECT_EQ(8, rows);
}

// --- British ---

class BritishReport : public ReportWriters {
protected:
    // Offsets and period are in seconds. Can be called again within a test: the new log replaces
    // the old one and the writer goes on with it.
    void Load(std::uint32_t first, std::uint32_t last, std::uint32_t period = 900) {
        LogInfoBlock info = rtest::MakeInfo(0);
        rtest::SetBritish(info, period);
        LogHeader h = rtest::MakeHeader();
        h.micClass = 2;
        rtest::StoreAndLoad(log, dir.file("british.leq"), h, info, rtest::MakeRecords(first, last, 10, 1.5));
    }
    CPrintLogBritish1 writer{log, view};
};

TEST_F(BritishReport, GoldensAndPeriodNumbering) {
    Load(880, 930);
    const std::string small = Write(writer, false, 0, false);
    ExpectGolden("british_plain.txt", small);
    // 900 still closes period 1; 910 opens period 2; the log's first record is never marked.
    EXPECT_TRUE(HasLineStarting(small, "14:07:00 "));
    for (const auto& l : Lines(small)) {
        // "  New Period" is 12 characters long. Comparing the two conditions for equality checks
        // both ways: the row at 910 s has the mark, and no other line does.
        const bool marked = l.size() > 12 && l.substr(l.size() - 12) == "  New Period";
        EXPECT_EQ(l.rfind("14:07:10 ", 0) == 0, marked) << l;
    }

    Load(10, 1800);
    // Steps of 250 s from the first record at 10 s go from 760 to 1010 and pass over the period's
    // start at 910 s; steps of 300 s meet it exactly.
    ExpectGolden("british_thinned250.txt", Write(writer, false, 250, false));
    ExpectGolden("british_tabs_thinned300.txt", Write(writer, false, 300, true));
}

// With 90 s periods, the first records after 90 and 180 s open new ones: 100 s is 13:53:40 and 190
// s is 13:55:10.
TEST_F(BritishReport, PeriodColumnNamedByItsLength) {
    Load(10, 200, 90);
    const std::string text = Write(writer, false, 0, true);
    EXPECT_TRUE(HasLine(text, "Time\tOVLD\tSession LAeq\tPeriod LAeq 90s\tLAF[dBA]\tMin[dBA]\tMax[dBA]\tLCpeak[dBC]"));
    EXPECT_TRUE(HasLineStarting(text, "13:53:40\t"));
    for (const auto& l : Lines(text)) {
        if (l.rfind("13:53:40\t", 0) == 0 || l.rfind("13:55:10\t", 0) == 0) {
            EXPECT_EQ("\tNew Period", l.substr(l.size() - 11)) << l;
        }
    }
}

// A length of 0 cannot divide the log, so no row may be marked as the start of a new period.
TEST_F(BritishReport, ZeroPeriodLengthIsOnePeriod) {
    Load(10, 100, 0);
    const std::string text = Write(writer, false, 0, false);
    EXPECT_EQ(std::string::npos, text.find("New Period"));
}

// --- SP INFO ---

class SpInfoReport : public ReportWriters {
protected:
    // A level other than 0 gives the records one steady level, which makes block results
    // predictable. The Leq correction of -4.0 goes into both the header and the records, so the
    // two must be changed together.
    void Load(std::uint32_t arrangement, std::uint32_t first, std::uint32_t last, double level = 0, double highest = 98) {
        LogInfoBlock info = rtest::MakeInfo(0);
        rtest::SetSwedish(info, arrangement, highest);
        SetTextField(info.address[3], "Sweden");
        LogHeader h = rtest::MakeHeader();
        h.leqCorrection = -4.0;
        h.levelCorrection = -3.0;
        h.uncertainty = 2.4;
        rtest::StoreAndLoad(log, dir.file("konsert.leq"), h, info, rtest::MakeRecords(first, last, 10, -4.0, level));
    }
    // Takes the range of the whole log, whatever the view's zoom is, and returns the blocks that
    // the report's table is based on.
    std::vector<CPrintLogSPINFO2::Period> Periods() {
        std::vector<CPrintLogSPINFO2::Period> p;
        EXPECT_TRUE(writer.EvaluatePeriods(writer.ComputeRange(false), p));
        return p;
    }
    CPrintLogSPINFO2 writer{log, view};
};

// Quarters follow the clock, not the log's start. The minutes before 14:00 and the one after 14:30
// fill no quarter and are left out.
TEST_F(SpInfoReport, MovingAudienceQuarters) {
    Load(0, 10, 2340);  // 13:52:10 .. 14:31:00
    const auto p = Periods();
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ("14:00 - 14:15", CPrintLogSPINFO2::PeriodText(p[0]));
    EXPECT_EQ("14:15 - 14:30", CPrintLogSPINFO2::PeriodText(p[1]));
    EXPECT_EQ(15u, p[0].minutes);
    ExpectGolden("spinfo_moving_thinned300.txt", Write(writer, false, 300, false));
    ExpectGolden("spinfo_moving_tabs_thinned600.txt", Write(writer, false, 600, true));
}

TEST_F(SpInfoReport, SeatedAudienceHourBlocks) {
    Load(2, 10, 5400, 95.0);
    const auto p = Periods();
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ(60u, p[0].minutes);
    EXPECT_EQ(30u, p[1].minutes);
    // At a steady level, 30 minutes spread over a full hour lose 10 * log10(30 / 60) = -3.0103 dB,
    // so the unfinished block is still averaged over 60 minutes.
    EXPECT_NEAR(p[0].leq - 3.0103, p[1].leq, 1e-3);
    ExpectGolden("spinfo_seated_thinned900.txt", Write(writer, false, 900, false));
}

// Steady records make both quarters equal, so a later one may replace the earlier only when it is
// louder.
TEST_F(SpInfoReport, EqualQuartersReportTheEarlierOne) {
    Load(1, 10, 2340, 96.0);
    const std::string text = Write(writer, false, 0, false);
    EXPECT_TRUE(HasLine(text, "Klockslag:               14:00 - 14:15"));
}

TEST_F(SpInfoReport, NoCompleteQuarterSaysTooLittleData) {
    // The log ends 470 s after its start, too short for any quarter of 900 s. The report still
    // succeeds and keeps its table heading, with the error text in place of values.
    Load(0, 10, 470);  // 13:52:10 .. 14:00:00
    const std::string text = Write(writer, false, 0, false);
    // Report text has one byte a character, so expected Swedish letters are written as
    // Windows-1252 codes.
    const std::string fel = "Fel, f\xF6r lite data!";
    EXPECT_TRUE(HasLine(text, "Klockslag:               " + fel));
    EXPECT_TRUE(HasLine(text, "LAeq,15min:              " + fel));
    EXPECT_TRUE(HasLine(text, "LAFmax:                  " + fel));
    EXPECT_TRUE(HasLine(text, "Klockslag      LAeq,15min  LAFmax"));
}

TEST_F(SpInfoReport, K5WarningForMovingAudienceOnly) {
    Load(0, 10, 600, 0, 101);  // 6 dB above the measurement position
    const std::string warning = "VARNING! K5 \xE4r st\xF6rre \xE4n 5dB.";
    EXPECT_TRUE(HasLine(Write(writer, false, 0, false), warning));
    Load(3, 10, 600, 0, 101);
    const std::string seated = Write(writer, false, 0, false);
    EXPECT_FALSE(HasLine(seated, warning));
    EXPECT_TRUE(HasLine(seated, "Avst\xE5nd K5:              6.0 dB"));
}

TEST_F(SpInfoReport, ZoomedReportStartsAtTheZoomAndKeepsItsRunningLeq) {
    Load(0, 10, 2340);
    view.zoomActive = true;
    view.zoomStart = 465;  // the start shows rounded down to 5 s
    view.zoomEnd = 2000;
    double leq = 0;
    // Fills log.selectionLeq, which has the same index as the records. The range starts at 470 s,
    // the first record after the zoom's start at 465.
    ASSERT_TRUE(log.LeqOverRange(leq, 470, 2000, log.header.leqCorrection));
    // A copy, because writing the report calculates ranges again and could overwrite the original.
    const std::vector<float> running = log.selectionLeq;
    const std::string text = Write(writer, true, 0, false);
    EXPECT_TRUE(HasLine(text, "M\xE4tstart:                13:59:45"));
    EXPECT_TRUE(HasLine(text, "M\xE4tdatum:                15 Januari 2026"));
    // The quarter computations must not disturb the range's running Leq.
    const std::string row = report::Format("14:20:00   %s%-11.1f", log.records[167].overload ? "*      " : "       ",
                                           double(running[167]));
    EXPECT_TRUE(HasLineStarting(text, row)) << row;
    // Not asked for: the whole log, from its own start.
    EXPECT_TRUE(HasLine(Write(writer, false, 0, false), "M\xE4tstart:                13:52:00"));
}

TEST_F(SpInfoReport, FailsWhenABlockLeqCannotBeComputed) {
    // 600 s is less than one hour block, so the only block is the whole log and its Leq is taken
    // from the stored session Leq.
    Load(2, 10, 600, 95.0);
    for (auto& r : log.records)
        r.sessionLeq = 0;  // the whole-range shortcut has no usable Leq
    std::string out;
    // Called directly because Write() expects success.
    EXPECT_FALSE(writer.WriteTextReport(out, false, 0, false));
}

}  // namespace
