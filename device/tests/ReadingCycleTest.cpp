/*
 * Drives CReadingCycle with a fake host and a scripted device, so no real timer, window or network
 * takes part. The tests play the timer by calling OnReadingTimer and the clock by changing now,
 * which the cycle reads through an injected function. On a tick the cycle polls the device and
 * hands the reading to the host, whose counters and last values are then checked. One test puts a
 * CDeviceWorker in between; there the tick only asks for a poll, and the owner fetches the result
 * with ProcessPolledReading.
 */
#include "base/SettingsRecord.h"
#include "device/CDeviceWorker.h"
#include "device/CReadingCycle.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

namespace {

// Stands in for the window that owns the cycle: it records each call for the tests to compare.
// timerWorks and logging are the two switches a test sets to steer the cycle; the rest is written
// by the calls.
struct FakeHost : IReadingHost {
    bool StartTimer(unsigned id, unsigned periodMs) override {
        timerId = id;
        period = periodMs;
        return timerWorks;
    }
    void KillTimer(unsigned) override { timerId = 0; }
    void RefreshTitle() override { ++titleRefreshes; }
    void ShowDeviceNameAndLocation(const std::string& n, const std::string& l) override {
        name = n;
        location = l;
    }
    void PrepareStatistics() override { ++prepared; }
    void ProcessReading(const DeviceReading& r) override {
        last = r;
        ++readings;
    }
    void ClearDisplays() override { ++cleared; }
    bool IsLogging() const override { return logging; }
    void StartScheduledLog() override { ++scheduledStarts; }
    void ShowScheduledStartImage(int image) override { images.push_back(image); }

    bool timerWorks = true, logging = false;
    unsigned timerId = 0, period = 0;
    int titleRefreshes = 0, prepared = 0, readings = 0, cleared = 0, scheduledStarts = 0;
    std::string name, location;
    DeviceReading last;
    std::vector<int> images;
};

// Only the time of day is filled in, which is enough because schedules are compared by the second
// of the day and know no date.
std::tm At(int h, int m, int s) {
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(Schedule, RoundingAndRepeatSearch) {
    // 2000 ms: seconds rounded down to a multiple of 5, so 08:00:02 meets 08:00:00.
    EXPECT_EQ(CReadingCycle::RoundedSecondOfDay(At(8, 0, 2), 2000), 28800u);
    // 1000 ms: rounded down to even, so an odd start second is never met.
    EXPECT_EQ(CReadingCycle::RoundedSecondOfDay(At(8, 0, 1), 1000), 28800u);
    EXPECT_FALSE(CReadingCycle::ScheduleMatches(CReadingCycle::RoundedSecondOfDay(At(8, 0, 1), 1000), 28801, false, 900));
    // At 500 ms the second is taken as it is, so odd start seconds can be met at this rate.
    EXPECT_EQ(CReadingCycle::RoundedSecondOfDay(At(8, 0, 1), 500), 28801u);

    // With repeat on, the time since the start, taken over midnight if need be, must be a multiple
    // of the interval. 44100 - 43200 = 900 matches; 900 + 86400 - 43200 = 44100 is 49 times 900;
    // 3600 + 86400 - 82800 = 7200 matches a two-hour interval. An interval of 0 must be caught
    // before any division.
    struct Case { unsigned s, start; bool repeat; unsigned interval; bool match; };
    for (const Case& c : {Case{44100, 43200, true, 900, true},     // 12:15:00
                          Case{44100, 43200, false, 900, false},   // repeat bit off
                          Case{44100, 43200, true, 0, false},      // interval 0: start time only
                          Case{43200, 43200, true, 0, true},
                          Case{900, 43200, true, 900, true},       // wraps past midnight
                          Case{44101, 43200, true, 900, false},
                          Case{3600, 82800, true, 7200, true}}) {  // 23:00 + 2 h
        EXPECT_EQ(CReadingCycle::ScheduleMatches(c.s, c.start, c.repeat, c.interval), c.match)
            << c.s << " " << c.start << " " << c.interval;
    }
}

// The cycle works on the fixture's host, settings and device, so it is declared after them and
// destroyed before them. Tests may change settings after SetUp and the cycle sees it.
class CycleTest : public ::testing::Test {
protected:
    RecordingPrompt prompt;
    ScopedPrompt scope{prompt};
    SettingsRecord settings;
    FakeHost host;
    testsupport::FakeDevice device;
    std::unique_ptr<CReadingCycle> cycle;
    std::tm now = At(10, 0, 0);

    void SetUp() override {
        device.Edit([](testsupport::FakeDeviceScript& s) {
            s.identity = testsupport::FakeIdentity("Main", "Arena", "4189", "77");
        });
        settings.deviceAddress = 0x7F000001;
        cycle = std::make_unique<CReadingCycle>(host, settings, device);
        // The clock is asked at each use, so assigning now moves the time for the next tick.
        cycle->SetLocalClock([this] { return now; });
    }
};

TEST_F(CycleTest, StartTickStop) {
    settings.readingRate = 500;
    device.QueueLevels({71.5, 72.5});
    ASSERT_TRUE(cycle->StartReading());
    EXPECT_TRUE(cycle->IsReading());
    EXPECT_EQ(host.timerId, CReadingCycle::kTimerId);
    EXPECT_EQ(host.period, 500u);
    EXPECT_EQ(host.prepared, 1);
    EXPECT_EQ(host.titleRefreshes, 2);
    EXPECT_EQ(host.name, "Main");
    EXPECT_EQ(host.location, "Arena");
    // The channel title is put together from the microphone's model and serial number in the
    // identity.
    EXPECT_STREQ(settings.channelTitle[0], "Tarnvik m4189 s77");
    EXPECT_EQ(settings.micClass[0], 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(cycle->StartReading());  // already reading: nothing more happens
    EXPECT_EQ(host.prepared, 1);
    EXPECT_EQ(device.Snapshot().opens, 1);
    EXPECT_EQ(device.ReadingWait(), 500u);  // one period

    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.last.splFast, 71.5);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.readings, 2);
    EXPECT_EQ(host.last.splFast, 72.5);
    cycle->OnReadingTimer(4242);  // another component's timer
    EXPECT_EQ(host.readings, 2);

    cycle->StopReading();
    EXPECT_FALSE(cycle->IsReading());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(host.cleared, 1);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);  // a late tick after the stop
    EXPECT_EQ(host.readings, 2);
}

