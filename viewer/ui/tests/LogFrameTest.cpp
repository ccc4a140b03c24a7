/*
 * Checks the log page by driving a shown widget with mouse events, menu actions and a modal
 * dialog, then reading back its selection, options and last drawn frame. The fixture ties one
 * CLogFrameCore to one CLogFrame, so a test can look at either side of the same state. A test that
 * needs data first writes a log to a temporary folder and opens it through the core. Pixel
 * positions come from the last painted frame, so painting has to follow a change before times are
 * turned into coordinates or frame values are compared.
 */
#include "base/SettingsRecord.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/CLogFrame.h"
#include "viewer/ui/CZoomLog.h"

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace viewer;

namespace {

// Member order matters: the page is built on the core and the core on the settings, and reverse
// destruction takes the page down first, then the core, then the settings and folders.
class Page : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        log = std::make_unique<CLogFrameCore>(settings);
        page = std::make_unique<CLogFrame>(*log);
        page->resize(1000, 560);
        page->show();
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which then runs on
    // without the log it wanted.
    void Open(const vtest::LogShape& shape) {
        CLeqData made;
        ASSERT_TRUE(vtest::MakeLog(dir.file("log.leq"), shape, made));
        bool noData = false;
        ASSERT_TRUE(log->OpenForViewing(dir.file("log.leq"), noData));
        Paint();
    }
    // grab() renders the widget synchronously, so LastFrame() describes the current state when
    // this returns, without waiting for the window system to ask for a repaint.
    void Paint() {
        QCoreApplication::processEvents();
        page->grab();
    }
    // Runs UpdateMenu on each call, so the returned action shows the state of this moment. Look an
    // entry up again after a change instead of keeping the pointer. Gives null when no action
    // carries the value, and the tests dereference the result unchecked.
    QAction* Entry(CLogFrame::MenuEntry e) {
        QMenu* menu = page->ContextMenu();
        page->UpdateMenu(*menu);
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == e)
                return a;
        return nullptr;
    }
    // Takes seconds from the log's start. The answer holds for the frame painted last, so after a
    // zoom the same time lies at another pixel until Paint() has run and X() is asked again.
    int X(double t) const { return page->LastFrame().Scale().X(t); }

    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    SettingsRecord settings;
    std::unique_ptr<CLogFrameCore> log;
    std::unique_ptr<CLogFrame> page;
};

TEST_F(Page, DraggingSelectsASpanAndBackwardsEndsIt) {
    vtest::LogShape shape;
    shape.records = 360;  // an hour
    Open(shape);
    const QRect plot = page->PlotRect();
    const int y = plot.top() + 40;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(X(600), y));
    QTest::mouseMove(page.get(), QPoint(X(1800), y + 100));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(X(1800), y + 100));
    ASSERT_TRUE(page->CurrentSelection().active);
    // The page is 1000 pixels wide and shows 3600 s, so one pixel is worth more than 3.6 s and the
    // drag cannot hit 600 exactly. The tolerance covers that and the rounding to 5 s checked
    // below.
    EXPECT_NEAR(page->CurrentSelection().start, 600, 5);
    EXPECT_NEAR(page->CurrentSelection().end, 1800, 5);
    EXPECT_EQ(page->CurrentSelection().start % 5, 0u);
    EXPECT_TRUE(log->selectionActive);
    // Without this repaint LastFrame() would still hold the frame drawn before the selection.
    Paint();
    EXPECT_NEAR(page->LastFrame().time.start, page->CurrentSelection().start, 1e-9);
    // rfind with position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(page->LastFrame().summaryText.rfind("Zoomed Area:", 0), 0u);

    // Right to left returns to the whole log.
    const int a = page->PlotRect().center().x();
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(a, y));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(a - 200, y + 50));
    EXPECT_FALSE(page->CurrentSelection().active);

    // A press outside the widened plot starts nothing.
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(plot.left() - 20, y));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(plot.right(), y + 50));
    EXPECT_FALSE(page->CurrentSelection().active);
}

TEST_F(Page, CursorReadoutInTheThreePanes) {
    vtest::LogShape shape;
    shape.records = 360;
    Open(shape);
    QSignalSpy spy(page.get(), &CLogFrame::cursorReadout);
    QTest::mouseMove(page.get(), QPoint(X(1203), page->PlotRect().center().y()));
    ASSERT_GE(spy.count(), 1);
    const QList<QVariant> args = spy.takeLast();
    // Pixel X(1203) stands for several seconds, so the expected time is read back from the pixel
    // and not taken as 1203.
    const std::int64_t t = page->LastFrame().Scale().TimeAt(X(1203));
    EXPECT_EQ(args[0].toString().toStdString(), "t: " + log->FormatRecordTime(std::uint32_t(t), false, true));
    EXPECT_TRUE(args[1].toString().startsWith("Leq: "));
    EXPECT_TRUE(args[2].toString().startsWith("Lmax: "));
}

