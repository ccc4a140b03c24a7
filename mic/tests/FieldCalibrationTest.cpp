// The field calibration: its rules against a scripted device, and end to end
// against the device simulator's calibrator.

#include "device/CTarnvikModel40.h"
#include "mic/CFieldCalibration.h"
#include "mic/MicData.h"
#include "mic/FrequencyWeighting.h"
#include "mic/tests/CalibratorPeer.h"
#include "tests/support/FakeDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using Result = CFieldCalibration::Result;

// The calibration's rules against a scripted device.
class FieldCalibration : public ::testing::Test {
protected:
    // The scripted device holds a steady 94 dB, the calibrator level most tests pass, so a test
    // that changes nothing sees a deviation of 0.
    void SetUp() override {
        device.Edit([](testsupport::FakeDeviceScript& s) {
            s.identity = testsupport::FakeIdentity("Main", "Arena", "4189", "2345678");
            s.standing = testsupport::FakeDevice::Level(94.0);
        });
        record.deviceAddress = TextToAddress("127.0.0.1");
    }
    // Each call gives a fresh calibration over the same record, database and device. The scripted
    // maker takes the place of a network connection, and the empty sleep removes the 125 ms gaps.
    std::unique_ptr<CFieldCalibration> Make() {
        auto cal = std::make_unique<CFieldCalibration>(record, 0, db, DeviceLinkSettings{});
        cal->SetDeviceMaker(device.Maker());
        cal->SetSleep([](unsigned) {});
        return cal;
    }
    // Sets the overload flag along with the level, so a call without the second argument also ends
    // an earlier overload.
    void Standing(double level, bool overload = false) {
        device.Edit([&](testsupport::FakeDeviceScript& s) {
            s.standing = testsupport::FakeDevice::Level(level);
            s.standing.overload = overload;
        });
    }

    testsupport::FakeDevice device;
    SettingsRecord record;
    testsupport::TempDir dir;
    // Declared after `dir` because its path comes from there. Members are destroyed in reverse
    // order, so the database does its final save before `dir` goes away.
    CMicCalDatabase db{dir.file("Microphones.db")};
};

TEST_F(FieldCalibration, AReadingAtTheCalibratorLevelKeepsSensitivityAndOffset) {
    const auto cal = Make();
    ASSERT_TRUE(cal->Open());
    EXPECT_EQ(cal->MicName(), "Tarnvik m4189 s2345678");
    EXPECT_STREQ(record.channelTitle[0], "Tarnvik m4189 s2345678");
    EXPECT_EQ(cal->MicClass(), 1u);  // the device's class
    EXPECT_EQ(cal->LastCalibrationText(), "2026-11-02 14:30");  // the device's own date
    EXPECT_EQ(cal->DeviceOffset(), 0.0);

    // The reading equals the calibrator's level and A is 0 dB at 1 kHz, so the factor stays at 1.0
    // and the sensitivity check has no change to report.
    EXPECT_EQ(cal->Calibrate(1000.0, 94.0, true), Result::Done);
    EXPECT_EQ(cal->NewSensitivity(), 1.0);
    EXPECT_EQ(cal->NewOffset(), 0.0);
    EXPECT_EQ(cal->WeightingCode(), 1);
    // Also shows that Open takes no readings, as the count covers everything since the start.
    EXPECT_EQ(device.Snapshot().polls, CFieldCalibration::kReadings);
}

TEST_F(FieldCalibration, TheWeightingAtTheCalibratorFrequencyAndTheFieldCalibrationAreRemoved) {
    // A weighting lowers 250 Hz by about 8.6 dB; the readings are raised by as much.
    const double aAt250 = weighting::DeviceCodeDb(kDeviceWeightingA, 250.0);
    EXPECT_NEAR(aAt250, -8.6, 0.1);
    // The device would show about 94.0 - 8.6 = 85.4 dB; taking off the weighting of -8.6 dB must
    // bring back 94.0.
    Standing(94.0 + aAt250);
    const auto cal = Make();
    ASSERT_TRUE(cal->Open());
    EXPECT_EQ(cal->Calibrate(250.0, 94.0, false), Result::Done);
    EXPECT_EQ(cal->WeightingRemovedDb(), aAt250);
    EXPECT_NEAR(cal->MeanLevel(), 94.0, 1e-9);
    EXPECT_NEAR(cal->NewOffset(), 0.0, 1e-9);

    // C is flat there; a field calibration of +0.7 dB in the readings comes off too.
    device.Edit([](testsupport::FakeDeviceScript& s) {
        s.weighting = kDeviceWeightingC;
        s.fieldCalibration = 0.7;
    });
    // 94.7 less the field calibration of 0.7 is 94.0, and the C weighting at 250 Hz takes off
    // almost nothing more.
    Standing(94.7);
    EXPECT_EQ(cal->Calibrate(250.0, 94.0, false), Result::Done);
    EXPECT_NEAR(cal->WeightingRemovedDb(), 0.0, 0.05);
    EXPECT_NEAR(cal->MeanLevel(), 94.0 - cal->WeightingRemovedDb(), 1e-9);
    // The script changed after Open, so this value can only have been read during Calibrate.
    EXPECT_EQ(cal->OffsetBefore(), 0.7);
}

