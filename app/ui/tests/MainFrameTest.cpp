// The main frame: command enabling and check marks in the program's states,
// prompts, the close guard, the About box and the saved window placement.

#include "base/GRegistry.h"
#include "app/ui/CLRApp.h"
#include "viewer/ui/CLogFrame.h"
#include "display/ui/CVUDlg.h"
#include "mail/ui/CEMailNotifierSetupDlg.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "display/ui/CMeterToolbar.h"
#include "display/ui/CSTabCtrl.h"

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace shelltest;
using testsupport::TempDir;

namespace {

// Runs the main frame and the application object through their states and compares commands,
// prompts and stored placement with expected values. Command tables map an id to one of the four
// states here: a test takes the idle table, lays its changes over it with With, and passes the
// result to ExpectCommands. The placement tests work in rounds, where one Shell writes its
// settings and the test or the next Shell reads them, so the order of the blocks matters. The
// start-up tests feed a command line to the application instead of building a Shell.
enum : unsigned { D = 0, E = 1, C = 2, DC = 3 };  // disabled, enabled, enabled and checked, disabled and checked

using Expectation = std::map<unsigned, unsigned>;

void ExpectCommands(CMainFrame& frame, const Expectation& expected, const char* state) {
    // Refreshed first, so the actions are compared in the state the frame has now. Ids that are
    // not in the table are not looked at.
    frame.UpdateCommandUI();
    for (const auto& [id, want] : expected) {
        const CMainFrame::CommandState s = frame.CommandUI(id);
        QAction* a = frame.Action(id);
        ASSERT_NE(a, nullptr) << id;
        // The value is split into two flags. DC, for example, gives enabled false and checked
        // true, which is a greyed item that keeps its mark.
        const bool enabled = want == E || want == C, checked = want == C || want == DC;
        EXPECT_EQ(s.enabled, enabled) << state << ": command " << id << " enabled";
        EXPECT_EQ(a->isEnabled(), enabled) << state << ": action " << id << " enabled";
        // Marks are compared only where the action can carry one, so for other commands E and C
        // would pass alike.
        if (a->isCheckable()) {
            EXPECT_EQ(a->isChecked(), checked) << state << ": command " << id << " checked";
        }
    }
}

// Every command of the menu and the tool bar, idle with nothing loaded.
const Expectation kIdle = {
    {32803, E}, {32810, D}, {32802, D}, {32882, D}, {57607, D}, {57609, D}, {57606, E}, {32807, E}, {32890, D},
    {57665, E}, {57634, D}, {59392, C}, {59393, C}, {32805, C}, {32771, C}, {32777, D}, {32811, C},
    {32864, D}, {32865, D}, {32866, DC}, {32884, E}, {32799, E}, {32885, E}, {32800, D}, {32876, E},
    {32880, C}, {57667, D}, {57664, E}, {32878, E}, {32879, C},
};

Expectation With(Expectation base, const Expectation& changes) {
    // The base is a copy, so kIdle stays untouched. A change replaces the entry with the same id:
    // With(kIdle, {{32810, E}}) turns that one command from D to E and leaves the rest.
    for (const auto& [id, v] : changes)
        base[id] = v;
    return base;
}

void StartLog(Shell& s, const std::string& file) {
    s.core().Settings().record.deviceAddress = 0x7F000001;  // set; no session is needed to log
    StartFormData form;
    form.fileName = file;
    // The form has to be queued before logging starts, because the core asks for it during the
    // call below and gets the file name from it.
    s.forms.startForms.push_back(form);
    s.core().StartStopLog(true, false, false);
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(s.core().IsLogging());
}

}  // namespace

