/*
 * Tests the small interface parts one by one: timer pool, hover toggle button, spin buttons, tab
 * control, dialog bar and popup menu. Widgets are driven with simulated mouse and keyboard input,
 * and the results are read from getters, signal spies and the pixels of grabbed images. The timer
 * pool is ticked by hand, so its tests count ticks and do not wait for real time. That pool is
 * shared by the whole process, so registrations left by one test would still be there in the next.
 */
#include "display/ui/CCustomDialogBar.h"
#include "display/ui/CHoverToggleButton.h"
#include "display/ui/CSTabCtrl.h"
#include "display/ui/CTimerPool.h"
#include "base/ui/GPopupMenu.h"
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "res/ui/Bitmaps.h"

#include <QCursor>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

class UiTest : public ::testing::Test {
protected:
    // Widgets cannot be built before there is a QApplication, hence this call ahead of each test
    // body.
    void SetUp() override { TestApp(); }
};

// Records the identifier of each timer event, so a test can count the deliveries of every
// registration.
class TimerSink : public QObject {
public:
    std::vector<int> ids;

protected:
    void timerEvent(QTimerEvent* e) override { ids.push_back(e->timerId()); }
};

}  // namespace

// ---- timer pool

TEST_F(UiTest, TimerPoolRoundsPeriodsToWholeTicks) {
    // 74 and 75 stand on either side of the rounding limit, as do 120 and 125; zero and negative
    // periods give the minimum of one tick.
    const struct {
        int ms, ticks;
    } cases[] = {{0, 1}, {-20, 1}, {24, 1}, {50, 1}, {74, 1}, {75, 2}, {100, 2}, {120, 2}, {125, 3}, {1000, 20}};
    for (const auto& c : cases) EXPECT_EQ(CTimerPool::TicksFor(c.ms), c.ticks) << c.ms;
}

TEST_F(UiTest, TimerPoolDeliversEachRegistrationAtItsPeriod) {
    CTimerPool& pool = CTimerPool::Instance();
    TimerSink a, b;
    pool.Register(&a, 11, 100);
    pool.Register(&a, 11, 50);  // second registration of the pair: the first stays
    pool.Register(&b, 12, 150);
    pool.Register(&a, 13, 50);
    // In six ticks, 100 ms is due at ticks 2, 4 and 6, 150 ms at ticks 3 and 6, and 50 ms at each
    // one. Had the second registration of 11 replaced the first, it would have arrived six times.
    for (int i = 0; i < 6; ++i) pool.Tick();
    EXPECT_EQ(std::count(a.ids.begin(), a.ids.end(), 11), 3);
    EXPECT_EQ(std::count(a.ids.begin(), a.ids.end(), 13), 6);
    EXPECT_EQ(b.ids, (std::vector<int>{12, 12}));

    pool.Unregister(&a, 11);
    EXPECT_FALSE(pool.IsRegistered(&a, 11));
    EXPECT_TRUE(pool.IsRegistered(&a, 13));
    {
        TimerSink gone;
        // Destroyed at the end of this block while still registered.
        pool.Register(&gone, 14, 50);
    }
    pool.Tick();  // a destroyed receiver is dropped, not called
    EXPECT_EQ(std::count(a.ids.begin(), a.ids.end(), 11), 3);
    // The pool outlives this test, so the remaining registrations are taken out again.
    pool.Unregister(&a, 13);
    pool.Unregister(&b, 12);
}

// ---- hover toggle button

namespace {

// The stop square (rim 3..14 in the bitmap) lands at 5..16 released, 6..17 pressed.
struct ButtonShot {
    QImage img;
    // The alpha byte is masked off, here and in the face colours, so that only red, green and blue
    // are compared.
    QRgb at(int x, int y) const { return img.pixel(x, y) & 0xFFFFFF; }
};

ButtonShot Shoot(CHoverToggleButton& b) { return {b.grab().toImage()}; }

}  // namespace

