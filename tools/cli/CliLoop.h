#pragma once
// What the commands that read a device share: the one periodic timer they run
// on their own thread, and the Ctrl+C / SIGTERM flag that ends their loop.

#include "device/ISoundLevelDevice.h"
#include "tools/cli/CliCommand.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>

struct CliTimer {
    unsigned id = 0;      // 0 while stopped
    unsigned period = 0;  // ms
    bool Start(unsigned timerId, unsigned periodMs) {
        id = timerId;
        period = periodMs;
        return periodMs > 0;
    }
    void Kill() { id = 0; }
};

inline std::atomic<bool>& StopFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

inline bool StopRequested() { return StopFlag().load(); }

// Without SA_RESTART, so a sleeping loop wakes up to stop.
inline void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = [](int) { StopFlag() = true; };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// One line on stderr for each run of readings the device client refused as
// implausible, however long the run lasts.
struct ImplausibleReport {
    std::uint64_t runs = 0;
    void Check(const char* command, const ISoundLevelDevice& device) {
        const std::uint64_t now = device.ImplausibleRuns();
        if (now == runs)
            return;
        runs = now;
        CommandMessage(command, "the device sent an implausible level (" + device.LastImplausibleText() +
                                    "); such readings are skipped",
                       0);
    }
};