TEST_F(CycleTest, NoAddressOrNoTimer) {
    settings.deviceAddress = 200;
    EXPECT_FALSE(cycle->StartReading());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(device.Snapshot().opens, 0);
    settings.deviceAddress = 0x7F000001;
    host.timerWorks = false;
    EXPECT_FALSE(cycle->StartReading());
    // The device must not stay open when the timer cannot be had, or a later start would find a
    // session nobody reads.
    EXPECT_FALSE(device.IsOpen());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Failed to start reading values from the Tarnvik Model40 device!\n\nPlease, restart the program.");
}

TEST_F(CycleTest, TheSecondFieldCalibrationReadCountsAndAMissingIdentityLeavesTheTitlesEmpty) {
    device.Edit([](testsupport::FakeDeviceScript& s) {
        s.identityReadable = false;
        s.fieldCalibration = -1.2;
        // The calibration is read twice at the start and the second result counts, so a single
        // failure is neither shown nor stored.
        s.fieldCalibrationFailures = 1;  // the first read after opening
    });
    ASSERT_TRUE(cycle->StartReading());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(settings.fieldCalibration[0], -1.2);
    EXPECT_EQ(host.name, "");
    // With no identity the model and serial are empty, and only the fixed parts of the title
    // remain.
    EXPECT_STREQ(settings.channelTitle[0], "Tarnvik m s");
    EXPECT_EQ(settings.micClass[0], 0);
    cycle->StopReading();

    // Now both reads fail: the user is told, and 0.0 replaces the -1.2 left by the first start.
    device.Edit([](testsupport::FakeDeviceScript& s) { s.fieldCalibrationFailures = 2; });
    ASSERT_TRUE(cycle->StartReading());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Failed to read the field calibration!");
    EXPECT_EQ(settings.fieldCalibration[0], 0.0);
}

