// The main window against the device simulator: readings reach the meter, a
// log started from the meter toolbar gets its record, and the stop completes it.

#include "app/ui/tests/ShellTestSupport.h"
#include "display/ui/CHoverToggleButton.h"
#include "display/ui/CMeterToolbar.h"
#include "log/CLeqData.h"
#include "tests/support/DevSim.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace shelltest;

// The steps build on each other: readings have to flow before the reset and the log are tried, and
// the file is loaded only after the stop has completed it.
TEST(ShellEndToEnd, ReadsThenLogsARecordFromTheMeterToolbar) {
    testsupport::TempDir dir;
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club", "--name", "Hall A", "--location", ""}))
        << sim.output();
    CMainViewCore::Options options = QuietOptions();
    options.link = DeviceLinkSettings{"quorden", port};
    options.pollOnWorker = true;
    Shell s(options);
    s.core().Settings().record.deviceAddress = 0x7F000001;
    s.frame->show();
    int shown = 0;
    QObject::connect(&s.view(), &CMainView::readingShown, [&] { ++shown; });
    s.view().OnInitialUpdate();

    ASSERT_TRUE(SpinUntil([&] { return shown >= 4; }, 5000)) << "no readings";
    EXPECT_TRUE(s.core().IsReading());
    // "Untitled" stands while no log is open; "Hall A" is the name given to the simulator, so it
    // has come from the device.
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "Untitled - Kalvora [Hall A]");
    EXPECT_TRUE(s.prompt.messages.empty());
    EXPECT_FALSE(s.frame->MeterToolbar().ElapsedField()->text().isEmpty());

    // Reset outside a log restarts the reading, and readings keep coming.
    QTest::mouseClick(s.frame->MeterToolbar().ResetButton(), Qt::LeftButton);
    const int afterReset = shown;
    // Waiting for two means that a single reading already under way at the click is not enough.
    ASSERT_TRUE(SpinUntil([&] { return shown >= afterReset + 2; }, 3000));
    EXPECT_TRUE(s.core().IsReading());

    StartFormData form;
    form.fileName = dir.file("e2e.leq");
    form.event = "Sound check";
    // Queued before the click, because ScriptedForms answers from this queue and refuses the form
    // when it is empty.
    s.forms.startForms.push_back(form);
    CMeterToolbar& bar = s.frame->MeterToolbar();
    QTest::mouseClick(bar.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(s.core().IsLogging()) << (s.prompt.messages.empty() ? "" : s.prompt.messages.back().text);
    // The record is due after about ten seconds, so 14 seconds leave some four to spare.
    ASSERT_TRUE(SpinUntil([&] { return s.core().Log().RecordCount() >= 1; }, 14000)) << "no record arrived";

    // The stop asks its question during the click, so the answer has to be in place first.
    s.prompt.answers = {MsgAnswer::Yes};
    QTest::mouseClick(bar.StopButton(), Qt::LeftButton);
    ASSERT_FALSE(s.core().IsLogging());
    EXPECT_TRUE(s.core().IsReading()) << "the reading goes on after the log";

    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(dir.file("e2e.leq"), noData)) << log.getError();
    ASSERT_GE(log.records.size(), 1u);
    EXPECT_GE(log.records.front().elapsed, 9u);
    EXPECT_LE(log.records.front().elapsed, 11u);
    EXPECT_GT(log.records.front().sessionLeq, 30.0);
    EXPECT_LT(log.records.front().sessionLeq, 140.0);
    EXPECT_EQ(s.frame->windowTitle().toStdString(), "e2e - Kalvora [Hall A]");
}