TEST(MainFrameCommands, EnablingAndChecksFollowLoggingRecordsAndSlaveMode) {
    TempDir dir;
    Shell s;
    s.frame->show();
    ExpectCommands(*s.frame, kIdle, "idle");

    // A stored log with records is shown.
    ASSERT_TRUE(s.core().OpenLogForViewing(WriteLog(dir.file("stored.leq"), 3), "failed"));
    // An open log with records enables these six commands, while the graph span commands stay
    // greyed until logging runs.
    const Expectation viewing = With(kIdle, {{32810, E}, {32802, E}, {32882, E}, {57607, E}, {57609, E}, {32890, E}});
    ExpectCommands(*s.frame, viewing, "viewing");
    // Only 32802 depends on the page here. The test then returns to page 0 so that the later
    // tables hold.
    s.view().Tabs().setCurrentIndex(1);  // export only from the graph page
    ExpectCommands(*s.frame, With(viewing, {{32802, D}}), "viewing, information page");
    s.view().Tabs().setCurrentIndex(0);

    // The tab-separated option and the correction display toggle their marks.
    s.frame->Action(32882)->trigger();
    // 32811 and 32879 show the same setting, so triggering one takes the mark off both. Triggering
    // 32811 afterwards puts both marks back, and the next table no longer lists them as changes.
    s.frame->Action(32879)->trigger();
    ExpectCommands(*s.frame, With(viewing, {{32882, C}, {32811, E}, {32879, E}}), "options flipped");
    EXPECT_EQ(s.frame->PaneText(CMainFrame::kCorrection).toStdString(), "Show Correction: Off");
    s.frame->Action(32811)->trigger();
    EXPECT_EQ(s.frame->PaneText(CMainFrame::kCorrection).toStdString(), "Show Correction: On");

    // Slave mode off.
    s.frame->Action(32880)->trigger();
    EXPECT_FALSE(s.core().IsSlaveMode());
    EXPECT_TRUE(s.frame->MeterToolbar().WeightingList()->isEnabled());
    ExpectCommands(*s.frame, With(viewing, {{32882, C}, {32880, E}, {32800, E}}), "slave mode off");

    // The e-mail set-up is offered again once it has ended.
    s.frame->Action(32885)->trigger();
    ASSERT_NE(s.view().EmailSetup(), nullptr);
    EXPECT_TRUE(s.view().EmailSetup()->isVisible());
    ExpectCommands(*s.frame, With(viewing, {{32882, C}, {32880, E}, {32800, E}, {32885, D}}), "e-mail set-up open");
    s.view().EmailSetup()->reject();
    ExpectCommands(*s.frame, With(viewing, {{32882, C}, {32880, E}, {32800, E}}), "e-mail set-up ended");
    // OK hands the record over to the main view.
    s.frame->Action(32885)->trigger();
    // The command was triggered afresh after the reject, so this set-up is open again when the
    // field is filled.
    s.view().EmailSetup()->SubjectField()->setText(QStringLiteral("Kalvora"));
    s.view().EmailSetup()->accept();
    EXPECT_FALSE(s.view().EmailSetup()->IsBusy());
    EXPECT_STREQ(s.core().Settings().email.subject, "Kalvora");

    // Logging, with the graph span commands and their marks.
    StartLog(s, dir.file("running.leq"));
    // Built on the idle table and not on the viewing one, as most viewing commands are greyed
    // while logging. 32882 keeps the mark from the earlier toggle but is disabled, hence DC. 32800
    // stays D from the idle table although slave mode is off.
    const Expectation logging =
        With(kIdle, {{32803, D}, {32810, D}, {32802, D}, {32882, DC}, {32864, E}, {32865, E}, {32866, C},
                     {32799, D}, {32876, D}, {32880, D}, {57607, D}});
    ExpectCommands(*s.frame, logging, "logging");
    // The three span commands behave like radio buttons: the mark moves to 32865, and 32866 falls
    // back to enabled without a mark.
    s.frame->Action(32865)->trigger();
    ExpectCommands(*s.frame, With(logging, {{32865, C}, {32866, E}}), "logging, last hour");
    s.frame->Action(32864)->trigger();
    ExpectCommands(*s.frame, With(logging, {{32864, C}, {32866, E}}), "logging, last 15 min");
    // The visible span is in seconds, and 15 minutes are 900.
    EXPECT_EQ(s.view().GraphPage().VisibleTime(), 900u);
    // Slave mode cannot be switched while logging, even by the command itself.
    s.view().OnCommand(32880);
    EXPECT_FALSE(s.core().IsSlaveMode());
}

