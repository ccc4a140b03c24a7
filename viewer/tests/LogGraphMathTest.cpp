#include "viewer/LogGraphMath.h"
#include "viewer/LogInfoModel.h"
#include "viewer/tests/ViewerLogs.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstddef>

using namespace viewer;

namespace {

TEST(LevelSpan, TopAndBottomInTensOfDecibels) {
    struct Case {
        double max, min, peak;
        bool showPeak;
        double top, bottom;
    };
    for (const Case& c : {Case{88, 43, 100, false, 90, 40}, Case{88.1, 43, 100, false, 100, 40},
                          Case{88, 48, 100, false, 90, 40},  // 48 - 2 = 46: one more step down
                          Case{88, 52, 100, false, 90, 50}, Case{88, 43, 121, true, 130, 40},
                          Case{88, 43, 80, true, 90, 40},    // a peak below the maxima does not count
                          Case{-5, -20, 0, false, 0, -30}, Case{0, 200, 0, false, 10, 0}}) {
        const LevelSpan s = ComputeLevelSpan(c.max, c.min, c.peak, c.showPeak);
        EXPECT_DOUBLE_EQ(s.top, c.top) << c.max << " " << c.min;
        EXPECT_DOUBLE_EQ(s.bottom, c.bottom) << c.max << " " << c.min;
    }
}

TEST(LevelSpan, DamagedLevelsGiveAFiniteSpan) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        double max, min, peak;
    };
    for (const Case& c : {Case{inf, 43, 100}, Case{88, -inf, 100}, Case{nan, nan, nan}, Case{3e38, -3e38, 3e38},
                          Case{-inf, inf, inf}}) {
        const LevelSpan s = ComputeLevelSpan(c.max, c.min, c.peak, true);
        ASSERT_TRUE(std::isfinite(s.top) && std::isfinite(s.bottom)) << c.max << " " << c.min;
        EXPECT_GT(s.top, s.bottom);
        EXPECT_LE(s.top, kLevelBound + 10);
        // Any level maps to a row, however damaged.
        const GraphScale g({0, 0, 800, 400}, {0, 100}, s);
        for (double v : {c.max, c.min, c.peak, 0.0})
            EXPECT_LE(std::abs(g.Y(v)), kFarPixel + 400) << v;
    }
    // The rounding itself: half away from zero, damaged values far away.
    struct Round {
        double v;
        int expected;
    };
    for (const Round& r : {Round{2.5, 3}, Round{-2.5, -3}, Round{0.49, 0}, Round{inf, kFarPixel},
                           Round{-inf, -kFarPixel}, Round{nan, -kFarPixel}, Round{1e300, kFarPixel},
                           Round{-1e300, -kFarPixel}})
        EXPECT_EQ(RoundToInt(r.v), r.expected) << r.v;
}

TEST(TimeSpan, WholeLogVisibleTimeAndSelection) {
    ViewInput in;
    in.recordCount = 120;
    in.lastElapsed = 1200;
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).start, 0);
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).end, 1200);
    in.visibleTime = 900;  // not recording: the whole log
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).start, 0);
    in.recording = true;  // a 20-minute log shows 5 to 20 minutes, with the arrow
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).start, 300);
    EXPECT_TRUE(ShowsLeftArrow(in, ComputeTimeSpan(in)));
    in.lastElapsed = 600;  // 10 minutes: all of it, no arrow
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).start, 0);
    EXPECT_FALSE(ShowsLeftArrow(in, ComputeTimeSpan(in)));
    in.selectionActive = true;
    in.selectionStart = 100;
    in.selectionEnd = 400;
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).start, 100);
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(in).end, 400);
    EXPECT_FALSE(ShowsLeftArrow(in, ComputeTimeSpan(in)));
    ViewInput one;
    one.recordCount = 1;
    one.lastElapsed = 10;
    EXPECT_DOUBLE_EQ(ComputeTimeSpan(one).end, 10);
}

TEST(GraphScale, RoundsHalfAwayFromZero) {
    const GraphScale s({100, 50, 1100, 550}, {0, 1000}, {90, 40});  // 1 px per s, 10 px per dB
    EXPECT_EQ(s.X(0), 100);
    EXPECT_EQ(s.X(0.5), 101);
    EXPECT_EQ(s.X(-0.5), 99);
    EXPECT_EQ(s.Y(40), 550);
    EXPECT_EQ(s.Y(90), 50);
    EXPECT_EQ(s.Y(65.25), 297);  // 252.5 rounds away from zero
    EXPECT_EQ(s.TimeAt(350), 250);
    EXPECT_EQ(s.TimeAt(2000), 1000);  // clamped to the plot
    EXPECT_GT(s.Y(std::nan("")), 550);
}

