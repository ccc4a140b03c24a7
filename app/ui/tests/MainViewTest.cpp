// The main view: dropped files, the title, the tab pages and their layout,
// the first run and the meter toolbar's wiring to the core.

#include "viewer/ui/CLogFrame.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "measure/ui/CZoomedWindow.h"
#include "display/ui/CHoverToggleButton.h"
#include "display/ui/CMeterToolbar.h"
#include "display/ui/CSTabCtrl.h"
#include "log/CLeqData.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <fstream>

using namespace shelltest;
using testsupport::TempDir;

namespace {

// Reduces the recorded prompts to their texts, in the order they appeared, so a whole history
// compares with one vector. No prompt at all gives an empty vector, which is what `{}` stands for
// in the case table below.
std::vector<std::string> Texts(const testsupport::RecordingPrompt& p) {
    std::vector<std::string> t;
    for (const auto& m : p.messages)
        t.push_back(m.text);
    return t;
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before the
// next line runs. It holds the single byte "x", which means even "empty.leq" exists and can be
// opened but is no log.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// The position is in the button's own coordinates. The click is delivered before the call returns,
// so its effects can be checked on the next line, and form or prompt answers must be queued
// beforehand.
void Click(CHoverToggleButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

}  // namespace

TEST(MainViewDrop, FollowsTheDropRules) {
    TempDir dir;
    // The record counts 2, 5 and 3 differ on purpose: the count alone tells which of the three
    // logs is loaded after a drop.
    const std::string first = WriteLog(dir.file("First.leq"), 2);
    const std::string second = WriteLog(dir.file("Second.leq"), 5);
    const std::string song = WriteLog(dir.file("song.leq"), 3);
    Touch(dir.file("song.ogg"));
    Touch(dir.file("other.ogg"));
    Touch(dir.file("notes.txt"));
    Touch(dir.file("README"));
    Touch(dir.file("empty.leq"));

    // One drop and the state expected after it. The cases run in order on one shell, so a drop
    // that changes nothing expects what the earlier cases left behind: the 3 records and the title
    // of "song" run on through the refused files. Moving a case changes what its neighbours must
    // expect.
    struct Case {
        std::vector<std::string> files;
        std::size_t records;        // of the log shown afterwards
        std::string title;          // of the window afterwards
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // Only the first file counts; the title carries the full path.
        {{first, second}, 2, first + " - Kalvora", {}},
        {{dir.file("song.ogg")}, 3, "song - Kalvora", {}},
        // An .ogg without its .leq does nothing.
        {{dir.file("other.ogg")}, 3, "song - Kalvora", {}},
        {{dir.file("notes.txt")}, 3, "song - Kalvora", {"No target found!"}},
        {{dir.file("README")}, 3, "song - Kalvora", {"No target found!"}},
        {{dir.file("LOUD.LEQ.leq")}, 3, "song - Kalvora", {"Failed to open the dropped logfile!"}},
        // A file that is not a log cannot be shown, and the log shown before is gone with it.
        {{dir.file("empty.leq")}, 0, "song - Kalvora", {"Failed to open the dropped logfile!"}},
    };
    Shell s;
    for (const Case& c : cases) {
        // Each case compares only its own prompts. The icon check after the loop therefore sees
        // those of the last case.
        s.prompt.messages.clear();
        // Leaves the graph page first, so that finding index 0 after the drop proves the drop
        // switched the page and did not merely leave it there.
        s.view().Tabs().setCurrentIndex(1);
        QStringList paths;
        for (const auto& f : c.files)
            paths << QString::fromStdString(f);
        s.view().DropFiles(paths);
        EXPECT_EQ(s.core().Log().RecordCount(), c.records) << c.files.front();
        EXPECT_EQ(s.frame->windowTitle().toStdString(), c.title) << c.files.front();
        EXPECT_EQ(Texts(s.prompt), c.messages) << c.files.front();
        // A drop without a prompt has loaded a log and brings the graph page forward. "other.ogg"
        // is also silent but loads nothing, so it has to be left out by name.
        if (c.messages.empty() && c.files.front() != dir.file("other.ogg")) {
            EXPECT_EQ(s.view().Tabs().currentIndex(), 0) << c.files.front();
        }
    }
    for (const auto& m : s.prompt.messages)
        EXPECT_EQ(m.icon, MsgIcon::Error);
}

TEST(MainViewDrop, RealDropEventsAreRefusedWhileLogging) {
    TempDir dir;
    const std::string stored = WriteLog(dir.file("Stored.leq"), 2);
    Shell s;
    s.frame->show();
    s.core().Settings().record.deviceAddress = 0x7F000001;
    StartFormData form;
    form.fileName = dir.file("running.leq");
    // The answer to the start form has to wait in the queue before the log is started, because the
    // form is asked for during the start.
    s.forms.startForms.push_back(form);
    s.core().StartStopLog(true, false, false);
    // Without a running log the drop below would simply open the file, and the rest of the test
    // would mean nothing.
    ASSERT_TRUE(s.core().IsLogging());

    // Both events keep only a pointer to this object, so it must outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(stored))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view(), &enter);
    // The drag is accepted even while logging; the refusal, with its message, comes only at the
    // drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view(), &drop);
    EXPECT_EQ(Texts(s.prompt), std::vector<std::string>{"It is not possible to open logfiles while logging!"});
    // The path is still that of the running log, so the refused drop has not replaced it.
    EXPECT_EQ(s.core().Log().path, dir.file("running.leq"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is restored";
}

TEST(MainViewTitle, FollowsTheLogAndCloseLog) {
    TempDir dir;
    Shell s;
    s.view().OnInitialUpdate();
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "Untitled - Kalvora");
    // Only the last extension is cut from the title: "Hall concert.2026.leq" becomes "Hall
    // concert.2026". The directory is not shown either, unlike the title after dropping a .leq
    // file.
    s.forms.viewPaths.push_back(WriteLog(dir.file("Hall concert.2026.leq"), 3));
    s.frame->Action(32803)->trigger();  // View Log
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "Hall concert.2026 - Kalvora");
    s.frame->Action(32810)->trigger();  // Close Log
    EXPECT_EQ(s.core().Log().RecordCount(), 0u);
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "Untitled - Kalvora");
}

TEST(MainViewPages, TabsLayoutAndCursorPanes) {
    Shell s;
    s.frame->show();
    EXPECT_EQ(s.view().Tabs().count(), 2);
    EXPECT_EQ(s.view().Tabs().tabText(0).toStdString(), "SPL/Leq Log");
    EXPECT_EQ(s.view().Tabs().tabText(1).toStdString(), "Log Information");

    // Changing the tab clears the three cursor panes.
    for (auto pane : {CMainFrame::kFreq, CMainFrame::kMag, CMainFrame::kExtra})
        s.frame->SetPaneText(pane, "Freq: 1000.0 Hz");
    QTest::mouseClick(&s.view().Tabs(), Qt::LeftButton, {}, s.view().Tabs().tabRect(1).center());
    // The panes may be cleared only when events are processed, so this waits up to two seconds for
    // the first one; the other two must be empty by then as well.
    ASSERT_TRUE(SpinUntil([&] { return s.frame->PaneText(CMainFrame::kFreq).isEmpty(); }, 2000));
    EXPECT_TRUE(s.frame->PaneText(CMainFrame::kMag).isEmpty());
    EXPECT_TRUE(s.frame->PaneText(CMainFrame::kExtra).isEmpty());
    EXPECT_TRUE(s.view().GraphPage().isHidden());
    EXPECT_FALSE(s.view().InfoPage().isHidden());

    // The tab control takes the view less 5 × 4 pixels, but never less than 455 × 424.
    EXPECT_EQ(CMainView::TabControlRect({800, 600}), QRect(0, 0, 795, 596));
    EXPECT_EQ(CMainView::TabControlRect({300, 600}), QRect(0, 0, 455, 596));
    EXPECT_EQ(CMainView::TabControlRect({300, 200}), QRect(0, 0, 455, 424));
    // The tab bar and the parent of the pages are separate widgets, so only their united
    // rectangles give the area that TabControlRect describes.
    const auto tabArea = [&] {
        return s.view().Tabs().geometry().united(s.view().GraphPage().parentWidget()->geometry());
    };
    s.frame->resize(1100, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabArea(), CMainView::TabControlRect(s.view().size()));
    // The hidden page must follow a resize as well, or it would appear in an old size when its tab
    // is chosen.
    EXPECT_EQ(s.view().GraphPage().size(), s.view().InfoPage().size());

    // The graph page shows its background colour around a white plot area.
    s.view().Tabs().setCurrentIndex(0);
    s.view().resize(800, 600);
    const QImage page = s.view().GraphPage().grab().toImage();
    EXPECT_EQ(QColor(page.pixel(3, 3)), CLogFrame::kBackground);
    const QRect plot = s.view().GraphPage().PlotRect();
    // Five pixels inside the corner keeps clear of the black frame, which the next check looks for
    // on the left edge at half height.
    EXPECT_EQ(QColor(page.pixel(plot.topLeft() + QPoint(5, 5))), QColor(Qt::white));
    EXPECT_EQ(QColor(page.pixel(plot.left(), plot.center().y())), QColor(Qt::black));
}

TEST(MainViewMeterToolbar, IsWiredToTheCore) {
    TempDir dir;
    Shell s;
    s.frame->show();
    CMeterToolbar& bar = s.frame->MeterToolbar();
    s.core().Settings().record.deviceAddress = 0x7F000001;

    // Slave mode (the start state): the weighting stays the device's.
    EXPECT_FALSE(bar.WeightingList()->isEnabled());
    // Emitting the signal bypasses the disabled list, so this checks that the receiving side
    // ignores the choice in slave mode too.
    emit bar.weightingChosen(2);
    EXPECT_EQ(s.core().Settings().weightingIndex, 0);
    // Switches slave mode off, which is what enables the list.
    s.frame->Action(32880)->trigger();
    ASSERT_TRUE(bar.WeightingList()->isEnabled());
    bar.WeightingList()->setFocus();
    QTest::keyClick(bar.WeightingList(), Qt::Key_Down);  // " C"
    EXPECT_EQ(s.core().Settings().weightingIndex, 2);
    QTest::keyClick(bar.IntegrationList(), Qt::Key_Down);  // " S"
    EXPECT_FALSE(s.core().Settings().record.fastTimeWeighting);
    QTest::keyClick(bar.IntegrationList(), Qt::Key_Up);
    EXPECT_TRUE(s.core().Settings().record.fastTimeWeighting);

    // Start asks the start form; stop asks the question.
    StartFormData form;
    form.fileName = dir.file("toolbar.leq");
    s.forms.startForms.push_back(form);
    Click(bar.StartButton());
    ASSERT_TRUE(s.core().IsLogging());
    EXPECT_TRUE(bar.Logging());
    // Slave mode is off by now, so it is the running log that locks the weighting.
    EXPECT_FALSE(bar.WeightingList()->isEnabled());
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "toolbar - Kalvora");

