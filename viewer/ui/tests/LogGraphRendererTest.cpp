#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/tests/RenderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace viewer;

namespace {

LogGraphState AllCurves() {
    LogGraphState s;
    auto& o = s.options;
    o.showMin = o.showMax = o.showMean = o.showLcPeak = o.showRolling = o.showPeriod = o.showSession = true;
    return s;
}

// A hand-made log with flat levels, so every curve sits on a known row.
void FlatLog(CLeqData& log, std::uint32_t guideline = leq::kGuidelineGeneric) {
    log.header.magic = leq::kMagicCurrent;
    log.header.startTime = vtest::kStart;
    log.info = MakeDefaultInfo();
    log.info.guideline = guideline;
    log.info.lmaxWarningLevel = 55;
    log.info.leqWarningLevel = 57;
    log.info.lcpeakWarningLevel = 200;
    log.records.clear();
    for (std::uint32_t i = 1; i <= 120; ++i) {
        LogRecord r;
        r.elapsed = 10 * i;
        r.duration = 10;
        r.levelMin = 54;
        r.levelMean = 70;
        r.levelMax = 85;
        r.sessionLeq = 76;
        r.periodLeq = 74;
        r.intervalLeq = 76;
        r.lcPeak = 80;  // below the maxima, as in a converted older log
        log.records.push_back(r);
    }
    log.rollingLeq.assign(log.records.size(), 78.0f);
    log.selectionLeq.assign(log.records.size(), 0.0f);
    log.overallMax = 85;
    log.overallMin = 54;
    log.overallPeak = 80;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { vtest::EnsureGuiApp(); }
    testsupport::TempDir dir;
};

TEST_F(Renderer, FastPictureMatchesTheNaiveOne) {
    vtest::LogShape shape;
    shape.records = 120960;
    shape.guideline = leq::kGuidelineBritish;
    shape.overloads = false;  // the marks are the same in both; only the curves are thinned
    CLeqData log;
    ASSERT_TRUE(vtest::MakeLog(dir.file("fortnight.leq"), shape, log));

    LogGraphState whole = AllCurves();
    LogGraphState zoomed = AllCurves();
    zoomed.selection = {true, 200000, 400000};
    LogGraphState recent = AllCurves();
    recent.recording = true;
    recent.options.visibleTime = 900;
    struct Case {
        const char* name;
        const LogGraphState* state;
        unsigned flags;
    };
    for (const Case& c : {Case{"whole", &whole, 0u}, Case{"zoomed", &zoomed, 0u}, Case{"last 15 min", &recent, 0u},
                          Case{"printed", &whole, unsigned(kDrawPrinting)}}) {
        const vtest::Rendered fast = vtest::Render(log, *c.state, {1280, 720}, c.flags);
        const vtest::Rendered naive = vtest::Render(log, *c.state, {1280, 720}, c.flags | kDrawNaive);
        // The thinned curves set the same pixels but for a few single ones where
        // the engine's line stepping turns at a column's end (well under 0.05 %).
        EXPECT_LE(vtest::DifferingPixels(fast.image, naive.image), 1280 * 720 / 2000) << c.name;
    }
}

TEST_F(Renderer, FastPictureBreaksAtGapsAsTheNaiveOne) {
    vtest::LogShape shape;
    shape.records = 20000;
    shape.gapEvery = 4000;
    shape.gapRecords = 600;
    shape.overloads = false;
    CLeqData log;
    ASSERT_TRUE(vtest::MakeLog(dir.file("gaps.leq"), shape, log));
    for (const unsigned flags : {0u, unsigned(kDrawPrinting)}) {
        const vtest::Rendered fast = vtest::Render(log, AllCurves(), {1280, 720}, flags);
        const vtest::Rendered naive = vtest::Render(log, AllCurves(), {1280, 720}, flags | kDrawNaive);
        EXPECT_LE(vtest::DifferingPixels(fast.image, naive.image), 1280 * 720 / 2000) << flags;
    }
}

TEST_F(Renderer, CurvesWarningLinesAndBoxWhereTheScaleSaysSo) {
    CLeqData log;
    FlatLog(log);
    LogGraphState state;  // the page's defaults: max, period, session, zoomed
    state.options.showMin = true;
    const vtest::Rendered r = vtest::Render(log, state);
    ASSERT_TRUE(r.frame.drawn);
    EXPECT_DOUBLE_EQ(r.frame.level.top, 90);
    EXPECT_DOUBLE_EQ(r.frame.level.bottom, 50);
    const GraphScale s = r.frame.Scale();
    const int x = s.X(600);
    // Width 1 draws at (+1,0), (+1,+1), (0,+1); width 3 reaches (+3,+3).
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(x + 1, s.Y(85)), colors::kMax));
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(x, s.Y(85) + 1), colors::kMax));
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(x + 1, s.Y(54)), colors::kMin));
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(x + 2, s.Y(76) + 2), colors::kSession));
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(x + 3, s.Y(76) + 3), colors::kSession));
    EXPECT_FALSE(vtest::SameColour(r.image.pixel(x + 4, s.Y(76) + 4), colors::kSession));

    // A stored log's own warning levels: Lmax solid red, Leq dashed blue.
    const int xl = s.X(900);
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(xl, s.Y(55)), colors::kMax));
    int blue = 0;
    for (int xx = r.frame.plot.left + 200; xx < r.frame.plot.right - 200; ++xx)
        blue += vtest::SameColour(r.image.pixel(xx, s.Y(57)), colors::kSession);
    EXPECT_GT(blue, 100);
    EXPECT_LT(blue, r.frame.plot.width() - 400);  // dashed

    // The box in the bottom-right corner.
    EXPECT_EQ(r.frame.summaryText, "Full Time: 76 LAeq / 85 LAFmax");
    EXPECT_EQ(r.frame.summaryBox.right() + 1, r.frame.plot.right - 8);
    EXPECT_EQ(r.frame.summaryBox.bottom() + 1, r.frame.plot.bottom - 8);
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(r.frame.summaryBox.left() + 2, r.frame.summaryBox.bottom() - 2),
                                  colors::kSummary));
    // The plot is framed in black, the page around it in the screen colour.
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(r.frame.plot.left, r.frame.plot.top + 50), Qt::black));
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(2, 700), colors::kScreenBackground));
}