TEST(TickStep, FirstStepLongerThanThreeTextHeights) {
    struct Case {
        double pixelsPerSecond;
        double step;
        bool everyOther, withDate;
    };
    // Text height 15: a step must exceed 45 px, half a step 30 px to be halved.
    for (const Case& c : {Case{10, 5, false, false},     // 50 px; half 25 px
                          Case{13, 5, false, false},     // 65 px; half 32.5 px, but 2.5 s is no round time
                          Case{1, 60, false, false},     // 60 px; half 30 px is not longer than 30
                          Case{0.9, 60, false, false},   // 54 px
                          Case{0.02, 1800, true, false}, // 3600: 72 px, halved (36 px)
                          Case{1e-3, 43200, true, true}, // a fortnight in 1240 px
                          Case{1e-9, 604800, false, true}}) {
        const TickPlan p = ChooseTickStep(c.pixelsPerSecond, 15);
        EXPECT_DOUBLE_EQ(p.step, c.step) << c.pixelsPerSecond;
        EXPECT_EQ(p.labelEveryOther, c.everyOther) << c.pixelsPerSecond;
        EXPECT_EQ(p.withDate, c.withDate) << c.pixelsPerSecond;
    }
    CLeqData log;
    log.header.startTime = vtest::kStart;  // 20:00:00 in Stockholm
    EXPECT_EQ(TickLabel(log, 63, TickPlan{60, false, false}), "20:01:00");
    EXPECT_EQ(TickLabel(log, 7200, TickPlan{7200, false, true}), "Thu 22:00");
    EXPECT_EQ(TickLabel(log, 86400, TickPlan{43200, true, true}), "Jan 16");
}

TEST(TickStep, TicksOnRoundClockTimesWithTheDayOverMidnight) {
    auto times = [](const std::vector<Tick>& ticks) {
        std::vector<double> out;
        for (const Tick& t : ticks)
            out.push_back(t.t);
        return out;
    };
    // A log from 19:06:40: ten-minute ticks from 19:10:00.
    const std::uint32_t start = vtest::kStart - 3600 + 400;
    std::vector<Tick> ticks = TimeTicks(start, {0, 3600}, TickPlan{600, false, false});
    EXPECT_EQ(times(ticks), (std::vector<double>{200, 800, 1400, 2000, 2600, 3200}));
    EXPECT_FALSE(ticks[0].withDay);
    // Every other one labelled: those on the whole ten minutes.
    ticks = TimeTicks(start, {100, 1000}, TickPlan{300, true, false});
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0], (Tick{200, true, false}));
    EXPECT_EQ(ticks[1], (Tick{500, false, false}));
    // Over midnight the first label and the first of the new day carry the day.
    const std::uint32_t late = vtest::kStart + 3 * 3600 + 40 * 60;  // 23:40:00
    ticks = TimeTicks(late, {0, 3600}, TickPlan{600, false, false});
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_TRUE(ticks[0].withDay);
    EXPECT_FALSE(ticks[1].withDay);
    EXPECT_TRUE(ticks[2].withDay);  // 00:00
    EXPECT_FALSE(ticks[3].withDay);
    CLeqData log;
    log.header.startTime = late;
    EXPECT_EQ(TickLabel(log, 1200, TickPlan{600, false, false}, true), "Jan 16 00:00:00");
    // Weeks start on Monday at midnight: Thursday 20:00 to Monday Jan 19 00:00 is 3 days 4 hours.
    EXPECT_EQ(times(TimeTicks(vtest::kStart, {0, 14 * 86400}, TickPlan{604800, false, true})),
              (std::vector<double>{273600, 273600 + 604800}));
    EXPECT_TRUE(CrossesMidnight(late, late + 1200));
    EXPECT_FALSE(CrossesMidnight(late, late + 1100));
}

