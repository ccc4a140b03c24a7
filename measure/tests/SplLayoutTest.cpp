/*
 * Checks how the SPL window turns readings into text and colour, where it places them, and how its
 * choices are stored. The formatting tests start from one set of inputs below the warnings and
 * change single values, so a changed ink has one cause. The layout tests fix the bytes of the
 * stored record and the rule that an item is shown once, and the geometry tests fix pixel results
 * with their rounding and limits. The settings tests write a full record, damage one value and
 * count how far the reading chain gets; they run in a scoped settings directory and rewrite the
 * record before each new damage.
 */
#include "measure/CRemainingLEQ.h"
#include "measure/SplLayout.h"
#include "measure/SplWindowSettings.h"

#include "base/GRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

using namespace spl;

namespace {

// The common starting point: the levels, Leqs and LCpeak lie below their warnings (90 under 105,
// 95.04 under 99, 120 under 135), there is no overload, and the calculator runs with a defined
// result. The warning tests rely on this. Weighting 0 gives the letter A in the texts and peak
// weighting 2 gives C. The compliance view keeps its defaults, which show as no profile followed.
ItemInputs Inputs() {
    ItemInputs in;
    SplReadings& r = in.readings;
    r.continuousLeq = 95.04;
    r.periodLeq = 96.0;
    r.rollingLeq = 97.0;
    r.maxHold = 104.0;
    r.lmax = 103.0;
    r.lmin = 60.0;
    r.level = 90.0;
    r.lcPeak = 120.0;
    r.lcPeakHold = 130.0;
    r.weighting = 0;
    r.peakWeighting = 2;
    r.fast = true;
    r.periodPeakCount = 3;
    r.peakCountPeriod = 600;
    r.continuousPeakCount = 12;
    in.maxWarning = 105.0;
    in.leqWarning = 99.0;
    in.lcPeakWarning = 135.0;
    in.remaining.running = true;
    in.remaining.remainingDefined = true;
    in.remaining.elapsed = 600;
    in.remaining.remainingLeq = 93.25;
    in.remaining.leqSoFar = 98.0;
    in.remaining.targetLeq = 100.0;
    in.remaining.userPeriod = 3600;
    in.remaining.userPeriodLeq = 94.0;
    in.remaining.totalText = "01h00m00s";
    in.remaining.elapsedText = "10m00s";
    in.remaining.remainingText = "50m00s";
    return in;
}

// Expected output of one item in both forms of FormatItem. The split form carries the colon at the
// end of its label, the combined form at the start of its value, so the two texts cannot be
// exchanged.
struct Case {
    int code;
    const char* splitLabel;
    const char* splitValue;
    Ink splitInk;
    const char* label;
    const char* value;
    Ink ink;
};

}  // namespace