TEST_F(Page, ContextMenuStatesAndChoices) {
    // Before any record: only the curve choices exist, none usable.
    EXPECT_FALSE(Entry(CLogFrame::kZoomByValue)->isEnabled());
    EXPECT_FALSE(Entry(CLogFrame::kShowMax)->isEnabled());
    EXPECT_FALSE(page->PlayAudioButton()->isEnabled());
    EXPECT_EQ(page->PlayAudioButton()->text(), QStringLiteral("&Play Audio"));

    vtest::LogShape shape;
    shape.records = 60;
    shape.peaksAboveMax = false;  // an older log: LCpeak stays below the maxima
    Open(shape);
    EXPECT_TRUE(Entry(CLogFrame::kZoomByValue)->isEnabled());
    EXPECT_FALSE(Entry(CLogFrame::kShowLcPeak)->isEnabled());
    EXPECT_FALSE(Entry(CLogFrame::kShowRolling)->isEnabled());  // not British
    EXPECT_FALSE(Entry(CLogFrame::kShowPeriod)->isEnabled());
    EXPECT_FALSE(Entry(CLogFrame::kShowZoomed)->isEnabled());   // no selection
    EXPECT_TRUE(Entry(CLogFrame::kShowMax)->isChecked());
    EXPECT_FALSE(Entry(CLogFrame::kShowMin)->isChecked());
    // Triggering flips the page's option; the check mark is then read through a new Entry() call,
    // which refreshes the menu from that option.
    Entry(CLogFrame::kShowMin)->trigger();
    EXPECT_TRUE(page->Options().showMin);
    EXPECT_TRUE(Entry(CLogFrame::kShowMin)->isChecked());

    shape.guideline = leq::kGuidelineBritish;
    shape.peaksAboveMax = true;
    // Writes the changed shape over the same log.leq and opens it again, so the page goes from a
    // generic to a British log without being rebuilt.
    Open(shape);
    EXPECT_TRUE(Entry(CLogFrame::kShowLcPeak)->isEnabled());
    EXPECT_TRUE(Entry(CLogFrame::kShowRolling)->isEnabled());
    // SetZoom takes times on the ZoomBase scale, not seconds from the log's start. A span reaching
    // from the base to the last record's elapsed time covers everything and therefore counts as no
    // selection, as the last check shows.
    page->SetZoom(ZoomBase(*log) + 100, ZoomBase(*log) + 400);
    EXPECT_TRUE(Entry(CLogFrame::kShowZoomed)->isEnabled());
    EXPECT_TRUE(Entry(CLogFrame::kShowZoomed)->isChecked());
    page->SetZoom(ZoomBase(*log), ZoomBase(*log) + log->records.back().elapsed);  // the whole log
    EXPECT_FALSE(page->CurrentSelection().active);
}

TEST_F(Page, SettingsKeptUnderLogFrame) {
    LogGraphOptions o = page->Options();
    o.showMean = true;
    o.showSession = false;
    o.visibleTime = 900;
    page->SetOptions(o);
    ASSERT_TRUE(page->SaveSettings());
    // A second page on the same core takes nothing from the first one directly; the three changed
    // options must reach it through what SaveSettings stored.
    CLogFrame again(*log);
    EXPECT_TRUE(again.Options().showMean);
    EXPECT_FALSE(again.Options().showSession);
    EXPECT_EQ(again.VisibleTime(), 900u);
}

TEST_F(Page, ZoomByValueMakesTheDialogsSpanTheSelection) {
    vtest::LogShape shape;
    shape.records = 360;
    Open(shape);
    const std::uint32_t base = ZoomBase(*log);
    // Has to be set up before ZoomByValue(), which does not return until the dialog closes. The
    // steps run while it is open, and the final click on OK is what lets the test go on.
    WhenModal([&](QDialog& d) {
        auto& z = static_cast<CZoomLog&>(d);
        EXPECT_EQ(z.Model().LogStart(), base);
        // 360 records of 10 s each make 3600 s.
        EXPECT_EQ(z.Model().LogEnd(), base + 3600);
        z.DurationMode()->click();
        QTest::mouseClick(z.JumpButton(ZoomLogModel::Jump::Last), Qt::LeftButton);  // applied at once
        EXPECT_TRUE(page->CurrentSelection().active);
        QTest::mouseClick(z.JumpButton(ZoomLogModel::Jump::First), Qt::LeftButton);
        Click(d, QStringLiteral("&OK"));
    });
    page->ZoomByValue();
    ASSERT_TRUE(page->CurrentSelection().active);
    // The dialog counts from the log's base while the selection counts from 0, so the first 900 s,
    // base to base + 900 in the dialog, arrive here as 0 to 900.
    EXPECT_EQ(page->CurrentSelection().start, 0u);
    EXPECT_EQ(page->CurrentSelection().end, 900u);
    ReportViewState view;
    page->FillReportView(view);
    EXPECT_TRUE(view.zoomActive);
    EXPECT_EQ(view.zoomEnd, 900u);
}

}  // namespace