// The deviation is in dB above the calibrator's level.
struct DeviationCase {
    double deviation;
    Result result;
};

class Deviation : public FieldCalibration, public ::testing::WithParamInterface<DeviationCase> {};

TEST_P(Deviation, BeyondTwelveAndAHalfDecibelsIsOutOfRange) {
    // With +13 the device reads 107 dB for a 94 dB calibrator, past the 12.5 dB limit; with +12 it
    // reads 106 dB, which passes and gives an offset of -12.
    Standing(94.0 + GetParam().deviation);
    const auto cal = Make();
    ASSERT_TRUE(cal->Open());
    EXPECT_EQ(cal->Calibrate(1000.0, 94.0, false), GetParam().result);
    if (GetParam().result == Result::OutOfRange) {
        // Nothing of the refused run is kept for OK.
        EXPECT_FALSE(cal->Calibrated());
        EXPECT_EQ(cal->NewSensitivity(), cal->OldSensitivity());
        // Apply reports no error after a refused run, so the write counter is what proves that the
        // device was left alone.
        EXPECT_EQ(cal->Apply(cal->NewOffset(), ""), nullptr);
        EXPECT_EQ(device.Snapshot().calibrationWrites, 0);
    } else {
        EXPECT_NEAR(cal->NewOffset(), -GetParam().deviation, 1e-9);
    }
}

// Test names may not contain a minus sign, so the sign is spelled out: -13 becomes "Minus13".
INSTANTIATE_TEST_SUITE_P(Scripted, Deviation,
                         ::testing::Values(DeviationCase{13, Result::OutOfRange}, DeviationCase{-13, Result::OutOfRange},
                                           DeviationCase{12, Result::Done}, DeviationCase{-12, Result::Done}),
                         [](const auto& p) { return std::string(p.param.deviation < 0 ? "Minus" : "Plus") +
                                                    std::to_string(static_cast<int>(std::fabs(p.param.deviation))); });

TEST_F(FieldCalibration, OkWithoutCalibratingKeepsTheDeviceOffset) {
    device.Edit([](testsupport::FakeDeviceScript& s) {
        s.identity = testsupport::FakeIdentity("Main", "Arena", "740", "2404117");
        s.fieldCalibration = -0.7;
    });
    // Stored with class 2 while the device reports class 1, so the checks below can tell which of
    // the two wins.
    db.Update("Tarnvik m740 s2404117", 1.25, 2, std::string("2026-01-05"));
    const auto cal = Make();
    ASSERT_TRUE(cal->Open());
    EXPECT_EQ(cal->OldSensitivity(), 1.25);
    EXPECT_EQ(cal->VerifiedDate(), "2026-01-05");
    EXPECT_NEAR(cal->DeviceOffset(), -0.7, 1e-9);
    // 3.0 differs from the device's -0.7 on purpose: the offset must be ignored without a finished
    // calibration, while the verified date is still stored.
    EXPECT_EQ(cal->Apply(3.0, "2026-02-01"), nullptr);
    EXPECT_EQ(device.Snapshot().calibrationWrites, 0);
    EXPECT_EQ(record.micSensitivity[0], 1.25);
    EXPECT_EQ(record.micClass[0], 1);  // the device's class
    MicRecord stored;
    ASSERT_TRUE(db.Find("Tarnvik m740 s2404117", stored));
    EXPECT_EQ(stored.VerifiedDate(), "2026-02-01");
    EXPECT_EQ(stored.micClass, 1u);
}

