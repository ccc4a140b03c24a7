// Polls on the device worker: the owner's tick never waits for a silent
// device, the readings still go through the statistics on the owner's thread,
// and the status line tells of the silence and clears when readings return.

#include "app/CMainViewCore.h"
#include "device/tests/StockAgent.h"
#include "session/HeadlessRun.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct StatusShell : IMainViewShell {
    void ShowDeviceStatus(const std::string& text) override {
        if (!text.empty())
            ++silentNotices;
        else if (silentNotices)
            ++cleared;
        last = text;
    }
    int silentNotices = 0, cleared = 0;
    std::string last;
};

CMainViewCore::Options WorkerOptions(int port) {
    CMainViewCore::Options o;
    o.loadSettings = false;
    o.saveSettings = false;
    o.link = DeviceLinkSettings{"quorden", port};
    o.pollOnWorker = true;
    return o;
}

// Runs the owner's loop as a front end would: ticks at the reading rate and
// the events in between. Returns the longest tick.
Clock::duration RunLoop(CMainViewCore& core, CHeadlessTimer& timer, Clock::duration length,
                        const std::function<void()>& afterTick = {}) {
    Clock::duration longest{};
    const auto end = Clock::now() + length;
    auto next = Clock::now();
    while (Clock::now() < end) {
        next += std::chrono::milliseconds(timer.period);
        while (Clock::now() < next) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (core.Events().WaitFor(static_cast<unsigned>(std::max<long long>(1, left.count()))))
                core.DispatchEvents();
        }
        const auto t0 = Clock::now();
        core.OnTimer(timer.id);
        longest = std::max(longest, Clock::now() - t0);
        if (afterTick)
            afterTick();
    }
    return longest;
}

}  // namespace

TEST(DeviceWorker, TicksStayShortThroughAnOutageAndReadingsResume) {
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    // Answers for 1.5 s, then silent for 3 s: one poll hangs in the client's retries.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--outage", "1.5:3"})) << sim.output();
    CMainViewCore core(WorkerOptions(port));
    CHeadlessTimer timer;
    StatusShell shell;
    core.SetTimer(&timer);
    core.SetShell(&shell);
    core.Settings().record.deviceAddress = 0x7F000001;
    ASSERT_TRUE(core.StartReading());

    std::uint64_t atSilence = 0;
    const auto longest = RunLoop(core, timer, 8s, [&] {
        if (shell.silentNotices == 1 && !atSilence)
            atSilence = core.ReadingsProcessed();
    });
    // A synchronous poll would hold the tick for the client's whole time-out (seconds).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 500);
    EXPECT_GE(shell.silentNotices, 1) << "the silence was not shown";
    EXPECT_EQ(shell.cleared, 1) << "the notice did not clear";
    EXPECT_TRUE(shell.last.empty());
    EXPECT_GT(atSilence, 0u);
    EXPECT_GT(core.ReadingsProcessed(), atSilence) << "no readings after the outage";
    EXPECT_TRUE(core.IsReading());
    core.StopReading();
    EXPECT_FALSE(core.Device().IsOpen());
}

TEST(DeviceWorker, StopAndSettingsWaitForTheOutstandingPoll) {
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    // Silent from 1 s to 3.5 s; a poll begun in the silence ends with the client's retries.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--outage", "1:2.5"})) << sim.output();
    CMainViewCore core(WorkerOptions(port));
    CHeadlessTimer timer;
    core.SetTimer(&timer);
    core.Settings().record.deviceAddress = 0x7F000001;
    ASSERT_TRUE(core.StartReading());
    RunLoop(core, timer, 1500ms);
    ASSERT_TRUE(core.Worker()->Busy()) << "a poll should hang in the outage";
    const std::uint64_t polls = core.Worker()->PollsDone();
    // The weighting goes to the device: it waits for the poll rather than sharing the client.
    core.SetSlaveMode(false);
    core.SetWeighting(2);
    EXPECT_GT(core.Worker()->PollsDone(), polls);
    EXPECT_EQ(core.Settings().weightingIndex, 2);
    EXPECT_EQ(core.Device().GetFrequencyWeighting(true), kDeviceWeightingC);
    core.StopReading();
    EXPECT_FALSE(core.Device().IsOpen());
    EXPECT_FALSE(core.IsReading());
    // A reading that arrives after the stop is not processed.
    const std::uint64_t before = core.ReadingsProcessed();
    core.DispatchEvents();
    EXPECT_EQ(core.ReadingsProcessed(), before);
}

TEST(DeviceWorker, ImplausibleLevelsAreSkippedAndShownOncePerRun) {
    if (!StockAgent::Available())
        GTEST_SKIP() << "snmpd or the snmp tools are not installed";
    testsupport::ScopedSettingsDir settings;
    StockAgent agent;
    ASSERT_TRUE(agent.Start("lowest"));
    CMainViewCore core(WorkerOptions(agent.port()));
    CHeadlessTimer timer;
    struct Texts : IMainViewShell {
        void ShowDeviceStatus(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } shell;
    core.SetTimer(&timer);
    core.SetShell(&shell);
    core.Settings().record.deviceAddress = 0x7F000001;
    ASSERT_TRUE(core.StartReading());
    RunLoop(core, timer, 1500ms);
    core.StopReading();
    EXPECT_EQ(core.ReadingsProcessed(), 0u);
    EXPECT_GE(core.Device().ImplausibleReadings(), 3u);
    const std::string notice = "The device sent an implausible level (splFast -214748364.8 dB); such readings are skipped";
    EXPECT_EQ(std::count(shell.shown.begin(), shell.shown.end(), notice), 1) << ::testing::PrintToString(shell.shown);
}