TEST(FormatItem, EveryCodeInBothForms) {
    const Case cases[] = {
        {kContinuousLeq, "Continous Leq:", "95.0LAeq", Ink::Leq, "Continous Leq", ": 95.0LAeq", Ink::Leq},
        {kPeriodLeq, "Period Leq:", "96.0LAeq", Ink::Leq, "Period Leq", ": 96.0LAeq", Ink::Leq},
        {kRollingLeq, "Rolling Leq:", "97.0LAeq", Ink::Leq, "Rolling Leq", ": 97.0LAeq", Ink::Leq},
        {kMaxHold, "LAFmax hold:", "104.0dBA", Ink::Level, "LAFmax hold", ": 104.0dBA", Ink::Level},
        {kLmax, "LAFmax:", "103.0dBA", Ink::Level, "LAFmax", ": 103.0dBA", Ink::Level},
        {kLmin, "LAFmin:", "60.0dBA", Ink::Level, "LAFmin", ": 60.0dBA", Ink::Level},
        {kLevel, "LAF:", "90.0dBA", Ink::Level, "LAF", ": 90.0dBA", Ink::Level},
        {kLcPeak, "LCpeak:", "120.0dBC", Ink::Level, "LCpeak", ": 120.0dBC", Ink::Level},
        {kLcPeakHold, "LCpeak hold:", "130.0dBC", Ink::Level, "LCpeak hold", ": 130.0dBC", Ink::Level},
        {kWhatsLeft, "What's Left:", "93.2LAeq", Ink::Leq, "What's Left", ": 93.2LAeq", Ink::Leq},
        {kCurrentLeq, "Current Leq:", "98.0LAeq", Ink::Leq, "Current Leq", ": 98.0LAeq", Ink::Leq},
        {kUserPeriodLeq, "1hour Period Leq:", "94.0LAeq", Ink::Leq, "1hour Period Leq", ": 94.0LAeq", Ink::Leq},
        {kPeriodPeakCount, "10min Peak Count:", "3", Ink::Level, "10min Peak Count", ": 3", Ink::Level},
        {kContPeakCount, "Cont. Peak Count:", "12", Ink::Level, "Cont. Peak Count", ": 12", Ink::Level},
    };
    // The values also show the rounding to one decimal: 95.04 becomes 95.0, and 93.25, which a
    // double holds exactly, becomes 93.2. The periods of 3600 s and 600 s supply the \"1hour\" and
    // \"10min\" of the labels.
    const ItemInputs in = Inputs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ItemText t;
        ASSERT_TRUE(FormatItem(true, c.code, in, t));
        EXPECT_EQ(t.label, c.splitLabel);
        EXPECT_EQ(t.value, c.splitValue);
        EXPECT_EQ(t.ink, c.splitInk);
        ASSERT_TRUE(FormatItem(false, c.code, in, t));
        EXPECT_EQ(t.label, c.label);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.ink, c.ink);
    }
}

TEST(FormatItem, RemainingItemsOnlyCombinedAndUnknownCodes) {
    const ItemInputs in = Inputs();
    // These four items have no split form. The empty strings in the split columns only fill the
    // struct; the loop checks the refusal directly.
    const Case cases[] = {
        {kTargetLeq, "", "", Ink::Level, "Target Leq", ": 100.0LAeq", Ink::Leq},
        {kElapsedTime, "", "", Ink::Level, "Elapsed Time", ": 10m00s", Ink::Level},
        {kRemainingTime, "", "", Ink::Level, "Remaining Time", ": 50m00s", Ink::Level},
        {kPerformanceTime, "", "", Ink::Level, "Performance Time", ": 01h00m00s", Ink::Level},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ItemText t;
        // The leftover text proves that a refused item clears its output, so a caller that reuses
        // one ItemText does not show the previous item again.
        t.label = "stale";
        EXPECT_FALSE(FormatItem(true, c.code, in, t));
        EXPECT_TRUE(t.label.empty() && t.value.empty());
        ASSERT_TRUE(FormatItem(false, c.code, in, t));
        EXPECT_EQ(t.label, c.label);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.ink, c.ink);
    }
    // The last known code is 19, so 20 is the first one past the end; a negative code other than
    // kNone must be refused as well.
    for (int code : {int(kNone), 20, 100, -7}) {
        ItemText t;
        EXPECT_FALSE(FormatItem(true, code, in, t)) << code;
        EXPECT_FALSE(FormatItem(false, code, in, t)) << code;
        EXPECT_TRUE(t.label.empty() && t.value.empty());
    }
}