TEST_F(UiTest, HoverButtonDrawsPressedOffsetAndDisabledBitmap) {
    CHoverToggleButton b;
    b.setFixedSize(24, 24);
    b.SetBitmaps(res::IDB_STOP, res::IDB_STOP_DISABLED);
    b.show();
    const QRgb face = b.palette().color(QPalette::Button).rgb() & 0xFFFFFF;

    ButtonShot s = Shoot(b);  // neither pressed nor released: drawn released
    // Columns 5 and 17 tell the two states apart: the released square covers 5 to 16 and the
    // pressed one 6 to 17, so each state leaves one of the two columns in the face colour.
    EXPECT_EQ(s.at(5, 10), 0x000000u);
    EXPECT_EQ(s.at(17, 10), face);
    EXPECT_EQ(s.at(2, 2), face) << "magenta is transparent";
    EXPECT_EQ(s.at(0, 0), face) << "no edge";

    b.SetPressed(true);
    s = Shoot(b);
    EXPECT_EQ(s.at(5, 10), face);
    EXPECT_EQ(s.at(17, 10), 0x000000u);
    EXPECT_NE(s.at(0, 0), face) << "sunken edge";

    b.SetPressed(false);
    b.Enable(false);
    s = Shoot(b);
    // The centre is grey only in the disabled bitmap; with the normal one it is black, as the last
    // check shows.
    EXPECT_EQ(s.at(10, 10), qRgb(160, 160, 160) & 0xFFFFFF);

    b.SetBitmaps(res::IDB_STOP, 0);  // no disabled bitmap: the normal one
    EXPECT_EQ(Shoot(b).at(10, 10), 0x000000u);
}

TEST_F(UiTest, HoverButtonClicksFlipAndCancelledClicksFlipBack) {
    CHoverToggleButton b;
    b.setFixedSize(24, 24);
    b.SetBitmaps(res::IDB_START, 0);
    b.show();
    QSignalSpy clicks(&b, &QAbstractButton::clicked);

    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_TRUE(b.GetPressed());
    EXPECT_EQ(clicks.count(), 1);

    // The press flips the state at once, before it is known whether the click will count.
    // Releasing at x = 40, outside the 24 pixel button, must flip it back without a clicked
    // signal.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_FALSE(b.GetPressed());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(40, 12));  // outside: cancelled
    EXPECT_TRUE(b.GetPressed());
    EXPECT_EQ(clicks.count(), 1);

    b.Enable(false);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_TRUE(b.GetPressed());
    EXPECT_EQ(clicks.count(), 1) << "presses are ignored while disabled";
}

TEST_F(UiTest, HoverButtonHighlightsOnlyWhenEnabledAndReleased) {
    CHoverToggleButton b;
    b.setFixedSize(24, 24);
    b.SetBitmaps(res::IDB_RESET, res::IDB_RESET);
    b.show();
    QTest::mouseMove(&b, QPoint(12, 12));
    EXPECT_TRUE(b.IsHighlighted());
    const QRgb face = b.palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    EXPECT_NE(b.grab().toImage().pixel(0, 0) & 0xFFFFFF, face) << "raised edge";

    // The pool's tick notices the pointer has gone.
    QCursor::setPos(b.mapToGlobal(QPoint(200, 200)));
    // Ticked directly, so the test need not run the event loop until the pool's timer fires.
    CTimerPool::Instance().Tick();
    CTimerPool::Instance().Tick();
    EXPECT_FALSE(b.IsHighlighted());

    // The pointer comes back over the button, but a pressed button must not light up, nor a
    // disabled one.
    b.SetPressed(true);
    QTest::mouseMove(&b, QPoint(10, 10));
    EXPECT_FALSE(b.IsHighlighted());
    b.SetPressed(false);
    b.Enable(false);
    QTest::mouseMove(&b, QPoint(12, 12));
    EXPECT_FALSE(b.IsHighlighted());
}

// ---- spin buttons