    s.prompt.answers = {MsgAnswer::No};
    Click(bar.StopButton());
    EXPECT_TRUE(s.core().IsLogging()) << "No keeps the log running";
    s.prompt.answers = {MsgAnswer::Yes};
    Click(bar.StopButton());
    EXPECT_FALSE(s.core().IsLogging());
    EXPECT_FALSE(bar.Logging());
    // Guards the access to the second message below.
    ASSERT_GE(s.prompt.messages.size(), 2u);
    EXPECT_EQ(s.prompt.messages[1].text, "Do you want to stop the log operation?");
    EXPECT_EQ(s.prompt.messages[1].icon, MsgIcon::Question);
    CLeqData log;
    bool noData = false;
    // A log stopped right after its start may hold no records. Load may then return false,
    // provided it reports the missing data through noData.
    EXPECT_TRUE(log.Load(dir.file("toolbar.leq"), noData) || noData) << "the header is complete";
}

TEST(MainViewSplWindow, CommandsCloseAndStartup) {
    Shell s;
    s.frame->show();
    CZoomedWindow& spl = s.view().SplWindow();
    QAction* toggle = s.frame->Action(ViewCommand::SplWindow);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(spl.IsVisible());
    toggle->trigger();
    EXPECT_TRUE(spl.IsVisible());
    CMainView::CommandState st;
    // The state is filled in by the call, so st is looked at only after the command has been
    // accepted.
    ASSERT_TRUE(s.view().CommandUI(ViewCommand::SplWindow, st));
    EXPECT_TRUE(st.enabled && st.checked);
    toggle->trigger();
    EXPECT_FALSE(spl.IsVisible());

    // The same command is "View > SPL Window", checked while the window is open.
    QMenu* view = nullptr;
    for (QAction* a : s.frame->menuBar()->actions())
        if (a->text() == "&View")
            view = a->menu();
    ASSERT_NE(view, nullptr);
    // Compares pointers: the menu holds the very action fetched above, so its check mark and its
    // triggering are the same wherever it is used.
    ASSERT_TRUE(view->actions().contains(toggle));
    EXPECT_EQ(toggle->text(), "SPL &Window");
    // The check mark is brought up to date when the menu is about to show. Emitting the signal
    // does that without opening a popup, which would wait for input.
    emit view->aboutToShow();
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    emit view->aboutToShow();
    EXPECT_TRUE(toggle->isChecked());
    // Closes the window again, so that the next trigger opens it.
    toggle->trigger();

    // Closing the window hides it through the main view; it is not destroyed.
    toggle->trigger();
    spl.Window()->close();
    ASSERT_TRUE(SpinUntil([&] { return !spl.IsVisible(); }, 2000));
    EXPECT_NE(spl.Window(), nullptr);

    // The warning levels reach the window.
    s.core().Settings().record.lmaxWarningLevel = 111.0;
    s.core().Settings().record.lcPeakWarningLevel = 133.0;
    s.core().ApplyWarningLevels();
    EXPECT_DOUBLE_EQ(spl.DrawState().items.maxWarning, 111.0);
    EXPECT_DOUBLE_EQ(spl.DrawState().items.lcPeakWarning, 133.0);

    // "Open SPL Window at Startup" flips its option, and the first start shows the window.
    ASSERT_FALSE(s.core().Settings().record.openSplWindow());
    s.frame->Action(ViewCommand::OpenSplAtStartup)->trigger();
    EXPECT_TRUE(s.core().Settings().record.openSplWindow());
    ASSERT_TRUE(s.view().CommandUI(ViewCommand::OpenSplAtStartup, st));
    EXPECT_TRUE(st.checked);
    s.core().Settings().record.deviceAddress = 0;
    // The window was closed further up and not reopened, so it can be visible afterwards only
    // because the start opened it.
    s.core().Send(WM_START_READING);
    EXPECT_TRUE(spl.IsVisible());
}
