/*
 * Renders the VU meter off screen and checks its pixels, scale, mouse handling, stored settings
 * and tooltip. A test feeds levels through SetBars() or SetReadouts(), calls Shoot() to paint
 * them, then looks at colours with At() and Count(). Expected rows come from the layout of the
 * last paint together with the vumeter helper functions, so few positions are written as fixed
 * numbers. Painting has to follow a change of state before the picture or the layout can be
 * trusted to show it.
 */
#include "display/ui/CVUDlg.h"

#include "base/GRegistry.h"
#include "base/SettingsRecord.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// At this width the meter reports a scale of 1.0, which FontsAndBarGrowWithTheWidth uses as its
// base.
constexpr QSize kSize(100, 380);

class VUDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        meter = std::make_unique<CVUDlg>();
        // Paints once, so that LastLayout() and img are filled before a test body reads them.
        Shoot();
    }

    // Renders and returns the meter pixel at meter coordinates.
    QImage Shoot() {
        img = Render(*meter, kSize);
        return img;
    }
    // Reads the picture of the last Shoot(), not the live widget. Alpha is masked off, so expected
    // colours need the same mask.
    QRgb At(int x, int y) const {
        const QPoint o = meter->MeterRect().topLeft();
        return img.pixel(o.x() + x, o.y() + y) & 0xFFFFFF;
    }
    // Measures from l.y0, where the bar starts; the warning lines are measured from l.boxTop
    // instead and cannot use this helper.
    int Row(double level) const {
        const auto& l = meter->LastLayout();
        return vumeter::LevelRow(meter->ScaleTop(), level, l.pixelsPerDb, l.y0);
    }
    // Pixels of exactly this colour within rows [y0, y1) of the meter.
    int Count(QRgb colour, int y0, int y1) const {
        const QRect m = meter->MeterRect();
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < m.width(); ++x) n += At(x, y) == (colour & 0xFFFFFF);
        return n;
    }
    // Fills only slots 0, 2, 6 and 8 of the ten values SetBars() takes and leaves the others at 0.
    // The two flags are the overloads.
    void Bars(double bar, double hold, double windowMax, double peakMax, bool o1 = false, bool o2 = false) {
        const double b[10] = {bar, 0, hold, 0, 0, 0, windowMax, 0, peakMax, 0};
        meter->SetBars(b, o1, o2);
    }

    // Declared before the meter so that it is destroyed after it: the meter must still find the
    // scratch settings while it is being torn down.
    testsupport::ScopedSettingsDir settings;
    std::unique_ptr<CVUDlg> meter;
    QImage img;
};

}  // namespace

TEST_F(VUDlgTest, BackgroundIsBlueOrRedOnEitherOverload) {
    const QRect m = meter->MeterRect();
    // A point three pixels in from the lower right corner shows plain background, clear of the bar
    // and the readouts.
    const int x = m.width() - 3, y = m.height() - 3;
    EXPECT_EQ(At(x, y), qRgb(0, 32, 64) & 0xFFFFFF);
    const bool flags[][2] = {{true, false}, {false, true}};
    for (const auto& f : flags) {
        Bars(0, 0, 0, 0, f[0], f[1]);
        Shoot();
        EXPECT_EQ(At(x, y), qRgb(255, 32, 32) & 0xFFFFFF);
    }
    // the warning-red readout stays legible on red: it gets a black shadow
    const int h = meter->LastLayout().t2 / 3;
    meter->SetReadouts(120, 0, 0, 0, true, 6);
    Shoot();
    EXPECT_GT(Count(qRgb(0, 0, 0), 0, h + 4), 10);
    EXPECT_GT(Count(qRgb(255, 80, 80), 0, h + 4), 20);

    // Reset(true) has to clear the overload as well, since the background is expected to be blue
    // again without another SetBars().
    meter->Reset(true);
    Shoot();
    EXPECT_EQ(At(x, y), qRgb(0, 32, 64) & 0xFFFFFF);
    EXPECT_EQ(Count(qRgb(0, 0, 0), 0, h + 4), 0) << "no shadow without overload";
}

