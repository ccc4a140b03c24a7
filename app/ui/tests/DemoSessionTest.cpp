// kalvora --demo: the simulator as a child, settings of the session's own, and
// a message when the simulator cannot be started.

#include "base/GRegistry.h"
#include "app/ui/CDemoSession.h"
#include "app/ui/CLRApp.h"
#include "app/ui/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace shelltest;

// Starts the program in demo mode, waits for readings from the simulator it launched, and then
// checks after shutdown that neither the child process nor the session's settings remain in
// effect. The application lives in an inner block, so its destructor has run before the last
// checks. The second test covers a simulator path that does not exist.
TEST(DemoSession, ReadsFromItsOwnSimulatorWithSettingsApart) {
    TestApp();
    // Kept as a string, because the pointer from getenv may not survive a change to the
    // environment.
    const std::string userSettings = std::getenv("KALVORA_SETTINGS_DIR");
    testsupport::RecordingPrompt prompt;
    ScriptedForms forms;
    qint64 pid = 0;
    {
        CLRApp app(&forms, &prompt);
        CMainViewCore::Options options = QuietOptions();
        options.pollOnWorker = true;
        ASSERT_TRUE(app.InitInstance(CLRApp::ParseCommandLine({"--demo"}), options))
            << (prompt.messages.empty() ? "" : prompt.messages.front().text);
        ASSERT_NE(app.Demo(), nullptr);
        pid = app.Demo()->SimulatorPid();
        EXPECT_GT(pid, 0);
        EXPECT_NE(GRegistry::SettingsDirectory(), userSettings);
        EXPECT_EQ(DeviceLinkSettings::Load().port, app.Demo()->Port()) << "the session's store points at the simulator";

        CMainView& view = app.MainFrame()->View();
        EXPECT_EQ(AddressToText(view.Core().Settings().record.deviceAddress), "127.0.0.1");
        ASSERT_TRUE(SpinUntil([&] { return view.Core().ReadingsProcessed() >= 2; }, 5000)) << "no readings";
        EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), "Untitled - Kalvora [Demo stage, Main hall]");
        EXPECT_EQ(forms.deviceShown, 0);
        EXPECT_TRUE(prompt.messages.empty());
    }
    EXPECT_EQ(std::getenv("KALVORA_SETTINGS_DIR"), userSettings);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still counts as existing, so the session must also have collected it.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the simulator outlived the program";
    EXPECT_EQ(DeviceLinkSettings::Load().port, 161) << "the user's own device settings are untouched";
}

TEST(DemoSession, ASimulatorThatCannotStartIsReported) {
    TestApp();
    CDemoSession session;
    QString error;
    EXPECT_FALSE(session.StartSimulator("/nonexistent/kalvora-devsim", error));
    EXPECT_TRUE(error.startsWith("The device simulator could not be started")) << error.toStdString();
    // A failed start leaves no port behind.
    EXPECT_EQ(session.Port(), 0);
}