TEST(Decimation, ColumnsKeepTheirEndsAndExtremes) {
    const GraphScale s({0, 0, 10, 100}, {0, 10}, {100, 0});  // 1 px per s and per dB
    std::vector<LogRecord> recs;
    const std::uint32_t t[] = {0, 0, 0, 0, 1, 2, 2};
    const float v[] = {50, 80, 20, 40, 60, 10, 30};
    for (int i = 0; i < 7; ++i) {
        LogRecord r;
        r.elapsed = t[i];
        r.levelMax = v[i];
        r.sessionLeq = 100 - v[i];
        recs.push_back(r);
    }
    const auto* base = reinterpret_cast<const unsigned char*>(recs.data());
    const StridedFloats series[] = {{base + offsetof(LogRecord, levelMax), sizeof(LogRecord)},
                                    {base + offsetof(LogRecord, sessionLeq), sizeof(LogRecord)}};
    std::vector<ColumnSpan> out[2];
    DecimateRecords(recs, 0, recs.size(), series, 2, s, out);
    ASSERT_EQ(out[0].size(), 3u);
    EXPECT_EQ(out[0][0], (ColumnSpan{0, 50, 60, 20, 80}));
    EXPECT_EQ(out[0][1], (ColumnSpan{1, 40, 40, 40, 40}));
    EXPECT_EQ(out[0][2], (ColumnSpan{2, 90, 70, 70, 90}));
    EXPECT_EQ(out[1][0], (ColumnSpan{0, 50, 40, 20, 80}));
    DecimateRecords(recs, 4, 6, series, 1, s, out);  // a part
    ASSERT_EQ(out[0].size(), 2u);
    EXPECT_EQ(out[0][1], (ColumnSpan{2, 90, 90, 90, 90}));
}

TEST(Gaps, RecordsFurtherApartThanTwoDurations) {
    std::vector<LogRecord> recs;
    for (std::uint32_t t : {10u, 20u, 30u, 80u, 90u, 100u, 400u})
        recs.push_back(LogRecord{t, 0, 0, 0, 0, 0, 0, 10});
    const std::vector<LogGap> gaps = FindGaps(recs);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0], (LogGap{30, 40}));   // 30 to 70, where the record ending at 80 starts
    EXPECT_EQ(gaps[1], (LogGap{100, 290}));
    EXPECT_NEAR(CoveredShare(recs, gaps), 1.0 - 330.0 / 400.0, 1e-12);
    recs[3].elapsed = 50;  // 20 s apart with 10-s records: exactly twice, no gap
    EXPECT_EQ(FindGaps(recs, 0, 4).size(), 0u);
    EXPECT_DOUBLE_EQ(CoveredShare({}, {}), 1.0);
}

TEST(Selection, RoundsDownToFiveSecondsWithinTheLog) {
    struct Case {
        double t1, t2;
        std::uint32_t start, end;
    };
    // Log of 10-s records ending at 1200 s.
    for (const Case& c : {Case{123.9, 456.2, 120, 455}, Case{456.2, 123.9, 120, 455},
                          Case{1190, 1199, 1180, 1195},  // ends within the last 20 s: starts 20 s before the end
                          Case{500, 502, 500, 510},      // at least one record interval
                          Case{-50, 5000, 0, 1200}}) {
        const Selection s = SelectionFromTimes(c.t1, c.t2, 1200, 10);
        EXPECT_TRUE(s.active);
        EXPECT_EQ(s.start, c.start) << c.t1;
        EXPECT_EQ(s.end, c.end) << c.t1;
    }
}

TEST(Selection, DragOutcomes) {
    CLeqData log;
    for (std::uint32_t i = 1; i <= 120; ++i)
        log.records.push_back(LogRecord{10 * i, 0, 0, 0, 0, 0, 0, 10});
    const PlotRect plot{100, 50, 1300, 650};
    const GraphScale s(plot, {0, 1200}, {90, 40});  // 1 px per s
    Selection out{true, 5, 50};
    EXPECT_EQ(FinishDrag({400, 100}, {700, 300}, s, log, out), DragOutcome::Selected);
    EXPECT_EQ(out.start, 300u);
    EXPECT_EQ(out.end, 600u);
    EXPECT_EQ(FinishDrag({400, 100}, {400, 300}, s, log, out), DragOutcome::Unchanged);
    EXPECT_TRUE(out.active);
    EXPECT_EQ(FinishDrag({400, 100}, {700, 60}, s, log, out), DragOutcome::Cleared);  // above the anchor
    EXPECT_FALSE(out.active);
    out.active = true;
    EXPECT_EQ(FinishDrag({700, 100}, {300, 300}, s, log, out), DragOutcome::Cleared);  // right to left
    EXPECT_FALSE(out.active);

    EXPECT_TRUE(MayStartDrag({93, 45}, plot, 2));
    EXPECT_FALSE(MayStartDrag({91, 200}, plot, 2));
    EXPECT_FALSE(MayStartDrag({500, 41}, plot, 2));
    EXPECT_FALSE(MayStartDrag({500, 300}, plot, 1));
    EXPECT_EQ(DragAnchor({93, 45}, plot), (Point{100, 50}));
    EXPECT_EQ(ClampToPlot({2000, 900}, plot), (Point{1300, 650}));
}