TEST_F(VUDlgTest, ReadoutsTakeTheWarningColourAtTheirLevel) {
    // The rows above t2 hold three readout lines of equal height. The 4 added to the bounds shifts
    // each window down a little, so line i is searched from about i * h + 4.
    const int h = meter->LastLayout().t2 / 3;
    const QRgb red = qRgb(255, 80, 80), orange = qRgb(255, 140, 80), yellow = qRgb(255, 255, 128);
    meter->SetWarningLevels(99.0, 105.0);
    // The first two values are held against 99.0: 99.0 reaches it and turns red, 98.9 stays
    // yellow. The fourth value, 105.0, meets the second level and turns the third line orange.
    meter->SetReadouts(99.0, 98.9, 0, 105.0, true, 6);  // at the levels: warning
    Shoot();
    EXPECT_GT(Count(red, 0, h + 4), 20);
    EXPECT_EQ(Count(yellow, 0, h + 4), 0);
    EXPECT_GT(Count(yellow, h + 4, 2 * h + 4), 20);
    EXPECT_GT(Count(orange, 2 * h + 4, 3 * h + 4), 20);
    meter->Reset(false);
    // The label is built from the flag and the index passed last, here true for F and 6 for Z, and
    // a reset does not lose them.
    EXPECT_EQ(meter->ReadoutLabel(0), "LZFmxh");

    meter->SetReadouts(0, 0, 0, 0, false, 0);
    EXPECT_EQ(meter->ReadoutLabel(1), "LASmax");
    EXPECT_EQ(meter->ReadoutLabel(2), "LAeq");
    meter->SetReadouts(0, 0, 0, 0, true, 8);
    EXPECT_EQ(meter->ReadoutLabel(2), "LEeq");
}

TEST_F(VUDlgTest, BarHoldLineAndPointer) {
    const auto& l = meter->LastLayout();
    ASSERT_TRUE(l.hasScale);
    // Column 25 runs through the bar, while column 4, used below, lies in the strip where the
    // maximum pointer is drawn.
    const int x = 25;
    // a bar 30 dB below the top: shaded below, black above
    Bars(90.0, 100.0, 110.0, 0);
    Shoot();
    EXPECT_EQ(At(x, l.yb), 0x00FF00u) << "green at the bottom";
    EXPECT_EQ(At(x, Row(90.0) - 2), 0x000000u);
    EXPECT_EQ(At(x, Row(100.0)), 0xFF0000u) << "hold line";
    // The hold line is two rows thick, so the row below is red too.
    EXPECT_EQ(At(x, Row(100.0) + 1), 0xFF0000u);
    EXPECT_EQ(At(4, Row(110.0)), 0xFF0000u) << "maximum pointer";
    EXPECT_EQ(At(4, Row(100.0)), qRgb(0, 32, 64) & 0xFFFFFFu) << "the pointer marks only the window maximum";

    // above the top: filled to the top, red there
    Bars(150.0, -500.0, -500.0, 0);
    Shoot();
    // 150 lies above the top of 120, so the bar is cut off at y0. Hold and maximum are set to -500
    // to keep their own red marks off the scale.
    EXPECT_EQ(At(x, l.y0), 0xFF0000u);
    EXPECT_EQ(At(x, l.yb), 0x00FF00u);

    // below the bottom: no bar, no hold line
    Bars(10.0, 10.0, 10.0, 0);
    Shoot();
    // The scale runs from 120 down to 120 - 96 = 24, so a level of 10 leaves even the lowest row
    // black.
    EXPECT_EQ(At(x, l.yb), 0x000000u);
    EXPECT_EQ(At(x, l.y0), 0x000000u);
}