TEST(MainFrameCommands, PromptsTextsAndAccelerators) {
    Shell s;
    EXPECT_EQ(s.frame->Action(32803)->statusTip().toStdString(), "Open an existing logfile and view the contents");
    EXPECT_EQ(s.frame->Action(57607)->statusTip().toStdString(), "Print the active document");
    EXPECT_EQ(s.frame->Action(57607)->toolTip().toStdString(), "Print");
    EXPECT_EQ(s.frame->Action(32879)->toolTip().toStdString(), "Show correction");
    EXPECT_EQ(s.frame->Action(32799)->text().toStdString(), "&Level Meter");
    EXPECT_EQ(s.frame->Action(32802)->text().toStdString(), "&Export Log");
    EXPECT_TRUE(s.frame->Action(32771)->statusTip().isEmpty());
    EXPECT_EQ(s.frame->Action(57607)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Looks through the whole list of shortcuts, since Ctrl+Insert need not be the first one.
    EXPECT_TRUE(s.frame->Action(57634)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Insert)));
    EXPECT_EQ(s.frame->Action(57670)->shortcut(), QKeySequence(Qt::Key_F1));

    // Menus in their order, and the tool bar's buttons.
    QStringList menus;
    for (QAction* a : s.frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Setup", "&Help"}));
    QList<unsigned> buttons;
    // Separators are recorded as 0 and buttons by the command id in their data, so one list checks
    // both the order and the grouping.
    for (QAction* a : s.frame->MainToolBar().actions())
        buttons << (a->isSeparator() ? 0u : a->data().toUInt());
    EXPECT_EQ(buttons, QList<unsigned>({57634, 0, 57607, 57609, 0, 57667, 0, 32878, 32879}));

    // The panes are wide enough for their sizing texts while there is room.
    const QLabel* email = s.frame->PaneLabel(CMainFrame::kEmail);
    EXPECT_GE(email->sizeHint().width(), email->fontMetrics().horizontalAdvance("EMail Success: XXXXXX"));

    CAboutDlg about;
    EXPECT_EQ(about.findChild<QLabel*>("version")->text().toStdString(), "Kalvora Beta, Version 1.00");
    // Only the fixed beginning is compared, as the date itself changes with the build.
    EXPECT_TRUE(about.findChild<QLabel*>("buildDate")->text().startsWith("Build date:  "));
    EXPECT_FALSE(about.findChild<QLabel*>("icon")->pixmap().isNull());  // the program's own icon
}

TEST(MainFrameCommands, ViewTogglesShowAndHideTheBars) {
    Shell s;
    s.frame->show();
    s.frame->Action(32771)->trigger();
    // isHidden reports the bar's own state. isVisible would also be false if a parent were not
    // shown.
    EXPECT_TRUE(s.frame->LevelMeterBar().isHidden());
    s.frame->Action(32805)->trigger();
    EXPECT_TRUE(s.frame->MeterToolBarHolder().isHidden());
    s.frame->Action(59393)->trigger();
    EXPECT_TRUE(s.frame->statusBar()->isHidden());
    // The main tool bar was not toggled, so 59392 must still be checked, which shows that the
    // other toggles left it alone.
    ExpectCommands(*s.frame, {{32771, E}, {32805, E}, {59393, E}, {59392, C}}, "bars hidden");
    s.frame->Action(32771)->trigger();
    s.frame->Action(32805)->trigger();
    EXPECT_FALSE(s.frame->LevelMeterBar().isHidden());
    EXPECT_FALSE(s.frame->MeterToolBarHolder().isHidden());
}

TEST(MainFrameCloseGuard, QuittingWhileLoggingIsRefused) {
    TempDir dir;
    Shell s;
    s.frame->show();
    StartLog(s, dir.file("guard.leq"));
    // close returns false when the close event is refused.
    EXPECT_FALSE(s.frame->close());
    EXPECT_TRUE(s.frame->isVisible());
    ASSERT_FALSE(s.prompt.messages.empty());
    EXPECT_EQ(s.prompt.messages.back().text, "Log is in progress, please stop the log before you quit.");
    EXPECT_EQ(s.prompt.messages.back().icon, MsgIcon::Error);

    // Exit goes the same way.
    s.frame->Action(57665)->trigger();
    EXPECT_TRUE(s.frame->isVisible());

    // Logging has to end first, since the same close call is expected to succeed below.
    s.core().StartStopLog(false, false, false);  // the question is answered Yes
    ASSERT_FALSE(s.core().IsLogging());
    EXPECT_FALSE(s.frame->MeterToolbar().WeightingList()->isEnabled()) << "slave mode keeps the weighting closed";
    EXPECT_TRUE(s.frame->close());
}