TEST(Readout, ValuesOfTheFirstRecordReachingTheCursor) {
    CLeqData log;
    log.header.startTime = vtest::kStart;
    for (std::uint32_t i = 1; i <= 10; ++i) {
        LogRecord r{10 * i, 0, 80.0f + float(i), 0, 70.0f + float(i), 60.0f + float(i), 0, 10};
        log.records.push_back(r);
    }
    const GraphScale s({0, 0, 100, 100}, {0, 100}, {90, 40});
    CursorReadout r = ReadoutAt(33, s, log);
    EXPECT_EQ(r.time, "t: 20:00:30");
    EXPECT_EQ(r.leq, "Leq: 74.0");  // the record ending at 40 s
    EXPECT_EQ(r.third, "Lmax: 84.0");
    log.info.guideline = leq::kGuidelineBritish;
    EXPECT_EQ(ReadoutAt(33, s, log).third, "pLeq: 64.0");
    const GraphScale beyond({0, 0, 100, 100}, {0, 200}, {90, 40});
    r = ReadoutAt(90, beyond, log);  // 180 s: no record reaches it
    EXPECT_TRUE(r.leq.empty());
    EXPECT_TRUE(r.third.empty());
    // On a log over midnight the time carries the date.
    log.records.back().elapsed = 5 * 3600;
    EXPECT_EQ(ReadoutAt(33, s, log).time, "t: Jan 15 2026  20:00:30");
}

TEST(Zoom, HandOverOnAFiveSecondClock) {
    CLeqData log;
    log.header.startTime = 1000003;
    log.records.push_back(LogRecord{10, 0, 0, 0, 0, 0, 0, 10});
    log.records.push_back(LogRecord{3600, 0, 0, 0, 0, 0, 0, 10});
    EXPECT_EQ(ZoomBase(log), 1000000u);
    Selection s = SelectionFromZoom(log, 1000600, 1001800);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.start, 600u);
    EXPECT_EQ(s.end, 1800u);
    EXPECT_FALSE(SelectionFromZoom(log, 1000000, 1003600).active);  // the whole log
}

class Summary : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::LogShape shape;
        shape.records = 120;  // 20 minutes
        shape.guideline = leq::kGuidelineBritish;
        shape.rolling = 900;
        ASSERT_TRUE(vtest::MakeLog(dir.file("b.leq"), shape, log));
        log.defaultInfo = log.info;  // what the running log copied at its start
    }
    testsupport::TempDir dir;
    CLeqData log;
};

TEST_F(Summary, LabelsOfTheBox) {
    SummaryInput in;
    SummaryBox b = ComputeSummary(log, in);
    EXPECT_EQ(b.text.rfind("Full Time: ", 0), 0u) << b.text;
    EXPECT_NE(b.text.find(" LAeq / "), std::string::npos);
    EXPECT_NE(b.text.find(" LAFmax"), std::string::npos);

    in.recording = true;  // a British log while recording, longer than its window
    b = ComputeSummary(log, in);
    EXPECT_EQ(b.text.rfind("Last 15m Leq: ", 0), 0u) << b.text;
    log.records.resize(60);  // the record ending at 600 s
    log.rollingLeq.resize(60);
    b = ComputeSummary(log, in);
    EXPECT_EQ(b.text.rfind("Last 10m Leq: ", 0), 0u) << b.text;

    log.info.guideline = log.defaultInfo.guideline = leq::kGuidelineGeneric;
    EXPECT_FALSE(ComputeSummary(log, in).shown);  // no box while a generic log runs

    in.recording = false;
    in.selectionActive = true;
    in.hasVisible = true;
    in.visibleFirst = 100;
    in.visibleLast = 300;
    log.header.flags = leq::kFlagSlow;
    b = ComputeSummary(log, in);
    EXPECT_EQ(b.text.rfind("Zoomed Area: ", 0), 0u) << b.text;
    EXPECT_NE(b.text.find(" LASmax"), std::string::npos) << b.text;
    EXPECT_TRUE(b.zoomCurve);
    in.visibleLast = 5000;  // a range that cannot be computed: L 0, M -200
    b = ComputeSummary(log, in);
    EXPECT_EQ(b.text, "Zoomed Area: 0 LAeq / -200 LASmax");
    EXPECT_FALSE(b.zoomCurve);
}

TEST_F(Summary, GapListForThePageAndTheCommand) {
    EXPECT_EQ(GapSummaryText(log), "No gaps\nCovered: 100.0 % of the log's span");
    vtest::LogShape shape;
    shape.records = 120;
    shape.gapEvery = 60;
    shape.gapRecords = 30;
    ASSERT_TRUE(vtest::MakeLog(dir.file("g.leq"), shape, log));
    EXPECT_EQ(GapSummaryText(log), "Jan 15 2026  20:10:00  for 05m00s\nCovered: 80.0 % of the log's span");
}

}  // namespace