TEST_F(VUDlgTest, WarningLinesOnlyBelowTheTop) {
    const QRect m = meter->MeterRect();
    const auto& l = meter->LastLayout();
    const int x = m.width() - 12;
    meter->SetWarningLevels(99.0, 87.0);
    Shoot();
    // The literal 120 is the top a meter starts with when no scale is stored; SetWarningLevels()
    // does not move it.
    const int yMax = vumeter::LevelRow(120, 99.0, l.pixelsPerDb, l.boxTop);
    const int yLeq = vumeter::LevelRow(120, 87.0, l.pixelsPerDb, l.boxTop);
    EXPECT_EQ(At(x, yMax), qRgb(255, 80, 80) & 0xFFFFFF);
    EXPECT_EQ(At(x, yLeq), qRgb(255, 140, 80) & 0xFFFFFF);

    meter->SetWarningLevels(120.0, 130.0);  // not below the top: not drawn
    meter->SetReadouts(0, 0, 0, 0, true, 0);  // live, so no "NO DATA" over the scale
    Shoot();
    EXPECT_EQ(Count(qRgb(255, 80, 80), l.boxTop, l.boxBottom), 0);
    EXPECT_EQ(Count(qRgb(255, 140, 80), l.boxTop, l.boxBottom), 0);
}

TEST_F(VUDlgTest, DraggingMovesTheScaleInFiveDbSteps) {
    const QPoint o = meter->MeterRect().topLeft();
    const auto& l = meter->LastLayout();
    const double step = 5.0 * l.pixelsPerDb;
    const QPoint press = o + QPoint(25, (l.boxTop + l.boxBottom) / 2);

    QTest::mousePress(meter.get(), Qt::LeftButton, {}, press);
    ASSERT_TRUE(meter->Dragging());
    EXPECT_EQ(meter->cursor().shape(), Qt::SizeVerCursor);
    // Offsets count from the press point: two steps down give 120 + 10 = 130, and one step up
    // gives 120 - 5 = 115. The casts cut off fractions, so the move down may fall just short of
    // two steps, while the + 1 takes the move up just past one.
    QTest::mouseMove(meter.get(), press + QPoint(0, static_cast<int>(2 * step)));
    EXPECT_DOUBLE_EQ(meter->ScaleTop(), 130.0);
    QTest::mouseMove(meter.get(), press - QPoint(0, static_cast<int>(1 * step + 1)));
    EXPECT_DOUBLE_EQ(meter->ScaleTop(), 115.0);
    QTest::mouseMove(meter.get(), press + QPoint(0, 5000));  // clamped to the meter
    // The expected value comes from the same helper, given a pointer far below the meter and the
    // limits 0 and the meter's height. The press position is converted to meter coordinates first.
    const double clamped = vumeter::DragTop(120, press.y() - o.y(), 1 << 20, 0, meter->MeterRect().height(),
                                            l.pixelsPerDb);
    EXPECT_DOUBLE_EQ(meter->ScaleTop(), clamped);
    QTest::mouseRelease(meter.get(), Qt::LeftButton, {}, press);
    EXPECT_FALSE(meter->Dragging());
    EXPECT_EQ(meter->ScaleRange(), 96.0) << "dragging never changes the range";

    // a press on the readouts does not start a drag
    QTest::mousePress(meter.get(), Qt::LeftButton, {}, o + QPoint(25, 10));
    EXPECT_FALSE(meter->Dragging());
    QTest::mouseRelease(meter.get(), Qt::LeftButton, {}, o + QPoint(25, 10));
}

TEST_F(VUDlgTest, DoubleClickFitsTheRecentPeakMaximum) {
    QTest::mouseDClick(meter.get(), Qt::LeftButton, {}, QPoint(30, 200));
    EXPECT_DOUBLE_EQ(meter->ScaleTop(), 5.0) << "no readings yet";
    Bars(80, 80, 85, 92.6);
    QTest::mouseDClick(meter.get(), Qt::LeftButton, {}, QPoint(30, 200));
    // The fit follows the peak in slot 8, 92.6, and not the window maximum of 85. The new top is a
    // multiple of five above that peak.
    EXPECT_DOUBLE_EQ(meter->ScaleTop(), 100.0);
}

TEST_F(VUDlgTest, ScaleIsKeptUnderTheMeterKey) {
    meter->SetScale(95.0, 60.0);
    // Destroys the meter before reading, so the test asks only that the scale is stored by the end
    // of its life.
    meter.reset();
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Meter, false));
        double top = 0, range = 0;
        ASSERT_TRUE(reg.ReadDouble("Scale Top", top));
        ASSERT_TRUE(reg.ReadDouble("Scale Range", range));
        EXPECT_DOUBLE_EQ(top, 95.0);
        EXPECT_DOUBLE_EQ(range, 60.0);
    }
    // Built after the block above has ended the life of reg, and reads the scale back during
    // construction.
    CVUDlg again;
    EXPECT_DOUBLE_EQ(again.ScaleTop(), 95.0);
    EXPECT_DOUBLE_EQ(again.ScaleRange(), 60.0);
}

