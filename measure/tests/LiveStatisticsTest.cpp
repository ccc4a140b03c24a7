#include "base/FileIO.h"
#include "base/MainSettings.h"
#include "base/CThread.h"
#include "log/CLogFrameCore.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "measure/SplLayout.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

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
    // Readings lost on the way: the clock moves on without them.
    void Lose(int count) { host.clock += settings.record.readingRate * static_cast<std::uint32_t>(count); }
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

TEST_F(LiveStats, WithLostReadingsARecordClosesWhenItsIntervalHasElapsed) {
    settings.record.fastTimeWeighting = true;
    Make(250, 10.0);
    StartLog();
    Feed(80.0, 60.0, 10, 85.0, 100.0);  // up to 2.5 s
    Lose(25);                            // 8.75 s
    Feed(70.0, 61.0, 4, 90.0, 95.0);     // 9.75 s: 14 readings of 40, not yet due
    EXPECT_EQ(log->records.size(), 0u);
    Feed(75.0, 62.0, 1, 75.0, 0.0);      // 10 s: due
    ASSERT_EQ(log->records.size(), 1u);
    const auto& r = log->records[0];
    EXPECT_EQ(r.elapsed, 10u);
    EXPECT_FLOAT_EQ(r.levelMin, 70.0f);
    EXPECT_NEAR(r.levelMean, (10 * 80.0 + 4 * 70.0 + 75.0) / 15.0, 1e-5);
    EXPECT_FLOAT_EQ(r.levelMax, 90.0f);  // the device's ten-second maximum of a reading that came
    EXPECT_FLOAT_EQ(r.lcPeak, 100.0f);
    EXPECT_FLOAT_EQ(r.intervalLeq, 62.0f);  // the newest reading's
    EXPECT_FLOAT_EQ(r.duration, 10.0f);
    EXPECT_EQ(r.reserved, 15u);  // how many of the 40 readings came
    EXPECT_EQ(stats->BlockReadings(), 0u);

    // The next record again after its 40 readings or its 10 s.
    Feed(76.0, 63.0, 40);
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_EQ(log->records[1].elapsed, 20u);
    EXPECT_FLOAT_EQ(log->records[1].levelMax, 76.0f);
    EXPECT_EQ(log->records[1].reserved, 0u);  // all came
}

TEST_F(LiveStats, ARecordClosedLateByTheClockKeepsTheNextOnItsTime) {
    Make(250, 10.0);
    StartLog();
    Feed(80.0, 60.0, 20);  // 5 s
    Lose(21);              // 10.25 s: the reading due at 10 s was lost
    Feed(80.0, 60.0, 1);   // 10.5 s closes the first record
    ASSERT_EQ(log->records.size(), 1u);
    EXPECT_EQ(log->records[0].elapsed, 10u);
    EXPECT_EQ(log->records[0].reserved, 20u);  // without the reading after its time
    // The next is due at 20 s, not 10 s after the late reading: no drift.
    Feed(80.0, 60.0, 38);  // 10.75 .. 20 s
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_EQ(log->records[1].elapsed, 20u);
    EXPECT_EQ(log->records[1].reserved, 39u);
}

TEST_F(LiveStats, AnIntervalWithoutAReadingWritesNoRecord) {
    settings.record.fastTimeWeighting = true;
    Make(250, 10.0);
    StartLog();
    Feed(80.0, 60.0, 40);
    Feed(82.0, 64.0, 8);  // up to 12 s, then the device is silent
    Lose(132);            // 45 s
    EXPECT_EQ(log->records.size(), 1u);
    Feed(90.0, 70.0, 1);  // 45.25 s: the record of 10-20 s closes at its time, 20-45 s writes nothing
    ASSERT_EQ(log->records.size(), 2u);
    EXPECT_EQ(log->records[1].elapsed, 20u);
    EXPECT_FLOAT_EQ(log->records[1].levelMean, 82.0f);
    EXPECT_FLOAT_EQ(log->records[1].levelMax, 82.0f);
    EXPECT_FLOAT_EQ(log->records[1].intervalLeq, 64.0f);
    EXPECT_EQ(log->records[1].reserved, 8u);
    EXPECT_EQ(stats->BlockReadings(), 1u);  // the reading that came opens the interval of 40-50 s
    Feed(90.0, 70.0, 19);                   // up to 50 s
    ASSERT_EQ(log->records.size(), 3u);
    EXPECT_EQ(log->records[2].elapsed, 50u);
    EXPECT_EQ(log->records[2].reserved, 20u);
    EXPECT_FLOAT_EQ(log->records[2].levelMean, 90.0f);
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

// Storage whose every fsync takes 500 ms, twice the reading period: the readings
// keep their cadence while the log's writer waits for the disk, a record counts
// only once it is in the file, and every record reaches the file.
TEST_F(LiveStats, SlowDiskKeepsTheReadingCadenceAndEveryRecord) {
    using namespace std::chrono;
    struct SlowSync {
        SlowSync() { fileio::SetSyncDelayForTests(500); }
        ~SlowSync() { fileio::SetSyncDelayForTests(0); }
    } slow;
    Make(250, 1.0);  // a record every fourth reading
    StartLog();
    const std::string file = dir.file("t.leq");
    const auto recordsInFile = [&] {
        return (std::filesystem::file_size(file) - LogHeader::kSize - LogInfoBlock::kSize) / LogRecord::kSize;
    };
    DeviceReading r;
    r.splFast = r.splSlow = r.maxFast = r.maxSlow = 70.0;
    r.leq10s = 70.0;
    const auto period = milliseconds(250);
    auto due = steady_clock::now();
    nanoseconds latest{0};
    std::size_t mostWaiting = 0;
    for (int i = 0; i < 24; ++i) {
        due += period;
        std::this_thread::sleep_until(due);
        host.clock += 250;
        r.lcPeak = 90.0 + i;  // each record its own
        {
            CMutexLock l(lock);
            stats->ProcessReading(r);
        }
        latest = std::max<nanoseconds>(latest, steady_clock::now() - due);
        std::size_t appended;
        {
            CMutexLock l(*log);
            appended = log->records.size();
        }
        const std::size_t reported = log->RecordCount();
        EXPECT_LE(reported, recordsInFile()) << "reading " << i << ": a record was reported before it was on disk";
        mostWaiting = std::max(mostWaiting, appended - reported);
    }
    EXPECT_LT(latest, period) << "a reading came " << duration_cast<milliseconds>(latest).count() << " ms late";
    EXPECT_GE(mostWaiting, 1u);  // the readings went on while records waited for the disk
    ASSERT_EQ(log->records.size(), 6u);
    ASSERT_TRUE(log->FinishFile(0));
    EXPECT_EQ(log->RecordCount(), 6u);

    CLeqData loaded;
    bool noData = false;
    ASSERT_TRUE(loaded.Load(file, noData)) << loaded.getError();
    EXPECT_EQ(loaded.header.recordCount, 6u);
    EXPECT_EQ(loaded.records, log->records);
}

}  // namespace
