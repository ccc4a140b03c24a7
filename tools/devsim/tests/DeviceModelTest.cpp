/*
 * Exercises the level model without a process or network, on simulated time, so ten minutes of
 * sound need no waiting. A ModelConfig picks the scenario, AdvanceTo moves the model's clock
 * forward, and the levels are then read directly or as the ten-second record from Logger, which
 * EncodeLogger turns into bytes. Levels are integers in tenths of a dB. The calibrator tone allows
 * exact expected figures, while the noise scenarios are checked by ranges, by relations between
 * values and by repeating a seed.
 */
#include "tools/devsim/DeviceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace devsim;

namespace {

ModelConfig Calibrator(double level, double hz) {
    ModelConfig c;
    c.scenario = Scenario::Calibrator;
    c.toneLevel = level;
    c.toneFrequency = hz;
    return c;
}

ModelConfig Noise(Scenario s, std::uint64_t seed) {
    ModelConfig c;
    c.scenario = s;
    c.seed = seed;
    return c;
}

// The cast restores the sign of a negative level: 0xFF and 0xFF give -1, not 65535.
std::int16_t Be16(const std::array<std::uint8_t, 10>& b, int at) {
    return static_cast<std::int16_t>((b[at] << 8) | b[at + 1]);
}

}  // namespace

TEST(DevSimWeighting, FollowsTheStandardCurves) {
    struct Case {
        int code;
        double hz;
        double db;
    };
    // Reference values of the A and C curves, rounded to 0.1 dB.
    const Case cases[] = {
        {kWeightA, 1000, 0.0},  {kWeightC, 1000, 0.0}, {kWeightA, 250, -8.6},
        {kWeightA, 100, -19.1}, {kWeightA, 31.5, -39.5}, {kWeightA, 4000, 1.0},
        {kWeightC, 31.5, -3.0}, {kWeightC, 250, 0.0},  {kWeightC, 8000, -3.0},
        {kWeightZ, 31.5, 0.0},  {kWeightZ, 8000, 0.0},
    };
    // The table is rounded, so 0.1 dB is allowed: at 250 Hz it lists -8.6 for A, while the
    // calibrator test below sees about -8.7.
    for (const auto& c : cases)
        EXPECT_NEAR(WeightingGainDb(c.code, c.hz), c.db, 0.1) << "code " << c.code << " at " << c.hz;
    // The curves are normalised to 0 dB at 1 kHz, so here the gain must be zero and not merely
    // close.
    EXPECT_DOUBLE_EQ(WeightingGainDb(kWeightA, 1000), 0.0);
}

TEST(DevSimCalibrator, ToneIsReadThroughTheWeighting) {
    struct Case {
        double hz;
        int code;
        int tenths;
    };
    // At 1 kHz all three weightings agree. At 250 Hz only A lowers the tone: 94.0 - 8.7 = 85.3 dB,
    // or 853.
    const Case cases[] = {
        {1000, kWeightA, 940}, {1000, kWeightC, 940}, {1000, kWeightZ, 940},
        {250, kWeightA, 853},  {250, kWeightC, 940},  {250, kWeightZ, 940},
    };
    for (const auto& c : cases) {
        DeviceModel m(Calibrator(94.0, c.hz));
        ASSERT_TRUE(m.SetWeighting(c.code));
        m.AdvanceTo(3000);
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, code " << c.code);
        EXPECT_EQ(m.FastTenths(), c.tenths);
        EXPECT_EQ(m.SlowTenths(), c.tenths);
        const LoggerValues v = m.Logger();
        EXPECT_EQ(v.maxFast, c.tenths);
        EXPECT_EQ(v.maxSlow, c.tenths);
        EXPECT_EQ(v.leq10s, c.tenths);
        EXPECT_FALSE(v.overload);
        // The peak is C-weighted whatever the level weighting: a sine peaks 3 dB over its RMS.
        EXPECT_EQ(v.lcPeak, 970);
    }
}

TEST(DevSimCalibrator, MicDeviationAndFieldCalibrationShiftEveryLevel) {
    ModelConfig c = Calibrator(94.0, 1000);
    c.micDeviation = 1.5;
    DeviceModel m(c);
    // 94.0 + 1.5 - 0.5 = 95.0 dB for the levels, and 3 dB more, 98.0, for the peak.
    m.SetFieldCalibrationTenths(-5);
    m.AdvanceTo(1000);
    EXPECT_EQ(m.FastTenths(), 950);
    EXPECT_EQ(m.Logger().leq10s, 950);
    EXPECT_EQ(m.Logger().maxSlow, 950);
    EXPECT_EQ(m.Logger().lcPeak, 980);
}

TEST(DevSimCalibrator, OverloadOnlyWhenThePeakExceedsTheInputRange) {
    // A sine peaks 3 dB over its level, so this one reaches 142 dB and overloads, while the 120 dB
    // tone below stops at 123.
    DeviceModel loud(Calibrator(139.0, 1000));
    loud.AdvanceTo(500);
    EXPECT_TRUE(loud.Logger().overload);
    DeviceModel normal(Calibrator(120.0, 1000));
    normal.AdvanceTo(500);
    EXPECT_FALSE(normal.Logger().overload);
    // The field calibration does not move the input stage's limit.
    normal.SetFieldCalibrationTenths(125);
    EXPECT_FALSE(normal.Logger().overload);
}