TEST_F(VUDlgTest, MissingScaleTopLeavesBothDefaults) {
    // Replaces the fixture's settings with an empty folder for this test, and outlives the meter m
    // declared after it.
    testsupport::ScopedSettingsDir fresh;
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Meter, true));
        reg.WriteDouble("Scale Range", 50.0);
    }
    CVUDlg m;
    // The stored range of 50 is ignored because the top is missing: the two values are used as a
    // pair or not at all.
    EXPECT_DOUBLE_EQ(m.ScaleTop(), 120.0);
    EXPECT_DOUBLE_EQ(m.ScaleRange(), 96.0);
}

TEST_F(VUDlgTest, ShortMeterShowsOnlyReadouts) {
    // At 60 pixels high there is no room for a scale, and without one a press has nothing to drag.
    Render(*meter, QSize(100, 60));
    EXPECT_FALSE(meter->LastLayout().hasScale);
    QTest::mousePress(meter.get(), Qt::LeftButton, {}, QPoint(30, 50));
    EXPECT_FALSE(meter->Dragging());
}

TEST_F(VUDlgTest, TooltipComesFromTheSettings) {
    // Without a settings source the text is empty rather than a line of blank fields.
    EXPECT_TRUE(meter->TooltipText().empty());
    SettingsRecord s;
    // The title is shown without its folder and cut at the first dot, so this path becomes "a",
    // not "a.b".
    std::strcpy(s.channelTitle[0], "D:\\mics\\a.b.c");
    s.micClass[0] = 2;
    s.micSensitivity[0] = 0.05;
    s.readingRate = 250;
    meter->SetSettingsSource([&] { return &s; });
    EXPECT_EQ(meter->TooltipText(),
              "Mic: a [Class 2]  Sensitivity: 0.050V/Pa         Device: Tarnvik Model 40, 250ms reading rate");
}

TEST_F(VUDlgTest, BarDocksTheMeterAndRendersForReview) {
    CVUBar bar;
    EXPECT_EQ(bar.windowTitle(), "VU Bar");
    EXPECT_EQ(bar.widget(), &bar.Meter());
    bar.Meter().SetWarningLevels(99.0, 96.0);
    // Against levels of 99.0 and 96.0, 101.2 calls for the warning colour while 97.4 and 95.5 stay
    // below theirs, so the saved picture shows both kinds.
    bar.Meter().SetReadouts(101.2, 97.4, 90, 95.5, true, 0);
    const double b[10] = {93, 0, 97, 0, 101, 0, 99, 0, 101, 0};
    bar.Meter().SetBars(b, false, false);
    QDir().mkpath("/tmp/ui-shots");
    Render(bar.Meter(), QSize(106, 400)).save("/tmp/ui-shots/vu-meter.png");
}

TEST_F(VUDlgTest, StaleReadoutsAreGreyUnderNoData) {
    // 150 ms must outlast the first render, which expects live colours, and be shorter than the
    // 200 ms wait below.
    meter->SetStaleAfter(150);
    meter->SetReadouts(90.0, 88.0, 85.0, 80.0, true, 0);
    Shoot();
    EXPECT_FALSE(meter->IsStale());
    const int top = meter->LastLayout().boxTop;
    EXPECT_GT(Count(qRgb(255, 255, 128), 0, top), 0);
    EXPECT_EQ(Count(qRgb(160, 160, 160), 0, top), 0);
    QTest::qWait(200);
    EXPECT_TRUE(meter->IsStale());
    Shoot();
    EXPECT_EQ(Count(qRgb(255, 255, 128), 0, top), 0);
    // The banner lies over the top of the scale, not over a readout: each
    // readout line still shows its grey value, and no banner black is above the scale.
    const int line = meter->LastLayout().t2 / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(Count(qRgb(160, 160, 160), i * line, (i + 1) * line + 4), 20) << "readout " << i;
    EXPECT_EQ(Count(qRgb(0, 0, 0), 0, top), 0);
    EXPECT_EQ(Count(qRgb(255, 80, 80), 0, top), 0);
    EXPECT_GT(Count(qRgb(255, 80, 80), top, top + line), 0);  // "NO DATA"
    if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
        img.save(QString::fromUtf8(out) + "/vu-no-data.png");
    // New readings alone end the stale state; no reset is needed.
    meter->SetReadouts(90.0, 88.0, 85.0, 80.0, true, 0);
    Shoot();
    EXPECT_GT(Count(qRgb(255, 255, 128), 0, top), 0);
}