TEST(FormatItem, WarningColours) {
    ItemInputs in = Inputs();
    ItemText t;
    // LCpeak exactly at its warning is no warning; strictly above is.
    in.readings.lcPeak = 135.0;
    FormatItem(true, kLcPeak, in, t);
    EXPECT_EQ(t.ink, Ink::Level);
    in.readings.lcPeak = 135.05;
    FormatItem(true, kLcPeak, in, t);
    EXPECT_EQ(t.ink, Ink::LevelWarning);
    // LXF exactly at the maximum warning is a warning, and so are the peak counts then.
    in.readings.level = 105.0;
    FormatItem(true, kLevel, in, t);
    EXPECT_EQ(t.ink, Ink::LevelWarning);
    // The count itself, 12, has no limit of its own. It turns to the warning ink because the level
    // of 105.0 set above is at the maximum warning.
    FormatItem(false, kContPeakCount, in, t);
    EXPECT_EQ(t.ink, Ink::LevelWarning);
    // Leq at its warning.
    in.readings.continuousLeq = 99.0;
    // Unlike LCpeak, the Leq warning includes the limit itself: 99.0 against 99.0 already warns.
    FormatItem(false, kContinuousLeq, in, t);
    EXPECT_EQ(t.ink, Ink::LeqWarning);
    // Overload colours everything, the remaining-Leq items too.
    in = Inputs();
    in.readings.overload = true;
    // Overload keeps the two ink families apart: Leq items get LeqWarning here, levels, counts and
    // times get LevelWarning in the next loop. Times are included although they have no warning
    // level.
    for (int code : {kContinuousLeq, kWhatsLeft, kTargetLeq, kUserPeriodLeq})
        EXPECT_TRUE(FormatItem(false, code, in, t) && t.ink == Ink::LeqWarning) << code;
    for (int code : {kLevel, kLcPeakHold, kPeriodPeakCount, kElapsedTime, kPerformanceTime})
        EXPECT_TRUE(FormatItem(false, code, in, t) && t.ink == Ink::LevelWarning) << code;
    // Without overload, What's Left and the target ignore the Leq warning.
    in = Inputs();
    // 120 dB is far above the Leq warning of 99, so a comparison with that limit would show at
    // once in the ink.
    in.remaining.remainingLeq = 120.0;
    in.remaining.targetLeq = 120.0;
    EXPECT_TRUE(FormatItem(true, kWhatsLeft, in, t) && t.ink == Ink::Leq);
    EXPECT_TRUE(FormatItem(false, kTargetLeq, in, t) && t.ink == Ink::Leq);
}

TEST(FormatItem, UndefinedWhatsLeftAndIdleCalculator) {
    ItemInputs in = Inputs();
    in.readings.weighting = 6;
    ItemText t;
    // What's Left has a value only while the calculator runs, its result is defined and at least
    // one record has been counted. The last three rows each break just one of these conditions, so
    // dropping one check fails its row.
    const struct {
        bool running, defined;
        std::uint32_t elapsed;
    } waits[] = {
        {false, true, 0},    // waiting for the threshold
        {false, true, 600},  // finished
        {true, false, 600},  // the target used up
        {true, true, 0},     // started, no record counted yet
    };
    for (const auto& w : waits) {
        in.remaining.running = w.running;
        in.remaining.remainingDefined = w.defined;
        in.remaining.elapsed = w.elapsed;
        // Overload colours the other items, but it must not turn a missing value into a warning:
        // grey comes first.
        for (bool overload : {false, true}) {
            in.readings.overload = overload;
            ASSERT_TRUE(FormatItem(true, kWhatsLeft, in, t));
            EXPECT_EQ(t.value, "---.- LZeq");
            EXPECT_EQ(t.ink, Ink::Grey);
            ASSERT_TRUE(FormatItem(false, kWhatsLeft, in, t));
            EXPECT_EQ(t.value, ": ---.- LZeq");
            EXPECT_EQ(t.ink, Ink::Grey) << "grey in the combined form too";
        }
    }
    // The loop ended with overload on, which would hide the grey tested next. Current Leq is
    // greyed by a stopped calculator in the split form only.
    in.readings.overload = false;
    in.remaining.running = false;
    FormatItem(true, kCurrentLeq, in, t);
    EXPECT_EQ(t.ink, Ink::Grey);
    FormatItem(false, kCurrentLeq, in, t);
    EXPECT_EQ(t.ink, Ink::Leq);  // never greyed in the combined form
}