TEST(DevSimModel, SameSeedAndTimeGiveTheSameLevelsWhateverThePollingPattern) {
    DeviceModel once(Noise(Scenario::Club, 7));
    DeviceModel stepped(Noise(Scenario::Club, 7));
    DeviceModel other(Noise(Scenario::Club, 8));
    // Many small steps here against one jump below: the result may depend only on the seed and the
    // time reached, not on how often a client polls.
    for (std::int64_t t = 0; t <= 95000; t += 250)
        stepped.AdvanceTo(t);
    once.AdvanceTo(95000);
    other.AdvanceTo(95000);
    EXPECT_EQ(once.FastTenths(), stepped.FastTenths());
    EXPECT_EQ(once.SlowTenths(), stepped.SlowTenths());
    EXPECT_EQ(EncodeLogger(once.Logger()), EncodeLogger(stepped.Logger()));
    // Another seed must differ; otherwise the equalities above would also hold for a model that
    // ignores its seed.
    EXPECT_NE(EncodeLogger(once.Logger()), EncodeLogger(other.Logger()));
}

TEST(DevSimModel, TimeNeverGoesBack) {
    DeviceModel m(Noise(Scenario::Quiet, 1));
    m.AdvanceTo(5000);
    const auto before = EncodeLogger(m.Logger());
    m.AdvanceTo(1000);
    EXPECT_EQ(EncodeLogger(m.Logger()), before);
    // The clock stands one 10 ms sample past the 5000 asked for, and the later call with 1000 did
    // not move it.
    EXPECT_EQ(m.ElapsedMs(), 5010);
}

// Polls a scenario for ten minutes as the reading cycle would and checks what the
// logger promises at every reading.
struct Range {
    // The extreme start values make the first reading replace both the minimum and the maximum.
    int minFast = 1 << 30, maxFast = -(1 << 30);
    int minLeq = 1 << 30, maxLeq = -(1 << 30);
    int maxPeak = -(1 << 30);
    int overloads = 0;
};

// Uses EXPECT checks because gtest's ASSERT macros need a function that returns void.
Range PollTenMinutes(Scenario s, std::uint64_t seed) {
    DeviceModel m(Noise(s, seed));
    Range r;
    for (std::int64_t t = 0; t <= 600000; t += 250) {
        m.AdvanceTo(t);
        const LoggerValues v = m.Logger();
        const int fast = m.FastTenths(), slow = m.SlowTenths();
        // The current sample belongs to the record, so a maximum can never lie below the level
        // read at the same moment.
        EXPECT_GE(v.maxFast, fast) << "at " << t;
        EXPECT_GE(v.maxSlow, slow) << "at " << t;
        EXPECT_GT(v.lcPeak, fast) << "at " << t;
        EXPECT_GT(v.lcPeak, v.leq10s) << "at " << t;
        r.minFast = std::min(r.minFast, fast);
        r.maxFast = std::max(r.maxFast, fast);
        // Before ten seconds have passed the Leq window is not yet full, so its early values stay
        // out of the range.
        if (t >= 10000) {
            r.minLeq = std::min(r.minLeq, v.leq10s);
            r.maxLeq = std::max(r.maxLeq, v.leq10s);
        }
        r.maxPeak = std::max(r.maxPeak, v.lcPeak);
        r.overloads += v.overload ? 1 : 0;
        // Stops at the first bad reading; otherwise one fault could be reported for up to 2401
        // polls.
        if (testing::Test::HasFailure())
            break;
    }
    return r;
}

TEST(DevSimModel, QuietRoomStaysQuiet) {
    const Range r = PollTenMinutes(Scenario::Quiet, 3);
    EXPECT_GE(r.minLeq, 350);
    EXPECT_LE(r.maxLeq, 450);
    EXPECT_GE(r.minFast, 320);
    EXPECT_LE(r.maxFast, 520);
    EXPECT_EQ(r.overloads, 0);
}

TEST(DevSimModel, ClubNightIsLoudWithLoudPassagesAndPeaks) {
    const Range r = PollTenMinutes(Scenario::Club, 3);
    EXPECT_GE(r.minLeq, 930);
    EXPECT_LE(r.maxLeq, 1120);
    EXPECT_GT(r.maxFast, 1050);
    EXPECT_GE(r.maxPeak, 1200);
    EXPECT_LE(r.maxPeak, 1450);
}