TEST_F(FieldCalibration, AnOverloadedInputOrALostReadingIsRefused) {
    // Reading and calibrator level are both 139 dB, so the deviation is 0 and only the overload
    // flag can cause the refusal.
    Standing(139.0, true);
    const auto cal = Make();
    ASSERT_TRUE(cal->Open());
    EXPECT_EQ(cal->Calibrate(1000.0, 139.0, false), Result::Overload);
    EXPECT_FALSE(cal->Calibrated());

    Standing(94.0);
    // Two good readings and then a lost one: a run that breaks off partway must not be judged on
    // the readings it has.
    device.QueueLevels({94.0, 94.0});
    device.QueueLost();
    EXPECT_EQ(cal->Calibrate(1000.0, 94.0, false), Result::NoReading);
    EXPECT_FALSE(cal->Calibrated());
}

struct SteadyCase {
    const char* name;
    std::vector<double> readings;
    Result result;
    double spread;
};

TEST_F(FieldCalibration, TheEightReadingsMustLieWithinHalfADecibel) {
    // The spread is the highest minus the lowest reading, 104.1 - 93.8 = 10.3 for the music. A
    // spread of exactly 0.5 still passes. The last case has a mean of 65, which is 29 dB off and
    // would be out of range too, so it fixes the order of the two tests.
    const SteadyCase cases[] = {
        {"steady", {94.0, 94.1, 94.0, 93.9, 94.0, 94.1, 94.0, 94.0}, Result::Done, 0.2},
        {"half a dB apart", {94.0, 94.5, 94.0, 94.5, 94.0, 94.5, 94.0, 94.5}, Result::Done, 0.5},
        {"0.6 dB apart", {94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.6}, Result::Unsteady, 0.6},
        {"music", {95.0, 101.3, 97.2, 93.8, 99.0, 104.1, 96.6, 95.5}, Result::Unsteady, 10.3},
        // Unsteady first: a far-off mean of a moving level says nothing of the microphone.
        {"moving and far off", {60.0, 70.0, 60.0, 70.0, 60.0, 70.0, 60.0, 70.0}, Result::Unsteady, 10.0},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        device.Edit([&](testsupport::FakeDeviceScript& s) {
            s.queue.clear();
            for (double level : c.readings)
                s.queue.push_back(testsupport::FakeDevice::Level(level));
        });
        const auto cal = Make();
        ASSERT_TRUE(cal->Open());
        EXPECT_EQ(cal->Calibrate(1000.0, 94.0, false), c.result);
        EXPECT_TRUE(cal->Measured());
        EXPECT_NEAR(cal->SpreadDb(), c.spread, 1e-9);
        double sum = 0.0;
        for (double level : c.readings)
            sum += level;
        // The mean is the plain average of the dB values, not an energy average: 60 and 70 in turn
        // give 65.0, where averaging energy would give about 67.4.
        EXPECT_NEAR(cal->MeanLevel(), sum / 8.0, 1e-9);
        EXPECT_EQ(cal->Calibrated(), c.result == Result::Done);
        // A refused run still reports its mean and spread, but the proposed sensitivity and offset
        // stay as they were at opening.
        if (c.result == Result::Unsteady) {
            EXPECT_EQ(cal->NewSensitivity(), cal->OldSensitivity());
            EXPECT_EQ(cal->NewOffset(), cal->DeviceOffset());
            EXPECT_TRUE(CFieldCalibration::IsFailure(c.result));
        }
    }
    EXPECT_STREQ(CFieldCalibration::ResultText(Result::Unsteady),
                 "The signal is not steady: is the calibrator on the microphone?");
}

TEST_F(FieldCalibration, ADeviceThatDoesNotAnswerIsNotOpened) {
    device.SetAnswers(false);
    const auto cal = Make();
    EXPECT_FALSE(cal->Open());
    // Calibrate makes its own attempt to reach the device, so calling it after a failed Open gives
    // a result and not a crash.
    EXPECT_EQ(cal->Calibrate(1000.0, 94.0, false), Result::NoConnection);
}

// End to end against the device simulator's calibrator: the SNMP path and the
// offset written to the device.
class SimulatorCalibration : public ::testing::Test {
protected:
    void StartCalibrator(std::vector<std::string> extra) {
        ASSERT_TRUE(peer.Start(extra)) << peer.child.output();
        // Copied only after the start, because the port is set there.
        link = peer.link;
        record.deviceAddress = CalibratorPeer::kAddressValue;
    }

    CTarnvikModel40& Device() { return peer.device; }
    double DeviceOffset() { return peer.FieldCalibration(); }

    CalibratorPeer peer;
    DeviceLinkSettings link;
    SettingsRecord record;
    testsupport::TempDir dir;
    CMicCalDatabase db{dir.file("Microphones.db")};
};

