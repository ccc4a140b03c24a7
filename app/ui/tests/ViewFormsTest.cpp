/*
 * Runs the real dialogs behind CViewForms and checks what they hand back to the caller and to the
 * core. Each of these calls blocks while its dialog is open, so a test first arms WhenModal with
 * the clicks and keys, then makes the call, then looks at the result. Where a device is needed, a
 * simulator process on the loopback address answers on its own port. Two tests attach a core to
 * the forms and follow the outcome into its settings or its device link.
 */
#include "app/ui/CViewForms.h"
#include "device/ui/CIPAddressField.h"
#include "device/ui/CTarnvikDeviceDlg.h"
#include "tests/support/QtTestEnv.h"
#include "log/ui/CStopLog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// `prompt` is declared before `scope`, which refers to it, so it is built first and destroyed
// last.
class ViewFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A QWidget needs the application object, so the frame is made here and not in a member
        // initializer.
        TestApp();
        frame = std::make_unique<QWidget>();
    }
    testsupport::RecordingPrompt prompt;
    testsupport::ScopedPrompt scope{prompt};
    std::unique_ptr<QWidget> frame;
};

}  // namespace

TEST_F(ViewFormsTest, StopFormHandsTheEntryToTheCore) {
    CViewForms forms(frame.get());
    std::string entry;
    WhenModal([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Stop Logging"));
        QTest::keyClicks(static_cast<CStopLog&>(dlg).PasswordField(), QStringLiteral("abcd"));
        Click(dlg, QStringLiteral("OK"));
    });
    // The form passes the typed entry to this callback, and the callback's true lets it close as
    // accepted.
    ASSERT_TRUE(forms.RunStopForm([&](const std::string& e) {
        entry = e;
        return true;
    }));
    EXPECT_EQ(entry, "abcd");
    EXPECT_FALSE(forms.RunCalibration(0, false));  // no core to calibrate for
}