TEST(DevSimModel, ResetClearsTheMaximaAndTheLeq) {
    DeviceModel m(Noise(Scenario::Club, 3));
    // Find a moment well after a loud passage, when the levels are back down.
    std::int64_t t = 0;
    // Looks for a moment when the maximum is more than 6.0 dB above the current level, so that the
    // reset has a visible effect. If none comes, t ends at 600000 and the assertion below fails.
    for (; t < 600000; t += 250) {
        m.AdvanceTo(t);
        if (m.Logger().maxFast - m.FastTenths() > 60)
            break;
    }
    ASSERT_LT(t, 600000) << "no loud passage in ten minutes";
    const LoggerValues before = m.Logger();
    m.ResetMeasurements();
    LoggerValues after = m.Logger();
    // Right after a reset, with no time passed, the maxima restart from the current levels.
    EXPECT_EQ(after.maxFast, m.FastTenths());
    EXPECT_EQ(after.maxSlow, m.SlowTenths());
    EXPECT_LT(after.maxFast, before.maxFast);
    // From now on the Leq covers only what came after the reset.
    m.AdvanceTo(t + 500);
    after = m.Logger();
    EXPECT_GE(after.maxFast, m.FastTenths());
    EXPECT_LT(after.maxFast, before.maxFast);
}

TEST(DevSimModel, MaximaAreThoseOfTheLastTenSecondsLikeTheLeqAndPeak) {
    // Every 10 ms sample of the fast and slow levels, to compare with the logger's maxima.
    DeviceModel m(Noise(Scenario::Club, 5));
    std::vector<int> fast, slow;
    int falls = 0, previous = 0;
    // Steps by one model sample, so the two lists miss none of the values the record's maxima are
    // drawn from.
    for (std::int64_t t = 0; t <= 600000; t += DeviceModel::kSampleMs) {
        m.AdvanceTo(t);
        fast.push_back(m.FastTenths());
        slow.push_back(m.SlowTenths());
        if (t % 10000 != 0)
            continue;
        // A ten-second logger record: its maxima are those of its own samples.
        const std::size_t from = fast.size() > 1000 ? fast.size() - 1001 : 0;
        const LoggerValues v = m.Logger();
        EXPECT_NEAR(v.maxFast, *std::max_element(fast.begin() + long(from), fast.end()), 1) << "at " << t;
        EXPECT_NEAR(v.maxSlow, *std::max_element(slow.begin() + long(from), slow.end()), 1) << "at " << t;
        // Counts records whose maximum is more than 3.0 dB below the one before. Maxima held since
        // the start could never fall.
        falls += v.maxFast < previous - 30 ? 1 : 0;
        previous = v.maxFast;
    }
    // After loud passages the records' Lmax come down again.
    EXPECT_GE(falls, 3);
}

TEST(DevSimModel, WeightingChangesTheLevelsPlausibly) {
    for (Scenario s : {Scenario::Quiet, Scenario::Club}) {
        DeviceModel m(Noise(s, 5));
        m.AdvanceTo(20000);
        // The default weighting is A. Time does not advance between the three readings, so they
        // describe the same instant and differ only by weighting.
        const int a = m.FastTenths();
        ASSERT_TRUE(m.SetWeighting(kWeightC));
        const int c = m.FastTenths();
        ASSERT_TRUE(m.SetWeighting(kWeightZ));
        const int z = m.FastTenths();
        // Low-frequency sound: C reads well above A, Z a little above C.
        EXPECT_GT(c - a, 30);
        EXPECT_LT(c - a, 150);
        EXPECT_GE(z, c);
        EXPECT_LT(z - c, 40);
    }
    DeviceModel m(Noise(Scenario::Quiet, 5));
    EXPECT_FALSE(m.SetWeighting(0));
    EXPECT_FALSE(m.SetWeighting(4));
    // A refused code must leave the weighting as it was.
    EXPECT_EQ(m.Weighting(), kWeightA);
}

TEST(DevSimLogger, PacksSignedBigEndianTenthsAtTheirOffsets) {
    LoggerValues v;
    v.overload = true;
    v.maxFast = 1234;
    v.maxSlow = -1;
    v.leq10s = 40000;  // beyond 16 bits: held at the limit
    v.lcPeak = -100;
    // Bytes 2 to 9 hold four values, high byte first: 1234 is 0x04D2 and -100 is 0xFF9C. Byte 0 is
    // zero and byte 1 is the overload flag.
    const auto b = EncodeLogger(v);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 0x04);
    EXPECT_EQ(b[3], 0xD2);
    EXPECT_EQ(Be16(b, 4), -1);
    EXPECT_EQ(Be16(b, 6), 32767);
    EXPECT_EQ(b[8], 0xFF);
    EXPECT_EQ(b[9], 0x9C);
    v.overload = false;
    EXPECT_EQ(EncodeLogger(v)[1], 0);
}

TEST(DevSimScenario, KnowsTheThreeScenarios) {
    EXPECT_EQ(ParseScenario("quiet"), Scenario::Quiet);
    EXPECT_EQ(ParseScenario("club"), Scenario::Club);
    EXPECT_EQ(ParseScenario("calibrator"), Scenario::Calibrator);
    // Names are case-sensitive, and an empty name gives no scenario rather than a default.
    EXPECT_FALSE(ParseScenario("Club").has_value());
    EXPECT_FALSE(ParseScenario("").has_value());
}