// The microphone reads 1.5 dB high, so the 94 dB tone shows as 95.5 until the offset is written.
TEST_F(SimulatorCalibration, ADeviatingMicrophoneIsCorrectedAndALaterCheckPasses) {
    StartCalibrator({"--mic-deviation", "1.5"});
    // The simulator's tone is steady over the eight readings.
    for (int i = 0; i < CFieldCalibration::kReadings; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CFieldCalibration::kReadingGapMs));
        DeviceReading r;
        ASSERT_TRUE(Device().Poll(r));
        EXPECT_NEAR(r.splFast, 95.5, 0.05) << "reading " << i;
    }

    {
        CFieldCalibration cal(record, 0, db, link);
        ASSERT_TRUE(cal.Open());
        // The factor moves from 1.0 to 10^(1.5 / 20), about 1.19. That is a distance of 1.5 dB,
        // more than the 0.5 dB the check allows.
        EXPECT_EQ(cal.Calibrate(1000.0, 94.0, true), Result::SensitivityChanged);
        EXPECT_TRUE(cal.Calibrated());  // the warning keeps the result
        EXPECT_NEAR(cal.NewOffset(), -1.5, 0.06);
        EXPECT_EQ(cal.Apply(cal.NewOffset(), ""), nullptr);
    }
    EXPECT_NEAR(DeviceOffset(), -1.5, 1e-9);
    DeviceReading r;
    ASSERT_TRUE(Device().Poll(r));
    // 95.5 with the written offset of -1.5 gives the calibrator's 94.0.
    EXPECT_NEAR(r.splFast, 94.0, 0.05);
    EXPECT_NEAR(record.micSensitivity[0], CFieldCalibration::SensitivityFromDeviation(1.5), 0.01);

    CFieldCalibration again(record, 0, db, link);
    ASSERT_TRUE(again.Open());
    EXPECT_NEAR(again.OldSensitivity(), record.micSensitivity[0], 1e-12);
    // The device now reads 94.0, but its field calibration of -1.5 is taken off first, which gives
    // 95.5 again. The same deviation leads to the same factor as the stored one, so the check
    // passes and the offset is not applied twice.
    EXPECT_EQ(again.Calibrate(1000.0, 94.0, true), Result::Done);
    EXPECT_NEAR(again.NewOffset(), -1.5, 0.06);
}

TEST_F(SimulatorCalibration, TheClubIsRefusedAsUnsteadyAndTheCalibratorAccepted) {
    StartCalibrator({});
    {
        CFieldCalibration cal(record, 0, db, link);
        ASSERT_TRUE(cal.Open());
        EXPECT_EQ(cal.Calibrate(1000.0, 94.0, false), Result::Done);
        EXPECT_LE(cal.SpreadDb(), 0.1);
    }
    ASSERT_TRUE(peer.Start({}, "club")) << peer.child.output();
    // The restart may have changed the port, so the earlier copy of the link cannot be reused.
    link = peer.link;
    CFieldCalibration cal(record, 0, db, link);
    ASSERT_TRUE(cal.Open());
    EXPECT_EQ(cal.Calibrate(1000.0, 94.0, false), Result::Unsteady);
    EXPECT_GT(cal.SpreadDb(), CFieldCalibration::kSteadyToleranceDb);
    EXPECT_FALSE(cal.Calibrated());
    // OK after a refused run succeeds without touching the device, which the offset read back
    // below confirms.
    EXPECT_EQ(cal.Apply(cal.NewOffset(), ""), nullptr);
    EXPECT_EQ(DeviceOffset(), 0.0);  // nothing written
}

TEST(FieldCalibrationMath, SensitivityAndDistance) {
    EXPECT_EQ(CFieldCalibration::SensitivityFromDeviation(0.0), 1.0);
    EXPECT_NEAR(CFieldCalibration::SensitivityFromDeviation(20.0), 10.0, 1e-12);
    EXPECT_NEAR(CFieldCalibration::SensitivityFromDeviation(-6.0), 0.501187, 1e-6);
    // 1000 dB would be a factor of 10^50; the result is capped at e^30.
    EXPECT_EQ(CFieldCalibration::SensitivityFromDeviation(1000.0), std::exp(30.0));
    // 20 log10(2) = 6.0206, and the next line swaps the arguments to show that their order does
    // not matter.
    EXPECT_NEAR(CFieldCalibration::FactorDistanceDb(0.5, 1.0), 6.0206, 1e-4);
    EXPECT_NEAR(CFieldCalibration::FactorDistanceDb(1.0, 0.5), 6.0206, 1e-4);
    EXPECT_EQ(CFieldCalibration::CalibrationDateText(0).substr(0, 5), " Jan ");
}

}  // namespace