TEST_F(VUDlgTest, FontsAndBarGrowWithTheWidth) {
    meter->SetReadouts(99.9, 99.9, 0, 99.9, false, 5);
    // The black inside of the bar box on one row of the empty scale, and the
    // rows the readouts' glyphs cover.
    const auto measure = [&](QSize size, int& boxWidth, int& readoutRows) {
        img = Render(*meter, size);
        const QRect m = meter->MeterRect();
        // Twenty rows below the top of the box there is no bar, as no levels were set, so black
        // pixels on this row give the inner width of the box.
        const int y = meter->LastLayout().boxTop + 20;
        boxWidth = 0;
        for (int x = 0; x < m.width(); ++x)
            boxWidth += At(x, y) == 0x000000;
        readoutRows = 0;
        for (int row = 0; row < meter->LastLayout().t2; ++row)
            readoutRows += Count(qRgb(255, 255, 128), row, row + 1) > 0;
    };
    int box = 0, rows = 0, wideBox = 0, wideRows = 0;
    measure(kSize, box, rows);
    EXPECT_DOUBLE_EQ(meter->LastScale(), 1.0) << "drawn as designed at the designed width";
    // Eight pixels of the width do not scale: 100 - 8 = 92 at scale 1 becomes 184 at scale 2, and
    // 184 + 8 = 192.
    measure(QSize(2 * kSize.width() - 8, 600), wideBox, wideRows);
    EXPECT_DOUBLE_EQ(meter->LastScale(), 2.0);
    // The factors 1.9 and 1.7 leave room for rounding to whole pixels; a box of 20 would have to
    // reach 38.
    EXPECT_GE(wideBox, box * 19 / 10) << box;
    EXPECT_GE(wideRows, rows * 17 / 10) << rows;
    QDir().mkpath("/tmp/ui-shots");
    img.save("/tmp/ui-shots/vu-meter-wide.png");
}

TEST_F(VUDlgTest, TheBarCannotBeMadeNarrowerThanTheReadouts) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* bar = new CVUBar(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, bar);
    CVUDlg& vu = bar->Meter();
    vu.SetReadouts(99.9, 99.9, 0, 99.9, false, 5);  // the widest: "99.9" and "LAUSmxh"
    window.resize(600, 400);
    window.show();
    // Asks for 20 pixels, less than the dock's minimum, so the window stops at the narrowest width
    // it allows.
    window.resizeDocks({bar}, {20}, Qt::Horizontal);  // as far as a drag goes
    QCoreApplication::processEvents();
    ASSERT_GE(vu.width(), vu.minimumSizeHint().width());

    // Nothing of the readouts reaches the meter's right edge, where it would be cut.
    const QImage shot = vu.grab().toImage();
    // This meter is not the fixture's, so At() and Count() do not apply and the grabbed picture is
    // read in widget coordinates.
    const QRect m = vu.MeterRect();
    int rightmost = -1;
    for (int y = m.top(); y < m.top() + vu.LastLayout().t2; ++y)
        for (int x = m.left(); x <= m.right(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (qRgb(255, 255, 128) & 0xFFFFFF))
                rightmost = std::max(rightmost, x);
    // Still -1 if no yellow pixel was found, in which case the comparison below would pass without
    // proving anything.
    ASSERT_GE(rightmost, 0) << "no readout drawn";
    // QRect::right() is the last column inside the rectangle, so the two outermost columns must be
    // free of text.
    EXPECT_LT(rightmost, m.right() - 1);
}
