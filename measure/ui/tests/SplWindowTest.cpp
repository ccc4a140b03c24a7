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

#include <QMenu>
#include <QTest>

#include <cstdlib>

using namespace spl;

namespace {

struct Owner : ISplWindowOwner {
    int closeRequests = 0;
    int resets = 0, resetsWithPeriods = 0;
    SettingsRecord record;
    void RequestCloseSplWindow() override { ++closeRequests; }
    void ResetSplPeaks(bool clearPeakWindow) override { ++(clearPeakWindow ? resetsWithPeriods : resets); }
    SettingsRecord& SplSettingsRecord() override { return record; }
};

// Feeds the calculator some counted time, so a restart is visible.
void Count(CRemainingLEQ& c) {
    c.Update(95.0, 10);
    c.Update(95.0, 10);
    ASSERT_EQ(c.Elapsed(), 20u);
}

// A window over a calculator of its own, created hidden.
struct Fixture {
    Fixture() {
        TestApp();
        spl.Create(&owner);
    }
    CRemainingLEQ calc;
    SplWindowSettings stored;
    CZoomedWindow spl{calc, stored};
    Owner owner;
};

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
    EXPECT_EQ(CZoomedWindow::Title("", "Stage"), "Kalvora : SPL");
    EXPECT_EQ(CZoomedWindow::Title("", ""), "Kalvora : SPL");
    Fixture f;
    CZoomedWindow& spl = f.spl;
    spl.SetNameAndLocation("Hall A", "Stage");
    EXPECT_EQ(spl.Window()->windowTitle(), "Kalvora : SPL [Hall A, Stage]");
}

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
    w.repaint();
    const QRect button = w.Renderer().Geometry().resetButton;
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseMove(&w, button.center());
    EXPECT_TRUE(spl.ResetHover());
    QTest::mouseClick(&w, Qt::LeftButton, {}, button.center());
    EXPECT_EQ(owner.resets, 1);
    QTest::mouseClick(&w, Qt::LeftButton, {}, button.bottomRight() + QPoint(20, 20));
    EXPECT_EQ(owner.resets, 1);
    QTest::keyClick(&w, Qt::Key_R);
    EXPECT_EQ(owner.resets, 2);
    EXPECT_EQ(owner.resetsWithPeriods, 0);

    // Check marks and enabling as they stand when the menu opens.
    spl.SetColourChoice(1);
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
    EXPECT_EQ(spl.Settings().colourChoice, 2u);

    // The controls sit on the Performance Time line.
    w.repaint();
    ASSERT_TRUE(w.Panel()->isVisible());
    if (const char* dir = std::getenv("KALVORA_SPL_SHOTS"))
        w.grab().save(QString::fromLocal8Bit(dir) + "/spl-window-controls.png");
    const SplGeometry::Text* perf = w.Renderer().Geometry().Find("Performance Time:");
    ASSERT_NE(perf, nullptr);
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
    QTest::qWait(300);
    EXPECT_TRUE(spl.IsStale());
    EXPECT_TRUE(spl.DrawState().stale);
    spl.SetReadings(SplReadings{});
    EXPECT_FALSE(spl.DrawState().stale);
}

