#include "base/SettingsRecord.h"
#include "device/CReadingCycle.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

namespace {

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
    EXPECT_EQ(CReadingCycle::RoundedSecondOfDay(At(8, 0, 1), 500), 28801u);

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

class CycleTest : public ::testing::Test {
protected:
    testsupport::ChildProcess sim;
    int port = 0;
    RecordingPrompt prompt;
    std::unique_ptr<ScopedPrompt> scope;
    SettingsRecord settings;
    FakeHost host;
    std::unique_ptr<CTarnvikModel40> device;
    std::unique_ptr<CReadingCycle> cycle;
    std::tm now = At(10, 0, 0);

    void Launch(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(testsupport::StartDevSim(sim, port, extra)) << sim.output();
        scope = std::make_unique<ScopedPrompt>(prompt);
        DeviceLinkSettings link;
        link.port = port;
        device = std::make_unique<CTarnvikModel40>(link);
        settings.deviceAddress = 0x7F000001;
        cycle = std::make_unique<CReadingCycle>(host, settings, *device);
        cycle->SetLocalClock([this] { return now; });
    }
    void TearDown() override {
        cycle.reset();
        device.reset();
        scope.reset();
    }
};

TEST_F(CycleTest, StartTickStop) {
    Launch({"--name", "Main", "--location", "Arena", "--mic-model", "4189", "--mic-serial", "77"});
    settings.readingRate = 500;
    ASSERT_TRUE(cycle->StartReading());
    EXPECT_TRUE(cycle->IsReading());
    EXPECT_EQ(host.timerId, CReadingCycle::kTimerId);
    EXPECT_EQ(host.period, 500u);
    EXPECT_EQ(host.prepared, 1);
    EXPECT_EQ(host.titleRefreshes, 2);
    EXPECT_EQ(host.name, "Main");
    EXPECT_EQ(host.location, "Arena");
    EXPECT_STREQ(settings.channelTitle[0], "Tarnvik m4189 s77");
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(cycle->StartReading());  // already reading: nothing more happens
    EXPECT_EQ(host.prepared, 1);

    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);
    EXPECT_EQ(host.readings, 2);
    cycle->OnReadingTimer(4242);  // another component's timer
    EXPECT_EQ(host.readings, 2);

    cycle->StopReading();
    EXPECT_FALSE(cycle->IsReading());
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(host.cleared, 1);
    cycle->OnReadingTimer(CReadingCycle::kTimerId);  // a late tick after the stop
    EXPECT_EQ(host.readings, 2);
}

TEST_F(CycleTest, NoAddressOrNoTimer) {
    Launch();
    settings.deviceAddress = 200;
    EXPECT_FALSE(cycle->StartReading());
    EXPECT_TRUE(prompt.messages.empty());
    settings.deviceAddress = 0x7F000001;
    host.timerWorks = false;
    EXPECT_FALSE(cycle->StartReading());
    EXPECT_FALSE(device->IsOpen());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "Failed to start reading values from the Tarnvik Model40 device!\n\nPlease, restart the program.");
}

TEST_F(CycleTest, FailedPollIsSilentAndReadingResumes) {
    Launch();
    ASSERT_TRUE(cycle->StartReading());
    EXPECT_TRUE(cycle->AcquireReading());
    sim.Kill(SIGUSR1);  // the simulator stops answering
    // A poll that times out takes a while with the stock retries; one is enough here.
    EXPECT_FALSE(cycle->AcquireReading());
    EXPECT_TRUE(prompt.messages.empty());
    sim.Kill(SIGUSR1);
    EXPECT_TRUE(cycle->AcquireReading());
}

TEST_F(CycleTest, DividerAndScheduledStart) {
    Launch();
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
    EXPECT_EQ(host.scheduledStarts, 2);
    now = At(10, 0, 1);
    std::vector<unsigned> seen;
    for (int i = 0; i < 4; ++i) {
        cycle->OnReadingTimer(CReadingCycle::kTimerId);
        seen.push_back(cycle->TickDivider());
    }
    EXPECT_EQ(seen, std::vector<unsigned>({1, 2, 3, 0}));
}

}  // namespace