// The label takes its unit from the size of the period: hours from 3600 s, minutes from 60 s,
// seconds below that. The weighting and time letters are put together in the same way, so
// \"LAUSmax\" is L, then AU for weighting 5, then S because fast is off, then max.
TEST(FormatItem, PeriodLabelsAndSlowAuLetters) {
    EXPECT_EQ(PeriodLabel(3600, "Period Leq"), "1hour Period Leq");
    EXPECT_EQ(PeriodLabel(7200, "Period Leq"), "2hour Period Leq");
    EXPECT_EQ(PeriodLabel(600, "Period Leq"), "10min Period Leq");
    EXPECT_EQ(PeriodLabel(60, "Peak Count"), "1min Peak Count");
    EXPECT_EQ(PeriodLabel(30, "Period Leq"), "30sec Period Leq");
    ItemInputs in = Inputs();
    in.readings.weighting = 5;
    in.readings.fast = false;
    ItemText t;
    FormatItem(true, kMaxHold, in, t);
    EXPECT_EQ(t.label, "LAUSmax hold:");
    EXPECT_EQ(t.value, "104.0dBAU");
    in.remaining.userPeriod = 30;
    FormatItem(true, kUserPeriodLeq, in, t);
    EXPECT_EQ(t.label, "30sec Period Leq:");
}

// Both compliance items take their ink from the headroom, the distance to what is allowed now, and
// not from the allowance itself. Negative headroom warns, less than the alarm's headroom cautions,
// and the exact 3.0 dB still counts as plenty. Without a valid view both stay grey.
TEST(FormatItem, MayPlayAndWindowLeftColouredByHeadroom) {
    struct HeadroomCase {
        ComplianceView view;
        const char* mayPlay;
        const char* windowLeft;
        Ink ink;  // of both, split form
    };
    // The 452 s left are 7 x 60 + 32, hence \"07m32s\" in the table.
    auto view = [](double allowance, double headroom, bool left) {
        ComplianceView v;
        v.valid = true;
        v.allowance = allowance;
        v.headroom = headroom;
        v.alarmHeadroom = 3.0;
        v.hasWindowLeft = left;
        v.windowLeft = 452;
        return v;
    };
    // The headroom of 0 alone would give only Caution, being below 3. The flag has to override it,
    // both in the ink and in the text \"none\".
    ComplianceView nothing = view(0, 0, true);
    nothing.nothing = true;
    ComplianceView cWeighted = view(104.0, 5.0, true);
    cWeighted.letters = "C";
    const HeadroomCase cases[] = {
        {ComplianceView{}, "---.-dBA", "---", Ink::Grey},           // no profile followed
        {view(101.31, 8.0, true), "101.3dBA", "07m32s", Ink::Leq},   // plenty
        {view(97.0, 2.9, true), "97.0dBA", "07m32s", Ink::Caution},  // below the alarm's 3 dB
        {view(97.0, 3.0, true), "97.0dBA", "07m32s", Ink::Leq},
        {view(92.0, -0.5, true), "92.0dBA", "07m32s", Ink::LevelWarning},  // louder than allowed now
        {nothing, "none", "07m32s", Ink::LevelWarning},
        {view(101.0, 8.0, false), "101.0dBA", "---", Ink::Leq},  // the event window: no end
        {cWeighted, "104.0dBC", "07m32s", Ink::Leq},
    };
    ItemInputs in = Inputs();
    for (const HeadroomCase& c : cases) {
        SCOPED_TRACE(c.mayPlay);
        in.compliance = c.view;
        ItemText t;
        // May Play is checked in the split form and Window Left in the combined one, so one pass
        // covers a form of each.
        ASSERT_TRUE(FormatItem(true, kMayPlay, in, t));
        EXPECT_EQ(t.label, "May Play:");
        EXPECT_EQ(t.value, c.mayPlay);
        EXPECT_EQ(t.ink, c.ink);
        ASSERT_TRUE(FormatItem(false, kWindowLeft, in, t));
        EXPECT_EQ(t.label, "Window Left");
        EXPECT_EQ(t.value, std::string(": ") + c.windowLeft);
        // A window without an end has a dash for its time while May Play keeps the ink of its
        // headroom, so the row's ink does not hold for the dash and is not compared.
        if (std::string(c.windowLeft) != "---") {
            EXPECT_EQ(t.ink, c.ink);
        }
    }
    // Both are offered last in the layout dialog's lists; a record choosing
    // them keeps its 56 bytes.
    const std::size_t n = std::size(kItemList);
    // The order of the list is fixed here from its end; an item appended after these two makes the
    // test fail.
    EXPECT_EQ(kItemList[n - 2].code, kMayPlay);
    EXPECT_EQ(kItemList[n - 1].code, kWindowLeft);
    EXPECT_STREQ(kItemList[n - 2].text, " May Play");
    EXPECT_STREQ(kItemList[n - 1].text, " Window Left");
    Layout l;
    ChooseItem(l, 0, kMayPlay);
    ChooseItem(l, 8, kWindowLeft);
    std::uint8_t bytes[Layout::kSize];
    l.Serialize(bytes);
    // Each slot takes four bytes with the lowest first, so slot 8 begins at byte 32. The codes 18
    // and 19 are stored values: renumbering them would change what existing records mean.
    EXPECT_EQ(bytes[0], 18);
    EXPECT_EQ(bytes[32], 19);
    Layout back;
    ASSERT_TRUE(back.Deserialize(bytes, sizeof bytes));
    EXPECT_EQ(back, l);
    EXPECT_EQ(InkColour(SchemeColours(2), Ink::Caution), kCaution);
}

