#include "base/MainSettings.h"
#include "base/CThread.h"
#include "log/CLogFrameCore.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "measure/SplLayout.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Host : ILiveStatisticsHost {
    bool IsLogging() const override { return logging; }
    bool IsSlaveMode() const override { return slave; }
    void PostLogPeriodEnded() override { ++periodEnded; }
    void RequestPeriodicNotification() override { ++notifications; }
    void ResetEmailCounters() override { ++counterResets; }
    void RestartReading() override { ++restarts; }
    std::uint32_t MillisecondClock() override { return clock; }
    bool logging = false, slave = true;
    int periodEnded = 0, notifications = 0, counterResets = 0, restarts = 0;
    std::uint32_t clock = 0;
};

struct Meter : IVUDlg {
    void SetScale(double, double) override {}
    void SetReferenceLevels(double, double) override {}
    void SetWarningLevels(double, double) override {}
    void SetReadouts(double mh, double m, double l, double sessionLeq, bool, std::uint32_t) override {
        maxHold = mh;
        max = m;
        level = l;
        leq = sessionLeq;
    }
    void SetBars(const double b[10], bool, bool) override { bar0 = b[0]; }
    void Reset(bool) override { ++resets; }
    void Refresh() override {}
    double maxHold = 0, max = 0, level = 0, leq = 0, bar0 = 0;
    int resets = 0;
};

struct Spl : ISplWindow {
    void SetReadings(const SplReadings& r) override { last = r; }
    SplReadings last;
};

class LiveStats : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    Host host;
    MainSettings settings;
    CMutex lock;
    std::unique_ptr<CLogFrameCore> log;
    CRemainingLEQ remaining;
    testsupport::FakeDevice device;
    std::unique_ptr<CLiveStatistics> stats;
    Meter meter;
    Spl spl;

    void Make(unsigned rateMs = 250, double logInterval = 10.0) {
        settings.record.readingRate = rateMs;
        settings.record.logInterval = logInterval;
        log = std::make_unique<CLogFrameCore>(settings.record);
        stats = std::make_unique<CLiveStatistics>(host, settings, lock, *log, remaining, device);
        stats->SetDisplays(&meter, nullptr, &spl);
        stats->PrepareStatistics();
    }
    void StartLog() {
        ASSERT_TRUE(log->StartFile(dir.file("t.leq"), 0, false, 0, 900));
        host.logging = true;
    }
    void Feed(double fast, double leq10s, int count = 1, double maxFast = 0, double peak = 0) {
        for (int i = 0; i < count; ++i) {
            host.clock += settings.record.readingRate;
            DeviceReading r;
            r.splFast = r.splSlow = fast;
            r.maxFast = r.maxSlow = maxFast ? maxFast : fast;
            r.leq10s = leq10s;
            r.lcPeak = peak;
            CMutexLock l(lock);
            stats->ProcessReading(r);
        }
    }
};

TEST_F(LiveStats, OneRecordPerBlockAndTheSessionLeq) {
    Make(250, 10.0);
    StartLog();
    EXPECT_EQ(stats->BlockLength(), 40u);
    Feed(80.0, 60.0, 39);
    EXPECT_EQ(log->records.size(), 0u);
    EXPECT_DOUBLE_EQ(stats->SessionLeq(), 60.0);  // before the first block: the device's Leq
    Feed(80.0, 60.0, 1);
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_EQ(log->records[0].elapsed, 10u);
    EXPECT_FLOAT_EQ(log->records[0].sessionLeq, 60.0f);
    EXPECT_FLOAT_EQ(log->records[0].duration, 10.0f);
    Feed(80.0, 70.0, 40);
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_NEAR(log->records[1].sessionLeq, 67.40, 0.005);
    EXPECT_NEAR(CLiveStatistics::NextSessionLeq(60.0, 70.0, 20.0), 10.0 * std::log10(5.5e6), 1e-9);
    EXPECT_FLOAT_EQ(log->records[1].intervalLeq, 70.0f);
    EXPECT_NEAR(remaining.LeqSoFar(), 67.40, 0.005);
}

TEST_F(LiveStats, AResetTakesTheDevicesWeightingInSlaveModeAndSetsItOtherwise) {
    ASSERT_TRUE(device.Open("127.0.0.1", 1000, 0, true));
    device.Edit([](testsupport::FakeDeviceScript& s) { s.weighting = kDeviceWeightingC; });
    settings.weightingIndex = 0;
    Make();
    EXPECT_EQ(settings.weightingIndex, 2);
    EXPECT_EQ(device.Snapshot().resets, 0);

    host.slave = false;
    settings.weightingIndex = 6;
    stats->ResetStatistics();
    const testsupport::FakeDeviceScript done = device.Snapshot();
    EXPECT_EQ(done.weighting, kDeviceWeightingZ);
    EXPECT_EQ(done.weightingSets, 1);
    EXPECT_EQ(done.resets, 1);
}