namespace {

void Type(QAbstractSpinBox& spin, QLineEdit* edit, const QString& text) {
    // Selecting everything first makes the typed keys replace the old text; Return then commits
    // the value.
    edit->selectAll();
    QTest::keyClicks(&spin, text);
    QTest::keyClick(&spin, Qt::Key_Return);
}

}  // namespace

TEST_F(UiTest, IntSpinButtonClampsStepsAndRejectsLetters) {
    GIntSpinButton spin;
    spin.SetRange(0, 10);
    spin.show();
    QSignalSpy changed(&spin, &GIntSpinButton::spinValueChanged);

    // Above the range: the value, the text and the single signal must all reflect the clamped 10.
    spin.SetValue(15);
    EXPECT_EQ(spin.GetValue(), 10);
    EXPECT_EQ(spin.Edit()->text(), "10");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QLineEdit*>(), spin.Edit());
    EXPECT_EQ(changed.at(0).at(1).value<QAbstractSpinBox*>(), &spin);

    // Already at the upper limit, so the step changes nothing.
    spin.stepBy(1);
    EXPECT_EQ(spin.GetValue(), 10);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.GetValue(), 9);

    // The letter is refused as it is typed, which leaves "4" to be committed.
    Type(spin, spin.Edit(), "4x");
    EXPECT_EQ(spin.Edit()->text(), "4");
    EXPECT_EQ(spin.GetValue(), 4);
    Type(spin, spin.Edit(), "77");
    EXPECT_EQ(spin.GetValue(), 10) << "typed values are clamped too";
    EXPECT_EQ(spin.Edit()->text(), "10");

    spin.Enable(false);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.GetValue(), 10);
}

TEST_F(UiTest, IntTextSpinButtonShowsItsSpecialText) {
    GIntTextSpinButton spin;
    spin.SetRange(0, 60);
    spin.SetSpecial(0, "Off");
    spin.SetValue(1);
    spin.show();
    EXPECT_EQ(spin.Edit()->text(), "1");
    // From 1 to 0, the value that has the special text.
    spin.stepBy(-1);
    EXPECT_EQ(spin.GetValue(), 0);
    EXPECT_EQ(spin.Edit()->text(), "Off");
    Type(spin, spin.Edit(), "-5");  // the minus is not accepted
    EXPECT_EQ(spin.GetValue(), 5);
}

TEST_F(UiTest, FloatSpinButtonDerivesDecimalsFromStep) {
    // A decimals value of -1 asks for it to be derived from the step, while the last case passes 3
    // and must keep it. Steps of zero or less fall back to 0.1, and 0.25 gets one decimal although
    // it has two.
    const struct {
        double step;
        int decimals;
        double usedStep;
        int derived;
    } cases[] = {{0.1, -1, 0.1, 1}, {0.0, -1, 0.1, 1}, {-3, -1, 0.1, 1}, {0.01, -1, 0.01, 2},
                 {0.25, -1, 0.25, 1}, {1.0, -1, 1.0, 0},  {5.0, -1, 5.0, 0}, {0.5, 3, 0.5, 3}};
    for (const auto& c : cases) {
        GFloatSpinButton spin;
        spin.SetRange(-10, 10, c.step, c.decimals);
        EXPECT_DOUBLE_EQ(spin.singleStep(), c.usedStep) << c.step;
        EXPECT_EQ(spin.decimals(), c.derived) << c.step;
    }
}