TEST(SplLayout, RecordBytesAndDefaults) {
    Layout layout;
    std::uint8_t bytes[Layout::kSize];
    layout.Serialize(bytes);
    // Nine slots of four bytes come first; the two runs of 0xFF are slots holding -1. The flags
    // and numbers after them start at byte 36. Only 45 bytes are written out, the language fills
    // the rest with zeros, and the comparison covers them too.
    const std::uint8_t expected[Layout::kSize] = {
        4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 6, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    Layout back;
    // Makes the target differ from the defaults first; otherwise a Deserialize that did nothing
    // would pass the comparison.
    back.item[0] = kNone;
    ASSERT_TRUE(back.Deserialize(bytes, sizeof bytes));
    EXPECT_EQ(back, layout);
    // One byte short is refused.
    EXPECT_FALSE(back.Deserialize(bytes, 55));
}

TEST(SplLayout, AnItemIsShownOnce) {
    Layout l;
    // LXF (6) is on line 2; choosing it for line 3 clears line 2.
    ASSERT_EQ(l.Line(1), kLevel);
    // The index counts the two upper boxes before the lines, so slot 4 is Line(2) and the default
    // LXF sits in slot 3.
    ChooseItem(l, 4, kLevel);
    EXPECT_EQ(l.Line(2), kLevel);
    EXPECT_EQ(l.Line(1), kNone);
    // The upper boxes take part too; <None> may repeat.
    ChooseItem(l, 0, kContinuousLeq);
    EXPECT_EQ(l.UpperLeft(), kContinuousLeq);
    EXPECT_EQ(l.UpperRight(), kNone);
    ChooseItem(l, 8, kNone);
    EXPECT_EQ(l.Line(5), kNone);
    EXPECT_EQ(l.Line(1), kNone);
}

TEST(SplGeometry, FontsBoxesAndRulerTop) {
    // The width is divided by 11, or by 12 with the flag set, and the result is rounded to whole
    // points and back to pixels. A lower limit holds for tiny windows: 20/11 would be about 2
    // pixels, but 4 come out.
    EXPECT_EQ(LargeFontHeight(1100, false, 96), 100);
    EXPECT_EQ(LargeFontHeight(1200, true, 96), 100);
    // 800/11 = 72.7 → 73 px = 54.75 pt → 55 pt → 73.3 → 73.
    EXPECT_EQ(LargeFontHeight(800, false, 96), 73);
    EXPECT_EQ(LargeFontHeight(20, false, 96), 4);
    // At 120 dpi a point is 1.67 px: 100 px → 60 pt → 100 px; 73 px → 43.8 → 44 pt → 73.3 px.
    EXPECT_EQ(LargeFontHeight(1100, false, 120), 100);
    EXPECT_EQ(LargeFontHeight(803, false, 120), 73);

    // A margin of 4 pixels runs round the boxes and between them: the upper boxes end at 130 and
    // the lower one starts at 134, and the split at 398 lies in the middle of the gap from 396 to
    // 400.
    const Boxes b = ComputeBoxes(Rect{0, 0, 800, 450}, 84, 28);
    EXPECT_EQ(b.m, 398);
    EXPECT_EQ(b.yh, 4 + 28 + 14 + 84);
    EXPECT_EQ(b.upperLeft, (Rect{4, 4, 396, 130}));
    EXPECT_EQ(b.upperRight, (Rect{400, 4, 796, 130}));
    EXPECT_EQ(b.lower, (Rect{4, 134, 796, 446}));

    // The main values' font: Arial-like proportions ("888.8" 2.42 em of ink, digits 0.7 em).
    // Full HD's 952-pixel box: limited by the width, the digits a quarter of 1080 lines.
    EXPECT_EQ(MainValueFont(952, 1080, 2.42, 0.7, 175), 392);
    EXPECT_GE(0.7 * MainValueFont(952, 1080, 2.42, 0.7, 175), 1080 / 4.0);
    // A wide, low window: at most three tenths of the height; never below the large font.
    EXPECT_EQ(MainValueFont(1270, 600, 2.42, 0.7, 100), 257);
    EXPECT_EQ(MainValueFont(1270, 200, 2.42, 0.7, 100), 100);
    // An ink width of zero cannot be divided by, so the large font's height is the answer.
    EXPECT_EQ(MainValueFont(952, 1080, 0, 0.7, 175), 175);

    // The top is a multiple of ten above the level, not at it: 0 gives 10. 109 still fits under
    // 110, but 109.5 already moves on to 120, and very low levels stop at -100.
    EXPECT_EQ(RulerMeterTop(104.0), 110.0);
    EXPECT_EQ(RulerMeterTop(109.0), 110.0);
    EXPECT_EQ(RulerMeterTop(109.5), 110.0 + 10.0);
    EXPECT_EQ(RulerMeterTop(0.0), 10.0);
    EXPECT_EQ(RulerMeterTop(-200.0), -100.0);
    // Halves round away from zero on both sides.
    EXPECT_EQ(Nearest(2.5), 3);
    EXPECT_EQ(Nearest(-2.5), -3);
}

// ---- settings ------------------------------------------------------------------------

namespace {

// ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but runs
// on.
void WriteAll(const SplWindowSettings& s) { ASSERT_TRUE(SaveSplWindowSettings(s)); }

// Values within the accepted ranges that differ from the defaults, so a loaded one can be told
// from one never read. The exception is remainingAutoStart, which equals its default. The negative
// left edge checks that the sign survives storage.
SplWindowSettings Changed() {
    SplWindowSettings s;
    s.colourChoice = 2;
    s.layout.item[0] = kWhatsLeft;
    s.alwaysOnTop = true;
    s.showRemaining = false;
    s.showControls = true;
    s.remainingTime = 7200;
    s.remainingMax = 102.5;
    s.remainingRestart = true;
    s.remainingThreshold = 85.0;
    s.remainingAutoStart = false;
    s.windowRect[0] = -10;
    s.windowRect[1] = 20;
    s.windowRect[2] = 830;
    s.windowRect[3] = 500;
    s.maximized = true;
    return s;
}

// Writes one stored value over what WriteAll left.
template <typename Write>
void Overwrite(Write write) {
    GRegistry reg;
    ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::SplWindow, true));
    ASSERT_TRUE(write(reg));
}

}  // namespace