TEST_F(ViewFormsTest, CalibrationRunsOnTheCoresSettingsAndDeviceLink) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "calibrator", "--mic-deviation", "0.5"}))
        << sim.output();
    CMainViewCore::Options options;
    options.loadSettings = false;
    options.saveSettings = false;
    // The port is the one the simulator reported, so the calibration can reach it only by using
    // the core's link.
    options.link = DeviceLinkSettings{"quorden", port};
    CMainViewCore core(options);
    core.Settings().record.deviceAddress = 0x7F000001;
    CViewForms forms(frame.get(), &core);
    WhenModal([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Microphone Calibrator"));
        Click(dlg, QStringLiteral("&Calibrate"));
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(forms.RunCalibration(0, true));
    EXPECT_STREQ(core.Settings().record.channelTitle[0], "Tarnvik m740 s2404117");
    // A deviation of 0.5 dB is a factor of 10^(0.5/20), about 1.0593.
    EXPECT_NEAR(core.Settings().record.micSensitivity[0], 1.0593, 0.001);

    // Around a log, OK without a calibration is no calibration; from the menu it is.
    WhenModal([](QDialog& dlg) { Click(dlg, QStringLiteral("OK")); });
    // The calibration made above does not count here: each run needs one of its own when the
    // second argument is true.
    EXPECT_FALSE(forms.RunCalibration(0, true));
    WhenModal([](QDialog& dlg) { Click(dlg, QStringLiteral("OK")); });
    EXPECT_TRUE(forms.RunCalibration(0, false));
}

TEST_F(ViewFormsTest, DeviceSettingsUseAndReturnTheAgentPort) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--serial", "321"})) << sim.output();
    CViewForms forms(frame.get());
    // The serial starts at 5 while the simulator reports 321, so the checks can tell an untouched
    // value from one taken from the device.
    DeviceFormValues v{0x7F000001, 5, 500, false, port, "quorden"};

    WhenModal([](QDialog& dlg) { Click(dlg, QStringLiteral("&Cancel")); });
    EXPECT_FALSE(forms.RunDeviceSettings(v));
    // Cancel leaves the caller's values alone, whatever the dialog looked up when it opened.
    EXPECT_EQ(v.serial, 5u);

    WhenModal([](QDialog& dlg) {
        auto& device = static_cast<CTarnvikDeviceDlg&>(dlg);
        EXPECT_EQ(device.ConfirmedAddress(), 0x7F000001u);  // the look-up at opening found it
        // The index counts from 0, so this is the sixth rate, which has to come back as 5000.
        device.RateList()->setCurrentIndex(5);
        QTest::mouseClick(device.OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(forms.RunDeviceSettings(v));
    EXPECT_EQ(v.address, 0x7F000001u);
    EXPECT_EQ(v.serial, 321u);
    EXPECT_EQ(v.readingRate, 5000u);
    EXPECT_EQ(v.port, port);
    EXPECT_EQ(v.community, "quorden");
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ViewFormsTest, TheCommunityTypedInTheDeviceSettingsIsStored) {
    // This core keeps saving switched on, so the test needs a settings folder of its own.
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    // The simulator is set to "backstage" while the core starts with "quorden", so a successful
    // look-up shows that the typed community was used.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--community", "backstage"})) << sim.output();
    CMainViewCore::Options options;
    options.loadSettings = false;
    options.link = DeviceLinkSettings{"quorden", port};
    CMainViewCore core(options);
    CViewForms forms(frame.get(), &core);
    // The two need each other: the forms take the core in their constructor, and the core is given
    // the forms once both exist.
    core.SetForms(&forms);

    // A first run: the dialog proposes the host's network and looks nothing up.
    WhenModal([](QDialog& dlg) {
        auto& device = static_cast<CTarnvikDeviceDlg&>(dlg);
        EXPECT_EQ(device.CommunityField()->text(), QStringLiteral("quorden"));
        device.AddressField()->SetAddress(0x7F000001);
        // Without clearing, the typed text would be added to "quorden".
        device.CommunityField()->clear();
        QTest::keyClicks(device.CommunityField(), QStringLiteral("backstage"));
        QTest::mouseClick(device.GetInfoButton(), Qt::LeftButton);
        EXPECT_EQ(device.ConfirmedAddress(), 0x7F000001u);
        QTest::mouseClick(device.OkButton(), Qt::LeftButton);
    });
    core.HandleCommand(ViewCommand::TarnvikDevice);
    EXPECT_EQ(core.Device().Link().community, "backstage") << "the reading uses it at once";
    EXPECT_EQ(core.Device().Link().port, port);
    EXPECT_EQ(DeviceLinkSettings::Load().community, "backstage") << "kept as \"SNMP Community\"";
    // 161 is the standard SNMP port, which Load() gives here although the core runs on the
    // simulator's port.
    EXPECT_EQ(DeviceLinkSettings::Load().port, 161) << "the port this run was given stays unstored";

    // Opened again, the dialog shows it and finds the device at once.
    WhenModal([](QDialog& dlg) {
        auto& device = static_cast<CTarnvikDeviceDlg&>(dlg);
        EXPECT_EQ(device.CommunityField()->text(), QStringLiteral("backstage"));
        EXPECT_EQ(device.ConfirmedAddress(), 0x7F000001u);
        Click(dlg, QStringLiteral("&Cancel"));
    });
    core.HandleCommand(ViewCommand::TarnvikDevice);
    EXPECT_EQ(core.Device().Link().community, "backstage");
}

TEST_F(ViewFormsTest, ViewLogAsksForALeqFile) {
    testsupport::TempDir dir;
    const std::string file = dir.file("club.leq");
    // The file has to exist to be picked for opening. Its content is no log, which does no harm
    // because the form only returns the path.
    std::ofstream(file) << "x";
    CViewForms forms(frame.get());
    std::string path;
    WhenModal([&](QDialog& dlg) {
        auto* files = qobject_cast<QFileDialog*>(&dlg);
        // A failing ASSERT returns from this lambda only, not from the test.
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(files->defaultSuffix(), QStringLiteral("leq"));
        EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("Logfile (*.leq)")});
        files->selectFile(QString::fromStdString(file));
        dlg.accept();  // QFileDialog hides it; the dialog base does not
    });
    ASSERT_TRUE(forms.AskLogFileToView(path));
    EXPECT_EQ(path, file);

    WhenModal([](QDialog& dlg) { dlg.reject(); });
    // A dismissed dialog must leave the caller's path as it was, not empty it.
    std::string untouched = "keep";
    EXPECT_FALSE(forms.AskLogFileToView(untouched));
    EXPECT_EQ(untouched, "keep");
}