TEST_F(CycleTest, FailedPollIsSilentAndReadingResumes) {
    settings.readingRate = 125;
    ASSERT_TRUE(cycle->StartReading());
    EXPECT_EQ(device.ReadingWait(), 250u);  // never shorter
    EXPECT_TRUE(cycle->AcquireReading());
    // QueueLost spoils one poll, while SetAnswers(false) silences the device until it is switched
    // back. Of the four attempts the first and the last succeed, hence two readings.
    device.QueueLost();
    EXPECT_FALSE(cycle->AcquireReading());
    device.SetAnswers(false);
    EXPECT_FALSE(cycle->AcquireReading());
    EXPECT_TRUE(prompt.messages.empty());
    device.SetAnswers(true);
    EXPECT_TRUE(cycle->AcquireReading());
    EXPECT_EQ(host.readings, 2);
}

TEST_F(CycleTest, WithAWorkerTheTickOnlyAsksAndTheReadingIsHandedOnByTheOwner) {
    CDeviceWorker worker(device);
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    // The completion runs on the worker's thread, so done is changed under the mutex the test
    // waits with.
    worker.SetCompletion([&] {
        std::lock_guard<std::mutex> g(m);
        ++done;
        cv.notify_all();
    });
    cycle->SetWorker(&worker);
    device.QueueLevels({88.0});
    ASSERT_TRUE(cycle->StartReading());
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    {
        std::unique_lock<std::mutex> g(m);
        // The 10 s only bound a hang; the wait ends as soon as the poll is done.
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return done == 1; }));
    }
    EXPECT_EQ(host.readings, 0);  // not on the worker's thread
    ASSERT_TRUE(cycle->ProcessPolledReading());
    EXPECT_EQ(host.readings, 1);
    EXPECT_EQ(host.last.splFast, 88.0);
    EXPECT_FALSE(cycle->ProcessPolledReading());  // taken once
    cycle->StopReading();
    // The worker is local to this test and is gone before the fixture's cycle, which must not keep
    // a pointer to it.
    cycle->SetWorker(nullptr);
}

TEST_F(CycleTest, ADeviceThatDoesNotAnswerIsNotRead) {
    device.SetAnswers(false);
    EXPECT_FALSE(cycle->StartReading());
    EXPECT_FALSE(cycle->IsReading());
    EXPECT_EQ(host.prepared, 0);
}

TEST_F(CycleTest, DividerAndScheduledStart) {
    // At 250 ms the divider runs 0, 1 and the schedule is looked at on 0 only, so every 500 ms. At
    // 125 ms it runs 0 to 3, which gives the same 500 ms.
    settings.readingRate = 250;
    settings.scheduleArmed = true;
    settings.scheduledStartTime = 36000;  // 10:00:00
    settings.optionFlags = 0;
    ASSERT_TRUE(cycle->StartReading());

    now = At(9, 59, 0);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);  // first tick checks: not due, flashes
    EXPECT_EQ(host.images, std::vector<int>({1}));
    EXPECT_EQ(cycle->TickDivider(), 1u);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);  // divider 1: no check
    EXPECT_EQ(host.images.size(), 1u);
    EXPECT_EQ(cycle->TickDivider(), 0u);

    cycle->SetStartLogDialogOpen(true);
    now = At(10, 0, 0);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.scheduledStarts, 0);  // the start form is open: no start, no flashing
    EXPECT_EQ(host.images.size(), 1u);
    // An idle tick that takes the divider from 1 back to 0, so that the next one checks the
    // schedule again.
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    cycle->SetStartLogDialogOpen(false);

    host.logging = true;
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.scheduledStarts, 0);  // a log runs already
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    host.logging = false;

    ASSERT_EQ(cycle->TickDivider(), 0u);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.scheduledStarts, 1);
    EXPECT_EQ(cycle->TickDivider(), 0u);  // not advanced on the tick that started

    settings.readingRate = 125;  // divider runs 0,1,2,3
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    // The clock still says 10:00:00 and the fake does not switch logging on by itself, so a second
    // start is due. The new rate applied without a restart.
    EXPECT_EQ(host.scheduledStarts, 2);
    // One second later the start no longer matches, so the divider advances on each tick.
    now = At(10, 0, 1);
    std::vector<unsigned> seen;
    for (int i = 0; i < 4; ++i) {
        cycle->OnReadingTimer(CReadingCycle::kTimerId);
        seen.push_back(cycle->TickDivider());
    }
    EXPECT_EQ(seen, std::vector<unsigned>({1, 2, 3, 0}));
}

}  // namespace