TEST_F(LiveStats, LongLogIntervalStillWeightsBlocksWithTenSeconds) {
    Make(250, 60.0);
    StartLog();
    Feed(80.0, 60.0, 240);
    Feed(80.0, 70.0, 240);
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_EQ(log->records[1].elapsed, 120u);
    EXPECT_FLOAT_EQ(log->records[1].duration, 10.0f);
    // (110 s of 60 dB + 10 s of 70 dB) / 120 s
    EXPECT_NEAR(log->records[1].sessionLeq, 10.0 * std::log10((110e6 + 10e7) / 120.0), 1e-4);
}

TEST_F(LiveStats, FirstBlockMinimumRule) {
    Make(250, 1.5);  // six readings a block
    StartLog();
    Feed(0.0, 80.0);
    Feed(90.0, 80.0, 5);
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_NEAR(log->records[0].levelMean, 75.0, 1e-5);
    EXPECT_NEAR(log->records[0].levelMin, 68.98, 1e-5);
    Feed(0.0, 80.0);
    Feed(90.0, 80.0, 5);
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_FLOAT_EQ(log->records[1].levelMin, 0.0f);  // only the first block

    Make(250, 1.5);
    log->Reset();
    ASSERT_TRUE(log->StartFile(dir.file("u.leq"), 0, false, 0, 900));
    Feed(40.0, 80.0);
    Feed(90.0, 80.0, 5);
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_FLOAT_EQ(log->records[0].levelMin, 40.0f);
}

TEST_F(LiveStats, PeakEventsCountOncePerExcursion) {
    settings.record.lmaxWarningLevel = 100.0;
    settings.record.peakCountPeriod = 5;  // 20 readings at 250 ms
    Make(250, 10.0);
    Feed(105.0, 90.0, 20);
    EXPECT_EQ(stats->ContinuousPeakCount(), 1u);
    Feed(100.0, 90.0);  // exactly the threshold ends the excursion
    Feed(101.0, 90.0);
    EXPECT_EQ(stats->ContinuousPeakCount(), 2u);
    EXPECT_EQ(spl.last.periodPeakCount, 1u);  // the first event has left the 5-s period
    Feed(90.0, 90.0, 20);  // both events have moved out of the period
    EXPECT_EQ(spl.last.periodPeakCount, 0u);
    EXPECT_EQ(spl.last.continuousPeakCount, 2u);
}

TEST_F(LiveStats, ANewPeakCountPeriodCountsAtOnce) {
    settings.record.lmaxWarningLevel = 100.0;
    settings.record.peakCountPeriod = 5;  // 20 readings at 250 ms
    Make(250, 10.0);
    settings.record.peakCountPeriod = 10;  // as the remaining-Leq dialog sets it, then resets the peaks
    stats->ResetPeaks(true, true);
    Feed(105.0, 90.0);
    Feed(90.0, 90.0, 30);  // 7.75 s later: still inside the new 10-s period
    EXPECT_EQ(spl.last.peakCountPeriod, 10u);
    EXPECT_EQ(spl.last.periodPeakCount, 1u);
    Feed(90.0, 90.0, 10);
    EXPECT_EQ(spl.last.periodPeakCount, 0u);

    settings.record.peakCountPeriod = 5;  // a shorter one as well
    stats->ResetPeaks(true, true);
    Feed(105.0, 90.0);
    Feed(90.0, 90.0, 19);
    EXPECT_EQ(spl.last.periodPeakCount, 1u);
    Feed(90.0, 90.0);
    EXPECT_EQ(spl.last.periodPeakCount, 0u);
}

TEST_F(LiveStats, TheTwoElapsedTimesOfTheSplWindowAgree) {
    Make(250, 10.0);
    // What the SPL window writes beside "Elapsed (t)" and "Elapsed Time".
    const auto shown = [&](int code) {
        spl::ItemInputs in;
        in.readings = spl.last;
        in.remaining = spl::Snapshot(remaining);
        spl::ItemText t;
        EXPECT_TRUE(spl::FormatItem(false, code, in, t));
        return t.value;
    };
    for (const int readings : {32, 8, 20, 52}) {  // 8 s, the first record at 10 s, 15 s, 28 s
        Feed(80.0, 70.0, readings);
        EXPECT_EQ(shown(spl::kElapsedTime), ": " + spl.last.elapsedText) << stats->ElapsedSeconds();
    }
    EXPECT_EQ(spl.last.elapsedText, "28s");
    EXPECT_EQ(remaining.Elapsed(), 20u) << "the calculator itself counts per record";
    EXPECT_EQ(shown(spl::kRemainingTime), ": 59m32s");
    EXPECT_EQ(shown(spl::kPerformanceTime), ": 01h00m00s");
}