TEST(MainFramePlacement, RectAndMaximizedRoundTrip) {
    testsupport::ScopedSettingsDir settings;
    {
        Shell s;
        s.frame->show();
        // The test changes the geometry only once the frame reports its placement as ready, so
        // that start-up does not overwrite it.
        ASSERT_TRUE(SpinUntil([&] { return s.frame->PlacementReady(); }, 2000));
        s.frame->setGeometry(100, 120, 700, 500);
        QCoreApplication::processEvents();
    }
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Main, false));
        std::int32_t rect[4] = {};
        ASSERT_TRUE(reg.ReadRecord("Window Rect", rect, sizeof rect));
        // The record holds left, top, right and bottom, not a width and height: 100 + 700 gives
        // 800, and 120 + 500 gives 620.
        EXPECT_EQ(std::vector<std::int32_t>(rect, rect + 4), (std::vector<std::int32_t>{100, 120, 800, 620}));
        // Preset to the opposite of the expected value, so a read that left the variable alone
        // would fail the check.
        bool maximized = true;
        ASSERT_TRUE(reg.ReadBool("Maximized", maximized));
        EXPECT_FALSE(maximized);
    }
    {
        Shell s;
        s.frame->show();
        ASSERT_TRUE(SpinUntil([&] { return s.frame->PlacementReady(); }, 2000));
        EXPECT_EQ(s.frame->geometry(), QRect(100, 120, 700, 500));
        // Maximizing changes the frame's geometry, yet the stored rectangle must remain the one
        // set before. Otherwise restoring the window later would have no normal size to return to.
        s.frame->showMaximized();
        ASSERT_TRUE(SpinUntil([&] { return s.frame->isMaximized(); }, 2000));
        QCoreApplication::processEvents();
    }
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Main, false));
        std::int32_t rect[4] = {};
        ASSERT_TRUE(reg.ReadRecord("Window Rect", rect, sizeof rect));
        EXPECT_EQ(std::vector<std::int32_t>(rect, rect + 4), (std::vector<std::int32_t>{100, 120, 800, 620}))
            << "the rectangle stays the last normal one";
        bool maximized = false;
        ASSERT_TRUE(reg.ReadBool("Maximized", maximized));
        EXPECT_TRUE(maximized);
    }
    {
        Shell s;
        s.frame->show();
        ASSERT_TRUE(SpinUntil([&] { return s.frame->PlacementReady(); }, 2000));
        // Nothing in this block maximizes the frame, so the state can come only from the store.
        EXPECT_TRUE(SpinUntil([&] { return s.frame->isMaximized(); }, 2000));
    }
}

TEST(MainFramePlacement, TheLevelMeterBarKeepsItsPlaceAndSize) {
    testsupport::ScopedSettingsDir settings;
    // One round of the program: start, wait for the placement, act, close. The Shell is destroyed
    // when the lambda ends, so the next round or registry read sees what was saved.
    const auto run = [](const std::function<void(CMainFrame&)>& act) {
        Shell s;
        s.frame->show();
        ASSERT_TRUE(SpinUntil([&] { return s.frame->PlacementReady(); }, 2000));
        QCoreApplication::processEvents();
        act(*s.frame);
        QCoreApplication::processEvents();
        s.frame->close();  // hidden first, as when the program ends
    };
    // Position 300, 200 and size 150 by 420, stored further down as the edges 300, 200, 450 and
    // 620.
    const QRect floating(300, 200, 150, 420);
    run([&](CMainFrame& f) {
        CVUBar& bar = f.LevelMeterBar();
        EXPECT_FALSE(bar.isFloating());
        EXPECT_EQ(f.dockWidgetArea(&bar), Qt::RightDockWidgetArea) << "the default";
        bar.setFloating(true);
        bar.setGeometry(floating);
    });
    run([&](CMainFrame& f) {
        CVUBar& bar = f.LevelMeterBar();
        EXPECT_TRUE(bar.isFloating());
        EXPECT_EQ(bar.geometry(), floating);
        f.UpdateCommandUI();
        EXPECT_TRUE(f.Action(32771)->isChecked()) << "View > Level Meter: shown";
        // Docked on the left, wider than it came.
        bar.setFloating(false);
        f.addDockWidget(Qt::LeftDockWidgetArea, &bar);
        // Lets the dock layout settle in its new area before a width is asked of it.
        QCoreApplication::processEvents();
        f.resizeDocks({&bar}, {180}, Qt::Horizontal);
    });
    int width = 0;
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Main, false));
        // Seven values: the floating flag, the dock area, the four edges of the floating place,
        // and last the docked width.
        std::int32_t place[7] = {};
        ASSERT_TRUE(reg.ReadRecord("Level Meter Placement", place, sizeof place));
        EXPECT_EQ(place[0], 0) << "docked";
        EXPECT_EQ(place[1], Qt::LeftDockWidgetArea);
        EXPECT_EQ(std::vector<std::int32_t>(place + 2, place + 6), (std::vector<std::int32_t>{300, 200, 450, 620}))
            << "the last floating place is kept for the next float";
        width = place[6];
        // The layout may miss the requested 180 by a little, so two pixels are allowed. The next
        // round then has to restore exactly the stored number.
        EXPECT_NEAR(width, 180, 2);
    }
    run([&](CMainFrame& f) {
        CVUBar& bar = f.LevelMeterBar();
        EXPECT_FALSE(bar.isFloating());
        EXPECT_EQ(f.dockWidgetArea(&bar), Qt::LeftDockWidgetArea);
        EXPECT_EQ(bar.width(), width);
    });
    // A floating place on no screen (a monitor gone) docks the bar instead.
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Main, true));
        // Marked as floating, 200 by 400 in size, far off to the upper left. The bottom area is
        // neither the default nor the one saved before, so finding the bar there proves that this
        // record was read.
        const std::int32_t place[7] = {1, Qt::BottomDockWidgetArea, -30000, -30000, -29800, -29600, 150};
        ASSERT_TRUE(reg.WriteRecord("Level Meter Placement", place, sizeof place));
    }
    run([&](CMainFrame& f) {
        EXPECT_FALSE(f.LevelMeterBar().isFloating());
        EXPECT_EQ(f.dockWidgetArea(&f.LevelMeterBar()), Qt::BottomDockWidgetArea);
    });
}

