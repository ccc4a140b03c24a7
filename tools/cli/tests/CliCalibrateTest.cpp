// kalvora-cli calibrate against the device simulator's calibrator.

#include "base/GRegistry.h"
#include "base/MainSettings.h"
#include "mic/MicData.h"
#include "mic/tests/CalibratorPeer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::RunCommand;

// Runs the real program as a child process against a simulated device and checks three things: its
// exit status, its output and what the device holds afterwards.
class CliCalibrate : public ::testing::Test {
protected:
    // May be called again within a test to go on with another deviation. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void StartCalibrator(const std::string& deviation) {
        ASSERT_TRUE(peer.Start({"--mic-deviation", deviation})) << peer.child.output();
    }

    // The reference level is fixed at 94 dB, so the deviation alone decides the expected offset.
    int Calibrate(std::vector<std::string> extra, std::string& out) {
        std::vector<std::string> argv = {testsupport::BinDir() + "/kalvora-cli", "calibrate", "--device",
                                         "127.0.0.1:" + std::to_string(peer.port), "--level", "94"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunCommand(argv, &out);
    }

    // Asks the simulator instead of trusting the command's own report of a write.
    double DeviceOffset() { return peer.FieldCalibration(); }

    CalibratorPeer peer;
};

TEST_F(CliCalibrate, WritesDeviceDatabaseAndSettingsAndChecksLater) {
    StartCalibrator("1.5");
    std::string out;
    ASSERT_EQ(Calibrate({"--dry-run", "--json"}, out), 0) << out;
    // The microphone reads 1.5 dB too high, so the correction is -1.5. The dry run must report it
    // and yet leave the device at 0.0, which is why it comes before the real run.
    EXPECT_NE(out.find("\"newOffset\":-1.5"), std::string::npos) << out;
    EXPECT_NE(out.find("\"written\":false"), std::string::npos) << out;
    EXPECT_NE(out.find("\"spread\":0"), std::string::npos) << out;  // a steady tone
    EXPECT_NE(out.find("\"steady\":true"), std::string::npos) << out;
    EXPECT_EQ(DeviceOffset(), 0.0);

    ASSERT_EQ(Calibrate({}, out), 0) << out;
    EXPECT_NE(out.find("Offset:       0.0 dB -> -1.5 dB"), std::string::npos) << out;
    // 1.5 dB as a factor is 10^(1.5/20) = 1.1885.
    EXPECT_NE(out.find("Sensitivity:  1.0000 -> 1.18"), std::string::npos) << out;
    EXPECT_EQ(DeviceOffset(), -1.5);
    MainSettings settings;
    // Settings and database are loaded afresh in this process, so the values can only be found if
    // the command saved them.
    LoadMainSettings(settings);
    EXPECT_STREQ(settings.record.channelTitle[0], "Tarnvik m740 s2404117");
    EXPECT_NEAR(settings.record.micSensitivity[0], 1.1885, 0.001);
    CMicCalDatabase db(GRegistry::SettingsDirectory() + "/Microphones.db");
    MicRecord stored;
    ASSERT_TRUE(db.Find("Tarnvik m740 s2404117", stored));
    EXPECT_NEAR(stored.sensitivity, 1.1885, 0.001);

    // A check with the same microphone passes; once it reads 1.5 dB lower, it warns and still writes.
    ASSERT_EQ(Calibrate({"--check"}, out), 0) << out;
    // The stored sensitivity is still 1.1885 from the runs above, while this microphone gives 1.0:
    // a difference of 1.5 dB, over the 0.5 dB limit, hence status 3. The new offset is 0.0, so the
    // written flag is what tells of the write.
    StartCalibrator("0");
    EXPECT_EQ(Calibrate({"--check", "--json"}, out), 3) << out;
    EXPECT_NE(out.find("differ more than 0.5dB"), std::string::npos) << out;
    EXPECT_NE(out.find("\"written\":true"), std::string::npos) << out;
    EXPECT_EQ(DeviceOffset(), 0.0);
}

TEST_F(CliCalibrate, RefusalsAndUsageErrors) {
    // A deviation of 13 dB would need an offset of -13, which is refused; the device must keep its
    // 0.0.
    StartCalibrator("13");
    std::string out;
    EXPECT_EQ(Calibrate({}, out), 1);
    EXPECT_NE(out.find("out of range"), std::string::npos) << out;
    EXPECT_EQ(DeviceOffset(), 0.0);

    // A club night on the microphone: refused, with what was measured in the JSON.
    ASSERT_TRUE(peer.Start({}, "club")) << peer.child.output();
    ASSERT_EQ(Calibrate({"--json"}, out), 1) << out;
    EXPECT_NE(out.find("kalvora-cli calibrate: The signal is not steady: is the calibrator on the microphone?\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\"steady\":false"), std::string::npos) << out;
    EXPECT_NE(out.find("\"spread\":"), std::string::npos) << out;
    EXPECT_NE(out.find("\"meanLevel\":"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // the JSON object and the one line
    ASSERT_EQ(Calibrate({}, out), 1) << out;
    // Without --json the whole output is the reason, with no partial result before it.
    EXPECT_EQ(out, "kalvora-cli calibrate: The signal is not steady: is the calibrator on the microphone?\n");
    EXPECT_EQ(DeviceOffset(), 0.0);

    EXPECT_EQ(Calibrate({"--frequency", "5"}, out), 2) << out;
    // Called directly because Calibrate would add the --level whose absence is tested here.
    EXPECT_EQ(RunCommand({testsupport::BinDir() + "/kalvora-cli", "calibrate", "--device", "127.0.0.1"}, &out), 2);
    EXPECT_NE(out.find("--level"), std::string::npos) << out;
    EXPECT_EQ(RunCommand({testsupport::BinDir() + "/kalvora-cli", "calibrate", "--help"}, &out), 0);

    // A port on which nothing listens stands for a device that is switched off; that is status 1,
    // not a usage error.
    const int silent = testsupport::FreeUdpPort();
    EXPECT_EQ(RunCommand({testsupport::BinDir() + "/kalvora-cli", "calibrate", "--device",
                          "127.0.0.1:" + std::to_string(silent), "--level", "94"},
                         &out),
              1);
    EXPECT_NE(out.find("no device answers"), std::string::npos) << out;
}

}  // namespace