TEST_F(LiveStats, HiddenCorrectionShowsRawLevelsButLogsCorrected) {
    settings.record.levelCorrection = 3.0;
    settings.record.hideCorrected = true;
    Make(250, 10.0);
    StartLog();
    Feed(80.0, 70.0, 40, 85.0, 120.0);
    EXPECT_DOUBLE_EQ(meter.level, 80.0);
    EXPECT_DOUBLE_EQ(meter.maxHold, 85.0);
    EXPECT_DOUBLE_EQ(spl.last.lcPeak, 120.0);
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_FLOAT_EQ(log->records[0].levelMin, 83.0f);
    EXPECT_FLOAT_EQ(log->records[0].levelMean, 83.0f);
    EXPECT_FLOAT_EQ(log->records[0].levelMax, 88.0f);
    EXPECT_FLOAT_EQ(log->records[0].lcPeak, 123.0f);

    settings.record.hideCorrected = false;
    Feed(80.0, 70.0);
    EXPECT_DOUBLE_EQ(meter.level, 83.0);
}

TEST_F(LiveStats, ValidityGateAndElapsedTime) {
    Make(250, 10.0);
    host.slave = true;
    Feed(300.0, 90.0);
    EXPECT_EQ(meter.level, 300.0);  // slave mode: processed
    host.slave = false;
    Feed(80.0, 70.0, 4);
    const std::uint32_t before = stats->ElapsedSeconds();
    host.clock += 5000;
    Feed(300.0, 90.0);  // dropped; its time does not count while no log runs
    EXPECT_EQ(meter.level, 80.0);
    Feed(80.0, 70.0);
    EXPECT_EQ(stats->ElapsedSeconds(), before + 0u);

    host.clock = 0xFFFFFF00u;  // the millisecond clock wraps
    stats->ResetStatistics();
    Feed(80.0, 70.0, 8);
    EXPECT_EQ(stats->ElapsedSeconds(), 2u);
    EXPECT_EQ(stats->ElapsedText(), "02s");
}

TEST_F(LiveStats, RestartAndNotificationTriggers) {
    settings.record.logRestartPeriod = 20;
    settings.email.enabled = true;
    settings.email.onlyWhenFinished = false;
    settings.email.interval = 10;
    Make(250, 10.0);
    StartLog();
    Feed(80.0, 70.0, 39);
    EXPECT_EQ(host.notifications, 0);
    Feed(80.0, 70.0, 1);
    EXPECT_EQ(host.notifications, 1);  // at 10 s
    Feed(80.0, 70.0, 40);
    EXPECT_EQ(host.notifications, 2);  // at 20 s
    EXPECT_EQ(host.periodEnded, 1);
    Feed(80.0, 70.0, 2);
    EXPECT_EQ(host.periodEnded, 3);  // with every reading until the restart
    settings.email.onlyWhenFinished = true;
    Feed(80.0, 70.0, 40);
    EXPECT_EQ(host.notifications, 2);
}

TEST_F(LiveStats, ResetsAndCorrectionChange) {
    Make(250, 10.0);
    Feed(90.0, 80.0, 10, 95.0, 110.0);
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), 95.0);
    stats->ResetPeaks(false, false);  // not logging: a full restart of the reading
    EXPECT_EQ(host.restarts, 1);
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), 95.0);
    stats->ResetPeaks(true, false);
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), 0.0);

    Feed(90.0, 80.0, 10, 95.0);
    stats->ApplyCorrectionChange(1.0, 2.0);
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), 97.0);
    EXPECT_DOUBLE_EQ(settings.record.levelCorrection, 2.0);
    EXPECT_DOUBLE_EQ(settings.record.leqCorrection, 1.0);

    stats->ClearDisplays();
    EXPECT_EQ(meter.level, 0.0);
    EXPECT_EQ(spl.last.peakCountPeriod, 60u);
    EXPECT_TRUE(spl.last.elapsedText.empty());
}

TEST(LiveStatsText, FormatElapsed) {
    struct Case { std::uint32_t s; const char* text; };
    for (const Case& c : {Case{0, "00s"}, {65, "01m05s"}, {3725, "01h02m05s"}, {90061, "1d01h01m01s"}})
        EXPECT_EQ(CLiveStatistics::FormatElapsed(c.s), c.text);
}

}  // namespace