TEST(SplWindowSettings, RoundTripAndReadOrderStopsAtTheFirstUnreadable) {
    testsupport::ScopedSettingsDir dir;
    SplWindowSettings none;
    EXPECT_EQ(LoadSplWindowSettings(none), 0);
    EXPECT_FALSE(none.remainingRead);

    WriteAll(Changed());
    SplWindowSettings all;
    EXPECT_EQ(LoadSplWindowSettings(all), 12);
    EXPECT_EQ(all.colourChoice, 2u);
    EXPECT_EQ(all.layout.item[0], kWhatsLeft);
    EXPECT_TRUE(all.alwaysOnTop && !all.showRemaining && all.showControls && all.remainingRead);
    EXPECT_EQ(all.remainingTime, 7200u);
    EXPECT_DOUBLE_EQ(all.remainingMax, 102.5);
    EXPECT_TRUE(all.remainingRestart);
    EXPECT_EQ(all.windowRect[0], -10);
    EXPECT_EQ(all.windowRect[3], 500);
    EXPECT_TRUE(all.maximized);

    // "Show Custom" is read before the calculator's values although it is written after them:
    // when it is unreadable, the five stay unread and the calculator keeps its defaults.
    // (Present but unreadable as a truth value.)
    Overwrite([](GRegistry& reg) { return reg.WriteText(SplWindowValue::ShowCustom, "x"); });
    SplWindowSettings cut;
    // Four values come before \"Show Custom\". showRemaining is among them and is false as stored,
    // while what follows the break, down to the window's place, keeps its defaults.
    EXPECT_EQ(LoadSplWindowSettings(cut), 4);
    EXPECT_FALSE(cut.showRemaining);
    EXPECT_FALSE(cut.showControls);
    EXPECT_FALSE(cut.remainingRead);
    EXPECT_EQ(cut.remainingTime, 3600u);
    EXPECT_EQ(cut.windowRect[2], 0);
    EXPECT_FALSE(cut.maximized);

    // An out-of-range value stops the chain as well: half of the five are never applied.
    WriteAll(Changed());
    Overwrite([](GRegistry& reg) { return reg.WriteDouble(SplWindowValue::RemainingThreshold, 250.0); });
    SplWindowSettings partial;
    // Five values precede the calculator's and three of its own were read before the threshold: 5
    // + 3 = 8. The stored 7200 s was therefore read, yet remainingTime stays 3600, because the
    // five are taken over together or not at all.
    EXPECT_EQ(LoadSplWindowSettings(partial), 8);
    EXPECT_FALSE(partial.remainingRead);
    EXPECT_EQ(partial.remainingTime, 3600u);
    EXPECT_TRUE(partial.showControls);

    // A colour choice outside the three stops at once.
    WriteAll(Changed());
    Overwrite([](GRegistry& reg) { return reg.WriteInt(SplWindowValue::ColourChoice, 3); });
    SplWindowSettings bad;
    // The colour is first in the chain and 2 is its highest value, so nothing is taken and the
    // default 0 stays.
    EXPECT_EQ(LoadSplWindowSettings(bad), 0);
    EXPECT_EQ(bad.colourChoice, 0u);
}