TEST(MainFramePlacement, AnEmptyOrInvertedRectIsIgnored) {
    // The three rectangles fail in different ways: a width of 300 - 300 = 0, a width of 200 - 300
    // = -100, and a height of 300 - 400 = -100.
    for (const std::vector<std::int32_t>& saved : {std::vector<std::int32_t>{300, 100, 300, 500},
                                                   std::vector<std::int32_t>{300, 100, 200, 500},
                                                   std::vector<std::int32_t>{100, 400, 700, 300}}) {
        // A new folder for each round, so nothing saved by the previous Shell reaches the next
        // one.
        testsupport::ScopedSettingsDir settings;
        {
            GRegistry reg;
            ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Main, true));
            // 16 bytes are the four 32-bit edges. The record is written before the Shell exists,
            // as the placement is taken from the store at start-up.
            reg.WriteRecord("Window Rect", saved.data(), 16);
            reg.WriteBool("Maximized", true);
        }
        Shell s;
        // Taken before show, this is the frame's own starting size, which a rejected rectangle
        // must leave alone.
        const QSize before = s.frame->size();
        s.frame->show();
        ASSERT_TRUE(SpinUntil([&] { return s.frame->PlacementReady(); }, 2000));
        EXPECT_EQ(s.frame->size(), before) << saved[0] << "," << saved[1] << "," << saved[2] << "," << saved[3];
        // Maximized was stored as true, but it is dropped together with the unusable rectangle.
        EXPECT_FALSE(s.frame->isMaximized());
    }
}

TEST(ApplicationStartUp, AMissingCommandLineFileIsReportedAndDropped) {
    TempDir dir;
    testsupport::RecordingPrompt prompt;
    ScriptedForms forms;
    TestApp();
    const std::string missing = dir.file("gone.leq");
    // The prompt and the forms are declared before the application, which receives their
    // addresses, so they are destroyed after it.
    CLRApp app(&forms, &prompt);
    CLRApp::CommandLine line = CLRApp::ParseCommandLine({QString::fromStdString(missing)});
    // A missing file is no reason to give up: start-up still succeeds, and the document is left
    // without a path.
    ASSERT_TRUE(app.InitInstance(line, QuietOptions()));
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.front().text, "The file \"" + missing + "\" could not be opened!");
    EXPECT_EQ(prompt.messages.front().icon, MsgIcon::Error);
    EXPECT_TRUE(app.Doc().PathName().empty());
    // No device is set: the first run asks for it instead of reading.
    EXPECT_TRUE(SpinUntil([&] { return forms.deviceShown == 1; }, 2000));
    EXPECT_FALSE(app.MainFrame()->View().Core().IsReading());
}

TEST(ApplicationStartUp, ALogNamedOnTheCommandLineIsOpened) {
    TempDir dir;
    testsupport::RecordingPrompt prompt;
    ScriptedForms forms;
    TestApp();
    // The name contains a space, so the path must pass through the command line as one argument.
    // The title then shows it without folder and ending.
    const std::string path = WriteLog(dir.file("Festival night.leq"), 4);
    CLRApp app(&forms, &prompt);
    ASSERT_TRUE(app.InitInstance(CLRApp::ParseCommandLine({QString::fromStdString(path)}), QuietOptions()));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(app.Doc().PathName(), path);
    EXPECT_EQ(app.MainFrame()->View().Core().Log().RecordCount(), 4u);
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), "Festival night - Kalvora");
    EXPECT_EQ(app.MainFrame()->View().Tabs().currentIndex(), 0);
}