TEST(SplWindow, MayPlayItemsReadTheComplianceSourceAtEveryPicture) {
    Fixture f;
    CZoomedWindow& spl = f.spl;
    EXPECT_FALSE(spl.DrawState().items.compliance.valid);  // no source: dashes
    double allowance = 101.0;
    spl.SetComplianceSource([&] {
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
    testsupport::ScopedSettingsDir dir;
    TestApp();
    CRemainingLEQ calc;
    {
        SplWindowSettings stored;
        CZoomedWindow spl(calc, stored);
        Owner owner;
        spl.Create(&owner);
        spl.Show(true);
        spl.Window()->setGeometry(50, 60, 900, 500);
        spl.SetColourChoice(2);
        Layout l;
        l.item[0] = kWhatsLeft;
        spl.SetLayout(l);
        calc.Configure(5400, 98.0, true, 80.0, false);
        spl.Destroy();
        EXPECT_EQ(stored.colourChoice, 2u);  // the core's copy follows
    }
    SplWindowSettings loaded;
    ASSERT_EQ(LoadSplWindowSettings(loaded), 12);
    EXPECT_EQ(loaded.colourChoice, 2u);
    EXPECT_EQ(loaded.layout.item[0], kWhatsLeft);
    EXPECT_EQ(loaded.remainingTime, 5400u);
    EXPECT_DOUBLE_EQ(loaded.remainingMax, 98.0);
    EXPECT_TRUE(loaded.remainingRestart);
    EXPECT_EQ(loaded.windowRect[0], 50);
    EXPECT_EQ(loaded.windowRect[2], 950);

    CZoomedWindow again(calc, loaded);
    Owner owner;
    again.Create(&owner);
    again.Show(true);
    EXPECT_EQ(again.Window()->geometry(), QRect(50, 60, 900, 500));

    // A place on no screen is not restored.
    SplWindowSettings away = loaded;
    away.windowRect[0] = 9000;
    away.windowRect[2] = 9800;
    CZoomedWindow lost(calc, away);
    lost.Create(&owner);
    lost.Show(true);
    EXPECT_LT(lost.Window()->geometry().left(), 9000);
}

TEST(SplWndLayout, EachItemOnceAndOkCancelApply) {
    TestApp();
    Layout layout;
    {
        CSPLWndLayout dlg(layout, nullptr);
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
        CSPLWndLayout dlg(layout, [&](const Layout& l) {
            ++applied;
            EXPECT_EQ(l.UpperLeft(), kWhatsLeft);
        });
        EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
        dlg.ItemList(0)->setCurrentIndex(dlg.ItemList(0)->findData(kWhatsLeft));
        dlg.RulerList()->setCurrentIndex(dlg.RulerList()->findData(kLcPeak));
        dlg.ElapsedBox()->setChecked(false);
        dlg.OnApply();
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(layout.UpperLeft(), kLmax);  // Apply goes through the window, not the record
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
    EXPECT_EQ(record.userPeriod, 60u);
    EXPECT_EQ(dlg.UserPeriodList()->currentText(), " 1 minute");
    EXPECT_EQ(dlg.PeakPeriodList()->currentIndex(), -1);
}

TEST(RemainingLeqDlg, RestartExcludesAutoStartAndOkRestarts) {
    TestApp();
    CRemainingLEQ calc;
    calc.Configure(3600, 100.0, false, 90.0, true);
    SettingsRecord record;
    record.leqWarningLevel = 99.0;
    int resets = 0;
    {
        CRemainingLeqDlg dlg(calc, record, [&] { ++resets; });
        EXPECT_TRUE(dlg.AutoStartBox()->isChecked());
        EXPECT_TRUE(dlg.ThresholdField()->isEnabled());
        dlg.RestartBox()->setChecked(true);
        EXPECT_FALSE(dlg.AutoStartBox()->isChecked());
        EXPECT_FALSE(dlg.AutoStartBox()->isEnabled());
        EXPECT_FALSE(dlg.ThresholdField()->isEnabled());
        EXPECT_FALSE(dlg.ThresholdLabel()->isEnabled());
        dlg.CopyMaxLeqButton()->click();
        EXPECT_DOUBLE_EQ(dlg.TargetField()->GetValue(), 99.0);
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
    EXPECT_EQ(panel.MinutesField()->GetValue(), 60);
    Count(calc);
    // Typing the minutes it already has changes nothing.
    panel.MinutesField()->Edit()->selectAll();
    QTest::keyClicks(panel.MinutesField()->Edit(), "60");
    QTest::keyClick(panel.MinutesField()->Edit(), Qt::Key_Return);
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
    panel.Refresh();
    EXPECT_EQ(panel.MinutesField()->GetValue(), 60);
    EXPECT_EQ(repaints, 2);
}