TEST_F(Renderer, CurvesFollowTheirConditions) {
    CLeqData log;
    FlatLog(log);
    const vtest::Rendered generic = vtest::Render(log, AllCurves());
    // LCpeak below the maxima (a converted log) and the British curves of a generic log are never drawn.
    EXPECT_EQ(vtest::CountColour(generic.image, colors::kLcPeak), 0);
    EXPECT_EQ(vtest::CountColour(generic.image, colors::kRolling), 0);
    EXPECT_EQ(vtest::CountColour(generic.image, colors::kPeriod), 0);

    FlatLog(log, leq::kGuidelineBritish);
    const vtest::Rendered british = vtest::Render(log, AllCurves());
    EXPECT_GT(vtest::CountColour(british.image, colors::kRolling), 1000);
    EXPECT_GT(vtest::CountColour(british.image, colors::kPeriod), 1000);

    // Opened from a file, the British values are worked out for the first picture.
    SetBritishParams(log.info, {900, 0, 60});
    ASSERT_TRUE(log.Save(dir.file("british.leq")));
    for (bool rolling : {true, false}) {
        CLeqData opened;
        bool noData = false;
        ASSERT_TRUE(opened.Load(dir.file("british.leq"), noData));
        ASSERT_TRUE(opened.BritishValuesPending());
        LogGraphState one;  // the one curve alone: both lie on the session Leq's row
        one.options.showMax = one.options.showSession = false;
        one.options.showRolling = rolling;
        one.options.showPeriod = !rolling;
        const vtest::Rendered fromFile = vtest::Render(opened, one);
        EXPECT_FALSE(opened.BritishValuesPending());
        EXPECT_GT(vtest::CountColour(fromFile.image, rolling ? colors::kRolling : colors::kPeriod), 1000) << rolling;
    }
}