TEST(SplWindowSettings, TheFiveConfigureTheCalculator) {
    SplWindowSettings s = Changed();
    CRemainingLEQ calc;
    // remainingRead is still false in this record, and the five are applied all the same:
    // ConfigureRemaining does not look at the flag, so its caller has to.
    s.ConfigureRemaining(calc);
    EXPECT_EQ(calc.PerformanceTime(), 7200u);
    EXPECT_DOUBLE_EQ(calc.TargetLeq(), 102.5);
    EXPECT_TRUE(calc.RestartWhenFinished());
    SplWindowSettings back;
    back.TakeRemaining(calc);
    EXPECT_EQ(back.remainingTime, 7200u);
    EXPECT_DOUBLE_EQ(back.remainingThreshold, 85.0);
}

// Durations and words have no unit and stay whole as the number, even though they contain letters.
// The dashes of a missing value split like digits, and the space before their unit is dropped.
TEST(SplGeometry, AValueSplitsIntoItsNumberAndUnit) {
    const struct {
        const char* value;
        const char* number;
        const char* unit;
    } cases[] = {
        {"101.7dBA", "101.7", "dBA"},   {"96.4LAeq", "96.4", "LAeq"}, {"---.- LAeq", "---.-", "LAeq"},
        {"-3.5dBC", "-3.5", "dBC"},     {"5", "5", ""},               {"01h00m00s", "01h00m00s", ""},
        {"none", "none", ""},           {"---", "---", ""},           {"---.-dBA", "---.-", "dBA"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both strings start filled, which shows that each is overwritten even when the value or
        // its unit is empty.
        std::string number = "x", unit = "x";
        SplitValue(c.value, number, unit);
        EXPECT_EQ(number, c.number) << c.value;
        EXPECT_EQ(unit, c.unit) << c.value;
    }
}
