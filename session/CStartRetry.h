#pragma once
// Waits, off the owner's thread, for a device that did not answer when the
// reading was to start, and says once when it answers. Each wait is longer
// than the last, up to kMaxWaitMs, so a device that stays away costs a short
// probe now and then and never holds up the owner's loop.

#include "device/ISoundLevelDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CStartRetry {
public:
    // Called once, on the probe's thread.
    using Answered = std::function<void()>;

    CStartRetry() = default;
    ~CStartRetry() { Cancel(); }
    CStartRetry(const CStartRetry&) = delete;
    CStartRetry& operator=(const CStartRetry&) = delete;

    // Probes `address` over `link` after each wait (a waiting probe is cancelled first).
    void Start(const DeviceLinkSettings& link, std::uint32_t address, Answered answered);
    // Returns once no probe runs (at most one probe's time-out).
    void Cancel();
    bool IsWaiting() const { return m_waiting.load(); }

    static constexpr unsigned kFirstWaitMs = 1000;
    static constexpr unsigned kMaxWaitMs = 15000;
    static constexpr unsigned kProbeTimeoutMs = 1000;

private:
    void Run(DeviceLinkSettings link, std::uint32_t address, Answered answered);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancel = false;  // guarded by m_mutex
    std::atomic<bool> m_waiting{false};
    std::thread m_thread;
};
