/*
 * Reads a device at a steady rate and prints each reading until the time is up or a stop signal
 * comes. CReadingCycle does the reading and asks its host for a timer; the loop in RunPoll plays
 * that timer by sleeping until the next due time and calling OnReadingTimer. Readings come back
 * through the host's ProcessReading, which prints and counts them. That count also decides the
 * exit status.
 */
#include "base/SettingsRecord.h"
#include "base/TextFormat.h"
#include "device/CReadingCycle.h"
#include "device/DeviceModels.h"
#include "tools/cli/CliLoop.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli poll --device ADDRESS[:PORT] [--community TEXT] [--seconds N] [--rate MS]\n"
    "\n"
    "Starts reading from the device as the desktop program does and prints every\n"
    "reading as it arrives, until N seconds have passed or Ctrl+C is pressed.\n"
    "\n"
    "  --device ADDRESS[:PORT]  dotted IPv4 address of the device (PORT: the stored agent port)\n"
    "  --community TEXT         SNMP community (default: the stored one)\n"
    "  --seconds N              how long to read (default 5; 0 = until interrupted)\n"
    "  --rate MS                reading rate: 125, 250, 500, 1000, 2000 or 5000 (default 250)\n";

// Runs the cycle's timer on this thread and prints what it hands on.
class CCliReadingHost : public IReadingHost, public CliTimer {
public:
    // Nothing fires by itself here: RunPoll waits out host.period and then calls the cycle with
    // host.id.
    bool StartTimer(unsigned timerId, unsigned periodMs) override { return Start(timerId, periodMs); }
    void KillTimer(unsigned) override { Kill(); }
    void ProcessReading(const DeviceReading& r) override {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        std::printf("%02d:%02d:%02d  fast %5.1f  slow %5.1f  max F %5.1f  max S %5.1f  Leq10s %5.1f  LCpeak %5.1f%s\n",
                    t.tm_hour, t.tm_min, t.tm_sec, r.splFast, r.splSlow, r.maxFast, r.maxSlow, r.leq10s, r.lcPeak,
                    r.overload ? "  OVERLOAD" : "");
        // Output to a pipe or file is buffered in blocks, so without the flush readings would show
        // up late and in bursts.
        std::fflush(stdout);
        ++readings;
    }
    unsigned readings = 0;
};

int RunPoll(CliInvocation& cmd) {
    DeviceTarget target;
    std::string error;
    if (!ParseDeviceTarget(cmd, target, error))
        return cmd.UsageError(error);
    const long seconds = static_cast<long>(cmd.Number("seconds").value_or(5));
    const long rate = static_cast<long>(cmd.Number("rate").value_or(250));
    // The option table only limits the rate to 125 to 5000, so a value such as 300 gets this far
    // and is refused here.
    if (rate != 125 && rate != 250 && rate != 500 && rate != 1000 && rate != 2000 && rate != 5000)
        return cmd.UsageError("--rate must be one of 125, 250, 500, 1000, 2000, 5000");

    SettingsRecord settings;
    settings.deviceAddress = TextToAddress(target.address);
    settings.readingRate = static_cast<uint32_t>(rate);
    settings.scheduleArmed = false;
    // Device, settings and host are declared before the cycle that works with them, so the cycle
    // is destroyed first. Keep this order.
    const auto made = MakeSoundLevelDevice(target.link);
    ISoundLevelDevice& device = *made;
    CCliReadingHost host;
    CReadingCycle cycle(host, settings, device);
    // A start that fails is told in one line of this command's.
    HoldCoreMessages();
    // The hold on messages must be ended on both paths: with false when this command tells the
    // failure itself, with true once reading runs.
    if (!cycle.StartReading()) {
        EndHoldingCoreMessages(false);
        return cmd.Fail(DescribeOpenFailure(device, target));
    }
    EndHoldingCoreMessages(true);
    std::printf("Reading %s (%s) every %ld ms\n", target.address.c_str(),
                cycle.DeviceName().empty() ? "unnamed" : text::TerminalText(cycle.DeviceName()).c_str(), rate);
    std::fflush(stdout);

    InstallStopSignals();
    using clock = std::chrono::steady_clock;
    // The steady clock is not moved by changes of the system time. With 0 seconds this end is
    // ignored by the loop.
    const auto end = clock::now() + std::chrono::seconds(seconds);
    auto next = clock::now();
    ImplausibleReport implausible;
    // A host.id of zero means no timer is set, so there is nothing left to wait for and the loop
    // ends.
    while (!StopRequested() && (seconds == 0 || clock::now() < end) && host.id) {
        // The due time advances from the last due time and not from now, so the time a poll takes
        // does not add up. At 250 ms, a poll of 40 ms is followed by a sleep of 210 ms.
        next += std::chrono::milliseconds(host.period);
        std::this_thread::sleep_until(next);
        cycle.OnReadingTimer(host.id);
        implausible.Check("poll", device);
        // A lag of up to 2 s is made up by polls that follow each other without sleeping; beyond
        // that the schedule starts afresh.
        if (clock::now() - next > std::chrono::seconds(2))
            next = clock::now();  // a long outage: don't race to catch up
    }
    cycle.StopReading();
    if (const std::uint64_t refused = device.ImplausibleReadings())
        std::printf("%u readings, %llu implausible readings skipped\n", host.readings,
                    static_cast<unsigned long long>(refused));
    else
        std::printf("%u readings\n", host.readings);
    // A run that got no reading counts as failed, even if it ended on time.
    return host.readings > 0 ? 0 : 1;
}

}  // namespace

// The limit of 1e9 seconds keeps the end time in RunPoll within a 64-bit count of nanoseconds:
// 1e18 against a maximum of about 9.2e18.
extern const CliCommand kPollCommand = {
    "poll",
    "read a device at the reading rate and print every reading",
    kUsage,
    DeviceCommandOptions({CliWhole("seconds", 0, 1e9), CliWhole("rate", 125, 5000)}),
    RunPoll};
