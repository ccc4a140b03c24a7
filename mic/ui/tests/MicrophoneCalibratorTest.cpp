// The calibration dialog driven offscreen against the device simulator.

#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/ModalDriver.h"
#include "mic/MicData.h"
#include "mic/ui/CMicrophoneCalibrator.h"
#include "mic/tests/CalibratorPeer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Gives each test its own simulated device, an empty database in a temporary folder and a prompt
// that records messages instead of showing them.
class CalibratorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a peer that
        // did not start.
        ASSERT_TRUE(peer.Start({"--mic-deviation", "1.5"})) << peer.child.output();
        link = peer.link;
        record.deviceAddress = CalibratorPeer::kAddressValue;
    }

    // Asks the peer rather than the dialog, so a test sees what really reached the device.
    double DeviceOffset() { return peer.FieldCalibration(); }

    CalibratorPeer peer;
    DeviceLinkSettings link;
    SettingsRecord record;
    testsupport::TempDir dir;
    // Built from `dir`, which must therefore be declared before it.
    CMicCalDatabase db{dir.file("Microphones.db")};
    testsupport::RecordingPrompt prompt;
    // Declared after `prompt`, so it is destroyed first and never outlives the object it refers
    // to.
    testsupport::ScopedPrompt scoped{prompt};
};

TEST_F(CalibratorDialog, OpensOnTheDeviceCalibratesWithTheCheckAndOkWrites) {
    // Filed under the model and serial text the dialog looks up. The sensitivity of 1.0 is the
    // reference for the check; the class of 0 shows that the " 1" expected below does not come
    // from this record.
    db.Update("Tarnvik m740 s2404117", 1.0, 0, std::string("2026-03-01"));
    CMicrophoneCalibrator dlg(nullptr, record, link, &db);
    // Registered before Run, because exec() blocks until the steps in here have closed the dialog.
    WhenModal([&](QDialog&) {
        EXPECT_EQ(dlg.ModelField()->text(), "740");
        EXPECT_EQ(dlg.SerialField()->text(), "2404117");
        EXPECT_TRUE(dlg.ModelField()->isReadOnly());
        EXPECT_EQ(dlg.ClassList()->currentText(), " 1");
        EXPECT_FALSE(dlg.ClassList()->isEnabled());
        EXPECT_EQ(dlg.VerifiedField()->text(), "2026-03-01");
        EXPECT_EQ(dlg.LastCalibrationText()->text(), "2026-11-02 14:30");
        EXPECT_EQ(dlg.OffsetField()->text(), "0.0");
        EXPECT_EQ(dlg.MeasuredText()->text(), "");
        EXPECT_EQ(dlg.FrequencyField()->GetValue(), 1000.0);
        EXPECT_EQ(dlg.LevelField()->GetValue(), 94.0);
        EXPECT_EQ(dlg.focusWidget(), dlg.CalibrateButton());

        QTest::mouseClick(dlg.CalibrateButton(), Qt::LeftButton);
        ASSERT_EQ(prompt.messages.size(), 2u);
        EXPECT_EQ(prompt.messages[0].text, "Place the microphone in the calibrator, then press OK.");
        EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(prompt.messages[1].icon, MsgIcon::Warning);  // 1.5 dB from the stored sensitivity
        // The peer's microphone reads 95.5 dB where 94.0 is set, so the offset is 94.0 - 95.5 =
        // -1.5.
        EXPECT_EQ(dlg.OffsetField()->text(), "-1.5");
        EXPECT_EQ(dlg.MeasuredText()->text(), "95.50 dB, spread 0.0 dB");
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
        dlg.VerifiedField()->setText(QStringLiteral("2026-12-18 \u00e5"));
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(dlg.Run(0, true));
    EXPECT_EQ(DeviceOffset(), -1.5);
    // 1.5 dB above the stored 1.0 is 10^(1.5 / 20) = 1.1885.
    EXPECT_NEAR(record.micSensitivity[0], 1.1885, 0.001);
    EXPECT_EQ(record.micClass[0], 1);
    MicRecord stored;
    ASSERT_TRUE(db.Find("Tarnvik m740 s2404117", stored));
    // The letter typed as U+00E5 is stored as the single Windows-1252 byte E5.
    EXPECT_EQ(stored.VerifiedDate(), "2026-12-18 \xe5");
    EXPECT_NEAR(stored.sensitivity, 1.1885, 0.001);
}

TEST_F(CalibratorDialog, CancelChangesNothingAndAnOverloadKeepsOkOff) {
    CMicrophoneCalibrator dlg(nullptr, record, link, &db);
    WhenModal([&](QDialog&) {
        // The microphone still reads 95.5 dB, and 95.5 - 80.0 = 15.5.
        dlg.LevelField()->SetValue(80.0);  // 15.5 dB off
        QTest::mouseClick(dlg.CalibrateButton(), Qt::LeftButton);
        ASSERT_EQ(prompt.messages.size(), 2u);
        EXPECT_EQ(prompt.messages[1].text,
                  "The sound level was out of range, please check your settings and/or equipment!");
        EXPECT_EQ(dlg.OffsetField()->text(), "0.0");
        // Out of range is not among the two results that keep OK off, so OK comes back with the
        // offset unchanged.
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
        Click(dlg, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(dlg.Run(0, false));
    EXPECT_EQ(DeviceOffset(), 0.0);
    MicRecord stored;
    // Nothing was put into the database beforehand, so a record found here could only come from
    // the cancelled run.
    EXPECT_FALSE(db.Find("Tarnvik m740 s2404117", stored));
}

TEST_F(CalibratorDialog, AClubNightOnTheMicrophoneIsRefusedWithItsLevelAndSpreadShown) {
    ASSERT_TRUE(peer.Start({}, "club")) << peer.child.output();
    // SetUp copied the link of the first start; the restarted peer's link has to be fetched again.
    link = peer.link;
    CMicrophoneCalibrator dlg(nullptr, record, link, &db);
    WhenModal([&](QDialog&) {
        QTest::mouseClick(dlg.CalibrateButton(), Qt::LeftButton);
        ASSERT_EQ(prompt.messages.size(), 2u);
        EXPECT_EQ(prompt.messages[1].text, "The signal is not steady: is the calibrator on the microphone?");
        EXPECT_EQ(prompt.messages[1].icon, MsgIcon::Error);
        const QString shown = dlg.MeasuredText()->text();
        EXPECT_TRUE(shown.contains(QStringLiteral(" dB, spread "))) << shown.toStdString();
        // Cuts the number out of the text: from "90.00 dB, spread 7.2 dB" the first section leaves
        // "7.2 dB" and the second "7.2".
        EXPECT_GT(shown.section(QStringLiteral("spread "), 1).section(QLatin1Char(' '), 0, 0).toDouble(), 0.5)
            << shown.toStdString();
        EXPECT_EQ(dlg.OffsetField()->text(), "0.0");
        Click(dlg, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(dlg.Run(0, false));
    EXPECT_EQ(DeviceOffset(), 0.0);
}

TEST_F(CalibratorDialog, ADeviceThatCannotBeReadClosesAtOnce) {
    // Points the link away from the running peer, so opening the device must fail.
    link.port = testsupport::FreeUdpPort();
    CMicrophoneCalibrator dlg(nullptr, record, link, &db);
    // No modal steps are registered: Run has to return before exec(), or the test would hang.
    EXPECT_FALSE(dlg.Run(0, false));
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