TEST_F(Renderer, RecordingViewsAndTheArrow) {
    CLeqData log;
    FlatLog(log);  // 20 minutes
    LogGraphState s;
    s.recording = true;
    s.options.visibleTime = 900;
    const vtest::Rendered r = vtest::Render(log, s);
    EXPECT_DOUBLE_EQ(r.frame.time.start, 300);
    EXPECT_DOUBLE_EQ(r.frame.time.end, 1200);
    EXPECT_TRUE(r.frame.leftArrow);
    EXPECT_TRUE(vtest::SameColour(r.image.pixel(r.frame.plot.left + 20, r.frame.plot.bottom - 15), colors::kLightGrey));
    // A generic log being recorded has no box.
    EXPECT_TRUE(r.frame.summaryBox.isEmpty());

    log.records.resize(60);  // 10 minutes: all of it, no arrow
    const vtest::Rendered shortLog = vtest::Render(log, s);
    EXPECT_DOUBLE_EQ(shortLog.frame.time.start, 0);
    EXPECT_FALSE(shortLog.frame.leftArrow);
}

TEST_F(Renderer, DrawingLeavesTheLogAsItWas) {
    CLeqData log;
    FlatLog(log);
    log.selectionLeq.assign(log.records.size(), 1.0f);
    log.visibleFirst = 7;
    LogGraphState zoomed;
    zoomed.selection = {true, 300, 900};
    QImage image(800, 450, QImage::Format_RGB32);
    QPainter p(&image);
    const CLeqData& shown = log;
    const LogGraphFrame f = DrawLogGraph(p, image.rect(), shown, nullptr, zoomed);
    EXPECT_EQ(f.visibleFirst, 300u);
    EXPECT_EQ(f.summaryText, "Zoomed Area: 76 LAeq / 85 LAFmax");
    EXPECT_GT(vtest::CountColour(image, colors::kZoomed), 1000);  // the zoomed curve from the view's own values
    EXPECT_EQ(log.selectionLeq, std::vector<float>(log.records.size(), 1.0f));
    EXPECT_EQ(log.visibleFirst, 7u);

    // The selection reaches the log's clock texts through ApplySelection.
    ApplySelection(log, zoomed.selection);
    EXPECT_TRUE(log.selectionActive);
    EXPECT_EQ(log.visibleFirst, 300u);
    ApplySelection(log, Selection{});
    EXPECT_FALSE(log.selectionActive);
}

TEST_F(Renderer, NarrowGraphsKeepTheLegendAndTheFirstTimeLabelWhole) {
    CLeqData log;
    FlatLog(log, leq::kGuidelineBritish);
    log.header.startTime = vtest::kStart;  // the first tick at the plot's left edge
    for (const unsigned flags : {0u, unsigned(kDrawPrinting)}) {
        const vtest::Rendered r = vtest::Render(log, AllCurves(), {480, 320}, flags);
        const PlotRect& band = r.frame.legendBand;
        // The overload star ends the strip's entries: drawn, so every entry fits.
        int star = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x)
                star += vtest::SameColour(r.image.pixel(x, y), QColor(255, 0, 0), 30);
        EXPECT_GT(star, 5) << flags;
        // No label ink in the picture's first columns below the plot: the first label is not cut.
        const int labelsEnd = flags ? band.top : r.image.height();  // the printed strip lies below them
        int cut = 0;
        for (int y = r.frame.plot.bottom + 2; y < labelsEnd; ++y)
            for (int x = 0; x < 2; ++x)
                cut += vtest::SameColour(r.image.pixel(x, y), Qt::black, 60);
        EXPECT_EQ(cut, 0) << flags;
        // The first label is there.
        int ink = 0;
        for (int y = r.frame.plot.bottom + 2; y < labelsEnd; ++y)
            for (int x = 0; x < r.frame.plot.left; ++x)
                ink += vtest::SameColour(r.image.pixel(x, y), Qt::black, 60);
        EXPECT_GT(ink, 20) << flags;
    }
}

