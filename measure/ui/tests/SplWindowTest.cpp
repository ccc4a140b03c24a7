/*
 * Drives the sound level window, its layout dialog, the remaining-Leq dialog and the remaining-Leq
 * panel through real Qt widgets. Input goes in as simulated mouse and key events, menu triggers,
 * widget setters or direct handler calls. Results are read back from widget state, from the
 * settings structures, from the calculator and from counters bumped by callbacks. The application
 * object has to exist before widgets are made, so tests call TestApp() or build a Fixture first.
 * Steps inside a test build on each other, so moving one can change what the later checks see.
 */
#include "base/CThread.h"
#include "base/SettingsRecord.h"
#include "display/ui/GPopupMenu.h"
#include "display/ui/GSpinButtons.h"
#include "measure/CRemainingLEQ.h"
#include "measure/ui/CRemLeqPanel.h"
#include "measure/ui/CRemainingLeqDlg.h"
#include "measure/ui/CSPLWndLayout.h"
#include "measure/ui/CZoomedWindow.h"

#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <QMenu>
#include <QTest>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <functional>

using namespace spl;

namespace {

// Counts what the window asks of its owner and does nothing else. Since the close request hides
// nothing here, the window stays visible after a close until the test itself calls Show(false).
struct Owner : ISplWindowOwner {
    int closeRequests = 0;
    // Split by the flag passed in: a call with false adds to resets, one with true to
    // resetsWithPeriods. A test can therefore tell a reset of the held peaks from one that clears
    // the period as well.
    int resets = 0, resetsWithPeriods = 0;
    SettingsRecord record;
    void RequestCloseSplWindow() override { ++closeRequests; }
    void ResetSplPeaks(bool clearPeakWindow) override { ++(clearPeakWindow ? resetsWithPeriods : resets); }
    SettingsRecord& SplSettingsRecord() override { return record; }
};

// Feeds the calculator some counted time, so a restart is visible.
void Count(CRemainingLEQ& c) {
    // Two updates of 10 make 20 only when the count stood at zero, so call this on a fresh or just
    // restarted calculator. The ASSERT needs a function returning void, and on failure it leaves
    // this helper, not the calling test.
    c.Update(95.0, 10);
    c.Update(95.0, 10);
    ASSERT_EQ(c.Elapsed(), 20u);
}

// A window over a calculator of its own, created hidden.
struct Fixture {
    Fixture() {
        // Members are built before this body runs, so the CZoomedWindow object is constructed
        // ahead of TestApp(). Anything that needs the application has to wait for Create().
        TestApp();
        spl.Create(&owner);
    }
    // calc and stored stand above spl because members are initialised in the order of declaration
    // and spl is built from both.
    CRemainingLEQ calc;
    SplWindowSettings stored;
    CZoomedWindow spl{calc, stored};
    Owner owner;
};

// Handles events until the condition holds or the time is up. The condition is evaluated once more
// at the end, so a change made by the last round of events still counts as success.
bool SpinUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Compares the whole text, with the & of the mnemonic and any tab and shortcut, as in "&Full
// Screen\tF11". It looks at the menu's own entries, not inside submenus, and gives nullptr when
// none matches.
QAction* MenuAction(CSplWindow& w, const QString& text) {
    for (QAction* a : w.PopupMenu()->Menu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

TEST(SplWindowTitle, FollowsItsTwoParts) {
    EXPECT_EQ(CZoomedWindow::Title("Hall A", "Stage"), "Kalvora : SPL [Hall A, Stage]");
    EXPECT_EQ(CZoomedWindow::Title("Hall A", ""), "Kalvora : SPL [Hall A]");
    // A location without a name is dropped: the brackets depend on the name, and the location is
    // added only inside them.
    EXPECT_EQ(CZoomedWindow::Title("", "Stage"), "Kalvora : SPL");
    EXPECT_EQ(CZoomedWindow::Title("", ""), "Kalvora : SPL");
    Fixture f;
    CZoomedWindow& spl = f.spl;
    spl.SetNameAndLocation("Hall A", "Stage");
    EXPECT_EQ(spl.Window()->windowTitle(), "Kalvora : SPL [Hall A, Stage]");
}

// One window goes through closing, resetting, the menu, the controls and the window flag in turn.
// Each part starts from the state left by the one before, for example the controls' check needs
// the remaining Leq switched on from the menu.
TEST(SplWindow, CloseHidesResetAndMenu) {
    Fixture f;
    CZoomedWindow& spl = f.spl;
    Owner& owner = f.owner;
    EXPECT_FALSE(spl.IsVisible());
    spl.Show(true);
    CSplWindow& w = *spl.Window();
    w.resize(1280, 720);
    SplReadings r;
    r.level = 93.0;
    spl.SetReadings(r);
    QCoreApplication::processEvents();
    w.repaint();
    ASSERT_TRUE(spl.IsVisible());

    // Closing asks the owner, which hides it; the window stays.
    w.close();
    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_TRUE(spl.IsVisible());
    spl.Show(false);
    EXPECT_FALSE(spl.IsVisible());
    EXPECT_NE(spl.Window(), nullptr);

    // The button (pressed and released on it) and the R key reset the peaks, holds only.
    spl.Show(true);
    // repaint() draws at once, where update() would only queue the drawing, so the button
    // rectangle read next belongs to the window as it is now shown.
    w.repaint();
    const QRect button = w.Renderer().Geometry().resetButton;
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseMove(&w, button.center());
    EXPECT_TRUE(spl.ResetHover());
    QTest::mouseClick(&w, Qt::LeftButton, {}, button.center());
    EXPECT_EQ(owner.resets, 1);
    // 20 pixels right of and below the button's corner is outside it, so the count has to stay at
    // 1.
    QTest::mouseClick(&w, Qt::LeftButton, {}, button.bottomRight() + QPoint(20, 20));
    EXPECT_EQ(owner.resets, 1);
    QTest::keyClick(&w, Qt::Key_R);
    EXPECT_EQ(owner.resets, 2);
    EXPECT_EQ(owner.resetsWithPeriods, 0);

    // Check marks and enabling as they stand when the menu opens.
    spl.SetColourChoice(1);
    // With the remaining Leq off, the entry for its controls has to be greyed out at the next
    // opening.
    spl.SetShowRemaining(false);
    w.PopupMenu()->Show(QPoint(10, 10));
    EXPECT_TRUE(MenuAction(w, "&Dark Blue")->isChecked());
    EXPECT_FALSE(MenuAction(w, "&Blue")->isChecked());
    EXPECT_FALSE(MenuAction(w, "&Show Remaining Leq")->isChecked());
    EXPECT_FALSE(MenuAction(w, "Show Remaining Leq &Controls")->isEnabled());
    w.PopupMenu()->Menu()->hide();
    MenuAction(w, "&Show Remaining Leq")->trigger();
    w.PopupMenu()->Show(QPoint(10, 10));  // the controls' entry is enabled now
    w.PopupMenu()->Menu()->hide();
    MenuAction(w, "Show Remaining Leq &Controls")->trigger();
    MenuAction(w, "&Green")->trigger();
    w.PopupMenu()->Show(QPoint(10, 10));
    EXPECT_TRUE(MenuAction(w, "Show Remaining Leq &Controls")->isEnabled());
    EXPECT_TRUE(MenuAction(w, "Show Remaining Leq &Controls")->isChecked());
    EXPECT_TRUE(MenuAction(w, "&Green")->isChecked());
    w.PopupMenu()->Menu()->hide();
    // The choice is an index: 1 ticked "&Dark Blue" above, and picking "&Green" stores 2.
    EXPECT_EQ(spl.Settings().colourChoice, 2u);

    // The controls sit on the Performance Time line.
    w.repaint();
    ASSERT_TRUE(w.Panel()->isVisible());
    // Optional: when the variable names a directory, a picture of the window is saved there for
    // looking at. No check depends on it.
    if (const char* dir = std::getenv("KALVORA_SPL_SHOTS"))
        w.grab().save(QString::fromLocal8Bit(dir) + "/spl-window-controls.png");
    const SplGeometry::Text* perf = w.Renderer().Geometry().Find("Performance Time:");
    ASSERT_NE(perf, nullptr);
    // The panel has to start to the right of the label, with its centre within half the label's
    // height of the label's centre. For a label 20 pixels high that allows 10 pixels up or down.
    EXPECT_GT(w.Panel()->geometry().left(), perf->rect.right());
    EXPECT_NEAR(w.Panel()->geometry().center().y(), perf->rect.center().y(), perf->rect.height() / 2);

    // Always on top keeps the place and size.
    const QRect before = w.geometry();
    MenuAction(w, "&Always On Top")->trigger();
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w.geometry().size(), before.size());
    EXPECT_TRUE(spl.Settings().alwaysOnTop);
}

TEST(SplWindow, StaleAfterReadingsStop) {
    Fixture f;
    CZoomedWindow& spl = f.spl;
    EXPECT_TRUE(spl.IsStale());  // nothing read yet
    spl.SetStaleAfter(200);
    spl.SetReadings(SplReadings{});
    EXPECT_FALSE(spl.IsStale());
    EXPECT_FALSE(spl.DrawState().stale);
    // Waits 100 ms longer than the 200 ms limit. The checks above must in turn finish within those
    // 200 ms, so a much shorter limit would make them depend on the machine's speed.
    QTest::qWait(300);
    EXPECT_TRUE(spl.IsStale());
    EXPECT_TRUE(spl.DrawState().stale);
    // A single new reading has to end the stale state, with no other call needed.
    spl.SetReadings(SplReadings{});
    EXPECT_FALSE(spl.DrawState().stale);
}

TEST(SplWindow, MayPlayItemsReadTheComplianceSourceAtEveryPicture) {
    Fixture f;
    CZoomedWindow& spl = f.spl;
    EXPECT_FALSE(spl.DrawState().items.compliance.valid);  // no source: dashes
    double allowance = 101.0;
    // The lambda captures allowance by reference and is asked again for each DrawState(). Changing
    // the variable from 101.0 to 97.5 is therefore enough, without setting the source anew.
    spl.SetComplianceSource([&] {
        // The local variable spl hides the namespace of that name, but lookup of a name before ::
        // ignores variables, so this still finds the namespace's type.
        spl::ComplianceView v;
        v.valid = true;
        v.allowance = allowance;
        return v;
    });
    EXPECT_DOUBLE_EQ(spl.DrawState().items.compliance.allowance, 101.0);
    allowance = 97.5;
    EXPECT_DOUBLE_EQ(spl.DrawState().items.compliance.allowance, 97.5);
}

TEST(SplWindow, SettingsAndPlacementSurviveARestart) {
    // Opened before the first window is created, so that saving and loading in this test both
    // happen while it is in force.
    testsupport::ScopedSettingsDir dir;
    TestApp();
    CRemainingLEQ calc;
    {
        SplWindowSettings stored;
        CZoomedWindow spl(calc, stored);
        Owner owner;
        spl.Create(&owner);
        spl.Show(true);
        spl.Window()->setGeometry(50, 60, 700, 500);  // within the test screen (800 x 600)
        spl.SetColourChoice(2);
        Layout l;
        l.item[0] = kWhatsLeft;
        spl.SetLayout(l);
        // Set directly on the calculator after the last change made through the window. The values
        // checked after loading, 5400, 98.0 and the restart flag, must thus be taken from the
        // calculator when the window is closed down.
        calc.Configure(5400, 98.0, true, 80.0, false);
        spl.Destroy();
        EXPECT_EQ(stored.colourChoice, 2u);  // the core's copy follows
    }
    SplWindowSettings loaded;
    // An ASSERT, because everything below starts from the loaded settings.
    ASSERT_EQ(LoadSplWindowSettings(loaded), 12);
    EXPECT_EQ(loaded.colourChoice, 2u);
    EXPECT_EQ(loaded.layout.item[0], kWhatsLeft);
    EXPECT_EQ(loaded.remainingTime, 5400u);
    EXPECT_DOUBLE_EQ(loaded.remainingMax, 98.0);
    EXPECT_TRUE(loaded.remainingRestart);
    EXPECT_EQ(loaded.windowRect[0], 50);
    // The stored right edge is exclusive, left plus width: 50 + 700 = 750. QRect::right() would
    // give 749 for the same window.
    EXPECT_EQ(loaded.windowRect[2], 750);

    CZoomedWindow again(calc, loaded);
    Owner owner;
    again.Create(&owner);
    again.Show(true);
    EXPECT_EQ(again.Window()->geometry(), QRect(50, 60, 700, 500));

    // A place on no screen is not restored.
    SplWindowSettings away = loaded;
    // Still 800 wide, but far to the right of the test screen. The check below asks only that the
    // window opens somewhere left of 9000, not at a particular place.
    away.windowRect[0] = 9000;
    away.windowRect[2] = 9800;
    CZoomedWindow lost(calc, away);
    lost.Create(&owner);
    lost.Show(true);
    EXPECT_LT(lost.Window()->geometry().left(), 9000);

    // A damaged record with edges at the ends of the integer range is clamped, not restored.
    SplWindowSettings damaged = loaded;
    damaged.windowRect[0] = INT32_MIN;
    damaged.windowRect[1] = INT32_MIN;
    damaged.windowRect[2] = INT32_MAX;
    damaged.windowRect[3] = 600;
    spl::Rect place;
    ASSERT_TRUE(damaged.StoredPlace(place));
    // Each edge is limited on its own, so the three extreme ones land on the far edge while 600
    // passes unchanged. Subtracting the raw edges would overflow, as INT32_MAX - INT32_MIN does
    // not fit in 32 bits.
    EXPECT_EQ(place, (spl::Rect{-SplWindowSettings::kFarEdge, -SplWindowSettings::kFarEdge,
                                SplWindowSettings::kFarEdge, 600}));
    CZoomedWindow wild(calc, damaged);
    wild.Create(&owner);
    wild.Show(true);
    EXPECT_GT(wild.Window()->geometry().left(), -SplWindowSettings::kFarEdge);
    // The left edge is still INT32_MIN, so left and right are now equal and the width is 0, which
    // StoredPlace() refuses.
    damaged.windowRect[2] = INT32_MIN;  // right of left: no area
    EXPECT_FALSE(damaged.StoredPlace(place));
}

TEST(SplWndLayout, EachItemOnceAndOkCancelApply) {
    TestApp();
    Layout layout;
    {
        CSPLWndLayout dlg(layout, nullptr);
        // No apply callback was passed, and without one the Apply button is off.
        EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
        EXPECT_EQ(dlg.ItemList(0)->count(), 17);  // the original 15, then May Play and Window Left
        EXPECT_EQ(dlg.ItemList(0)->itemText(16), " Window Left");
        EXPECT_EQ(dlg.RulerList()->count(), 5);
        EXPECT_EQ(dlg.ItemList(3)->currentText(), " LXF");  // line 2
        // LXF on line 3 takes it from line 2.
        dlg.ItemList(4)->setCurrentIndex(dlg.ItemList(4)->findData(kLevel));
        EXPECT_EQ(dlg.ItemList(3)->currentText(), " <None>");
        EXPECT_EQ(dlg.Copy().Line(1), kNone);
        dlg.reject();
    }
    EXPECT_EQ(layout.Line(1), kLevel);  // Cancel drops the copy
    int applied = 0;
    {
        // The callback receives the dialog's edited copy, so it already sees kWhatsLeft while the
        // caller's layout still holds kLmax.
        CSPLWndLayout dlg(layout, [&](const Layout& l) {
            ++applied;
            EXPECT_EQ(l.UpperLeft(), kWhatsLeft);
        });
        EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
        // Changes one item, the ruler and the check box, so that the checks after OK cover each
        // kind of control.
        dlg.ItemList(0)->setCurrentIndex(dlg.ItemList(0)->findData(kWhatsLeft));
        dlg.RulerList()->setCurrentIndex(dlg.RulerList()->findData(kLcPeak));
        dlg.ElapsedBox()->setChecked(false);
        dlg.OnApply();
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(layout.UpperLeft(), kLmax);  // Apply goes through the window, not the record
        // Only now is the copy written to the caller's layout.
        dlg.OnOK();
    }
    EXPECT_EQ(layout.UpperLeft(), kWhatsLeft);
    EXPECT_EQ(layout.ruler, kLcPeak);
    EXPECT_FALSE(layout.showElapsed);
    // A code that no list holds shows <None>.
    layout.item[2] = 13;
    CSPLWndLayout dlg(layout, nullptr);
    EXPECT_EQ(dlg.ItemList(2)->currentText(), " <None>");
}

TEST(RemainingLeqDlg, PeriodListsFollowTheLogInterval) {
    auto texts = [](double interval) {
        std::vector<std::string> t;
        for (const auto& p : CRemainingLeqDlg::PeriodList(interval))
            t.push_back(p.text);
        return t;
    };
    // Periods shorter than the log interval are left out, so the first entry moves from 10 seconds
    // to 30 seconds to 1 minute as the interval grows.
    EXPECT_EQ(texts(10.0).front(), " 10 seconds");
    EXPECT_EQ(texts(10.0).size(), 9u);
    EXPECT_EQ(texts(30.0).front(), " 30 seconds");
    EXPECT_EQ(texts(60.0).front(), " 1 minute");
    EXPECT_EQ(texts(60.0).back(), " 1 hour");

    TestApp();
    CRemainingLEQ calc;
    SettingsRecord record;
    record.logInterval = 60.0;
    record.userPeriod = 30;       // shorter than the log interval: raised to it
    record.peakCountPeriod = 45;  // in no list: no selection
    CRemainingLeqDlg dlg(calc, record, nullptr);
    // The constructor writes the raised value into the caller's record, before OK is pressed.
    EXPECT_EQ(record.userPeriod, 60u);
    EXPECT_EQ(dlg.UserPeriodList()->currentText(), " 1 minute");
    EXPECT_EQ(dlg.PeakPeriodList()->currentIndex(), -1);
}

TEST(RemainingLeqDlg, RestartExcludesAutoStartAndOkRestarts) {
    TestApp();
    CRemainingLEQ calc;
    // Sets 3600 seconds, a target of 100, restart off and auto start on, the opposite of the state
    // the dialog is to leave behind.
    calc.Configure(3600, 100.0, false, 90.0, true);
    SettingsRecord record;
    record.leqWarningLevel = 99.0;
    int resets = 0;
    {
        CRemainingLeqDlg dlg(calc, record, [&] { ++resets; });
        EXPECT_TRUE(dlg.AutoStartBox()->isChecked());
        EXPECT_TRUE(dlg.ThresholdField()->isEnabled());
        // Ticking restart both clears and locks auto start. The threshold and its label are greyed
        // out along with it.
        dlg.RestartBox()->setChecked(true);
        EXPECT_FALSE(dlg.AutoStartBox()->isChecked());
        EXPECT_FALSE(dlg.AutoStartBox()->isEnabled());
        EXPECT_FALSE(dlg.ThresholdField()->isEnabled());
        EXPECT_FALSE(dlg.ThresholdLabel()->isEnabled());
        // Copies the warning level of the record, 99.0, into the target field.
        dlg.CopyMaxLeqButton()->click();
        EXPECT_DOUBLE_EQ(dlg.TargetField()->GetValue(), 99.0);
        // The field is in minutes and the calculator in seconds: 90 * 60 = 5400.
        dlg.MinutesField()->SetValue(90);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(calc.PerformanceTime(), 5400u);
    EXPECT_DOUBLE_EQ(calc.TargetLeq(), 99.0);
    EXPECT_TRUE(calc.RestartWhenFinished());
    EXPECT_FALSE(calc.AutoStart());
    EXPECT_EQ(resets, 0);  // the periods did not change

    // Opened with restart ticked, auto start starts cleared and locked.
    {
        CRemainingLeqDlg dlg(calc, record, nullptr);
        EXPECT_FALSE(dlg.AutoStartBox()->isEnabled());
    }
    // Confirming without changes still restarts the count.
    Count(calc);
    {
        CRemainingLeqDlg dlg(calc, record, [&] { ++resets; });
        dlg.OnOK();
    }
    EXPECT_EQ(calc.Elapsed(), 0u);
    EXPECT_EQ(resets, 0);
    // A new period is stored, set on the calculator and resets the peaks with the period counts.
    {
        CRemainingLeqDlg dlg(calc, record, [&] { ++resets; });
        // The list texts begin with a space, and findText() needs it to match. Without a match it
        // gives -1, which would clear the selection instead.
        dlg.UserPeriodList()->setCurrentIndex(dlg.UserPeriodList()->findText(" 5 minutes"));
        dlg.OnOK();
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(record.userPeriod, 300u);
    EXPECT_EQ(record.peakCountPeriod, 60u);
    EXPECT_EQ(calc.UserPeriod(), 300u);
}

TEST(RemLeqPanel, SameMinutesDoNotRestart) {
    TestApp();
    CRemainingLEQ calc;
    calc.Configure(3600, 100.0, false, 90.0, false);
    int repaints = 0;
    CRemLeqPanel panel(calc, [&] { ++repaints; });
    // 3600 seconds are shown as 60 minutes.
    EXPECT_EQ(panel.MinutesField()->GetValue(), 60);
    Count(calc);
    // Typing the minutes it already has changes nothing.
    panel.MinutesField()->Edit()->selectAll();
    // The old text is selected, so the typed digits replace it with the same number.
    QTest::keyClicks(panel.MinutesField()->Edit(), "60");
    QTest::keyClick(panel.MinutesField()->Edit(), Qt::Key_Return);
    // Also called directly, so the handler itself must notice that the minutes are unchanged,
    // whether or not the field reported the typing.
    panel.OnMinutesChanged();
    EXPECT_EQ(calc.Elapsed(), 20u);
    EXPECT_EQ(repaints, 0);
    // Other minutes restart with the calculator's other settings.
    panel.MinutesField()->SetValue(45);
    EXPECT_EQ(calc.PerformanceTime(), 2700u);
    EXPECT_EQ(calc.Elapsed(), 0u);
    EXPECT_DOUBLE_EQ(calc.TargetLeq(), 100.0);
    EXPECT_EQ(repaints, 1);
    // "&Restart" keeps the settings, restarts the count and clears the user period.
    Count(calc);
    panel.RestartButton()->click();
    EXPECT_EQ(calc.Elapsed(), 0u);
    EXPECT_EQ(calc.PerformanceTime(), 2700u);
    EXPECT_DOUBLE_EQ(calc.UserPeriodLeq(), 0.0);
    EXPECT_EQ(repaints, 2);
    // Refresh rounds down to whole minutes.
    calc.Configure(3659, 100.0, false, 90.0, false);
    // Filling the field from the calculator must not pass for an edit by the user, so the repaint
    // count stays at 2.
    panel.Refresh();
    EXPECT_EQ(panel.MinutesField()->GetValue(), 60);
    EXPECT_EQ(repaints, 2);
}

TEST(SplWindow, FullScreenByF11AndTheMenuAndBack) {
    Fixture f;
    CZoomedWindow& spl = f.spl;
    spl.Show(true);
    CSplWindow& w = *spl.Window();
    w.setGeometry(40, 50, 500, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect normal = w.geometry();
    const QRect screen = w.screen()->geometry();

    QTest::keyClick(&w, Qt::Key_F11);
    // The window system may carry out the change later, so the state is polled instead of being
    // checked straight after the key.
    ASSERT_TRUE(SpinUntil([&] { return w.isFullScreen(); }));
    EXPECT_TRUE(spl.IsFullScreen());
    EXPECT_TRUE(SpinUntil([&] { return w.geometry() == screen; })) << "the whole screen it is on";
    w.PopupMenu()->Show(QPoint(10, 10));
    QAction* item = MenuAction(w, "&Full Screen\tF11");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable() && item->isChecked());
    w.PopupMenu()->Menu()->hide();
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(SpinUntil([&] { return !w.isFullScreen(); }));
    EXPECT_TRUE(SpinUntil([&] { return w.geometry() == normal; })) << "back as it was";

    // The same action switches both ways. It is used here long after the menu was hidden, so the
    // menu has to keep its actions and not rebuild them at each opening.
    item->trigger();
    ASSERT_TRUE(SpinUntil([&] { return w.isFullScreen(); }));
    item->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !w.isFullScreen(); }));
    // The full-screen spell does not become the kept place.
    EXPECT_EQ(spl.Settings().windowRect[0], normal.left());
    // QRect's right edge is inclusive and the stored one exclusive: at left 40 with width 500 they
    // are 539 and 540.
    EXPECT_EQ(spl.Settings().windowRect[2], normal.right() + 1);
    EXPECT_FALSE(spl.Settings().maximized);
}

TEST(SplWindow, OpensWhollyOnItsScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        QRect window, expected;
    } cases[] = {
        {{100, 100, 800, 450}, {100, 100, 800, 450}},    // inside: unchanged
        {{1500, 900, 800, 450}, {1120, 630, 800, 450}},  // over the right and bottom edges: moved in
        {{-200, -50, 800, 450}, {0, 0, 800, 450}},       // over the left and top edges
        {{300, 200, 2500, 1400}, {0, 0, 1920, 1080}},    // larger than the screen: shrunk to it
    };
    // For the second case, 1500 + 800 passes 1920, so left becomes 1920 - 800 = 1120, and 900 +
    // 450 passes 1080, so top becomes 630. The size changes only when the window is larger than
    // the screen.
    for (const auto& c : cases)
        EXPECT_EQ(CZoomedWindow::FitOnScreen(c.window, screen), c.expected) << c.window.x();
    // This screen starts at 1920 and ends at 3200, so the window moves to 3200 - 800 = 2400.
    // Limits counted from zero would give a wrong place here.
    EXPECT_EQ(CZoomedWindow::FitOnScreen(QRect(3000, 0, 800, 450), QRect(1920, 0, 1280, 1024)),
              QRect(2400, 0, 800, 450)) << "a second screen";

    // A kept place that hangs over the edge opens moved in.
    testsupport::ScopedSettingsDir dir;
    TestApp();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    CRemainingLEQ calc;
    SplWindowSettings stored;
    // The window begins 300 pixels before the right edge and is 500 wide, so about 200 pixels hang
    // over while its centre lies some 50 pixels inside.
    const QRect kept(avail.right() - 300, avail.top() + 20, 500, 200);  // its centre still on the screen
    stored.windowRect[0] = kept.left();
    stored.windowRect[1] = kept.top();
    stored.windowRect[2] = kept.right() + 1;
    stored.windowRect[3] = kept.bottom() + 1;
    CZoomedWindow spl(calc, stored);
    Owner owner;
    spl.Create(&owner);
    spl.Show(true);
    EXPECT_TRUE(avail.contains(spl.Window()->geometry())) << spl.Window()->geometry().x();
    // Moved in, not shrunk: the window fits the screen, so its size has to survive.
    EXPECT_EQ(spl.Window()->geometry().size(), kept.size());
}