TEST_F(UiTest, FloatSpinButtonAcceptsCommaAndClamps) {
    GFloatSpinButton spin;
    spin.SetRange(-10.0, 10.0, 0.01);
    spin.show();
    QSignalSpy changed(&spin, &GFloatSpinButton::spinValueChanged);

    Type(spin, spin.Edit(), "3,25");
    EXPECT_DOUBLE_EQ(spin.GetValue(), 3.25);
    // Only a lower bound, so the test does not depend on how many signals the typing itself
    // causes.
    EXPECT_GE(changed.count(), 1);
    Type(spin, spin.Edit(), "-1.5e0");
    EXPECT_DOUBLE_EQ(spin.GetValue(), -1.5);
    // Read as 12.5 and clamped to 10; the text has two decimals because the step is 0.01.
    Type(spin, spin.Edit(), "12,5");
    EXPECT_DOUBLE_EQ(spin.GetValue(), 10.0);
    EXPECT_EQ(spin.Edit()->text(), "10.00");
    Type(spin, spin.Edit(), "2q");  // not an accepted key
    EXPECT_DOUBLE_EQ(spin.GetValue(), 2.0);
    EXPECT_EQ(spin.Edit()->text().toStdString(), "2.00");

    spin.SetValue(-50);
    EXPECT_DOUBLE_EQ(spin.GetValue(), -10.0);
    // Three steps of 0.01 up from the lower limit: -10 + 0.03 = -9.97.
    spin.stepBy(3);
    EXPECT_DOUBLE_EQ(spin.GetValue(), -9.97);
    EXPECT_EQ(spin.Edit()->text(), "-9.97");

    double v = 0;
    EXPECT_TRUE(GFloatSpinButton::ParseNumber(" 0,5 ", v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    // A second comma cannot be part of a number, so parsing must fail and not stop after "1,2".
    EXPECT_FALSE(GFloatSpinButton::ParseNumber("1,2,3", v));
}

// ---- tab control, dialog bar, popup menu

TEST_F(UiTest, TabControlShowsOnlyTheSelectedPagesControls) {
    QWidget host;
    auto* tabs = new CSTabCtrl(&host);
    // The first tab added becomes the current one, so page 0 is selected when the controls are
    // added: a is shown and b hidden.
    tabs->addTab("Graph");
    tabs->addTab("Info");
    auto* a = new QLabel("a", &host);
    auto* b = new QLabel("b", &host);
    tabs->AddControl(0, a);
    tabs->AddControl(1, b);
    host.show();
    // Created after the tabs, or the change of current tab caused by adding the first one would be
    // counted too.
    QSignalSpy changed(tabs, &CSTabCtrl::pageChanged);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    tabs->setCurrentIndex(1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->isEnabled());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST_F(UiTest, DialogBarDrawsEtchedSeparatorsAndGivesTooltips) {
    CCustomDialogBar bar;
    bar.SetStringTable({{1, "first"}});
    auto* a = new QLabel("a", &bar);
    auto* b = new QLabel("b", &bar);
    a->setGeometry(0, 0, 20, 20);
    b->setGeometry(40, 0, 20, 20);
    bar.AddControl(1, a);
    bar.AddControl(2, b);
    bar.AddSeparator(1, 2);
    bar.AddSeparator(1, 99);  // not on the bar: nothing
    EXPECT_EQ(a->toolTip(), "first");
    EXPECT_TRUE(b->toolTip().isEmpty());
    // Halfway across the gap: a ends at 20 and b starts at 40. An unknown control gives -1.
    EXPECT_EQ(bar.SeparatorX(1, 2), 30);
    EXPECT_EQ(bar.SeparatorX(1, 99), -1);

    const QImage img = Render(bar, QSize(80, 24));
    // The etched line is two pixels wide, a dark column with a light one to its right.
    EXPECT_EQ(img.pixel(30, 12), bar.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(img.pixel(31, 12), bar.palette().color(QPalette::Light).rgb());
    EXPECT_NE(img.pixel(30, 0), bar.palette().color(QPalette::Dark).rgb()) << "starts below the top";
}

TEST_F(UiTest, PopupMenuTellsItsOwnerBeforeOpening) {
    QWidget owner;
    owner.resize(100, 100);
    owner.show();
    QAction* check = nullptr;
    GPopupMenu menu(&owner, [&](QMenu& m) {
        check = m.addAction("Digits");
        check->setCheckable(true);
    });
    // This callback uses the action made by the one above, so the menu must have been filled
    // before the owner is told.
    menu.SetAboutToOpen([&](QMenu&) { check->setChecked(true); });
    menu.Show(QPoint(10, 10));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(menu.Menu()->isVisible());
    menu.Menu()->hide();
}