TEST_F(Renderer, DamagedLevelsDrawWithoutFault) {
    // Infinite, huge and NaN levels as a damaged file holds them: the picture is drawn.
    CLeqData log;
    FlatLog(log, leq::kGuidelineBritish);
    const float inf = std::numeric_limits<float>::infinity();
    log.records[10].levelMax = inf;
    log.records[11].levelMin = -inf;
    log.records[12].sessionLeq = std::nanf("");
    log.records[13].lcPeak = 3e38f;
    log.records[14].overload = 1;
    log.records[14].levelMax = -3e38f;
    log.rollingLeq[15] = inf;
    log.overallMax = inf;
    log.overallMin = -inf;
    log.overallPeak = std::nan("");
    for (const unsigned flags : {0u, unsigned(kDrawPrinting), unsigned(kDrawNaive)}) {
        const vtest::Rendered r = vtest::Render(log, AllCurves(), {640, 360}, flags);
        EXPECT_TRUE(r.frame.drawn);
        EXPECT_TRUE(std::isfinite(r.frame.level.top) && std::isfinite(r.frame.level.bottom));
    }
}

TEST_F(Renderer, BusyLogGivesTheBackgroundOnly) {
    CLeqData log;
    FlatLog(log);
    CMutex lock;
    std::thread holder([&] { lock.Lock(); });
    holder.join();  // a recursive lock held by another thread
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    const LogGraphFrame f = DrawLogGraph(p, image.rect(), log, &lock, LogGraphState{});
    EXPECT_FALSE(f.drawn);
    EXPECT_EQ(vtest::CountColour(image, colors::kScreenBackground), 400 * 300);
    std::thread releaser([&] { lock.Unlock(); });
    releaser.join();
}

TEST_F(Renderer, GapsAreHatchedBehindTheCurves) {
    vtest::LogShape shape;
    shape.records = 720;
    shape.gapEvery = 360;
    shape.gapRecords = 90;  // 15 minutes without an answer
    CLeqData log;
    ASSERT_TRUE(vtest::MakeLog(dir.file("gaps.leq"), shape, log));
    const vtest::Rendered r = vtest::Render(log, LogGraphState{});
    const GraphScale s = r.frame.Scale();
    const int x = s.X(3600 + 450);  // the gap's middle
    int hatched = 0;
    for (int y = r.frame.plot.top + 30; y < r.frame.plot.bottom - 80; ++y)
        hatched += vtest::SameColour(r.image.pixel(x, y), colors::kGapHatch);
    EXPECT_GT(hatched, 10);
    const int clear = s.X(1800);
    int outside = 0;
    for (int y = r.frame.plot.top + 30; y < r.frame.plot.bottom - 80; ++y)
        outside += vtest::SameColour(r.image.pixel(clear, y), colors::kGapHatch);
    EXPECT_EQ(outside, 0);
}

TEST_F(Renderer, OneGoldenPicturePerGuideline) {
    struct Case {
        const char* file;
        std::uint32_t guideline;
        bool zoom;
    };
    for (const Case& c : {Case{"generic.png", leq::kGuidelineGeneric, false},
                          Case{"british.png", leq::kGuidelineBritish, false},
                          Case{"swedish.png", leq::kGuidelineSwedish, true}}) {
        vtest::LogShape shape;
        shape.records = 1080;
        shape.guideline = c.guideline;
        shape.gapEvery = 700;
        shape.gapRecords = 30;
        CLeqData log;
        ASSERT_TRUE(vtest::MakeLog(dir.file(c.file) + ".leq", shape, log));
        LogGraphState s = AllCurves();
        if (c.zoom)
            s.selection = {true, 3000, 9000};
        vtest::ExpectGoldenImage(c.file, vtest::Render(log, s, {800, 450}).image);
    }
}

}  // namespace
