/*
 * Probes a device from a background thread, with growing pauses, until it answers or the wait is
 * cancelled. Start ends an earlier thread through Cancel; the flag and condition variable cut a
 * pause short, while a probe under way is waited out.
 */
#include "session/CStartRetry.h"

#include "device/DeviceModels.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

void CStartRetry::Start(const DeviceLinkSettings& link, std::uint32_t address, Answered answered) {
    Cancel();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_cancel = false;
    }
    m_waiting = true;
    m_thread = std::thread(&CStartRetry::Run, this, link, address, std::move(answered));
}

// Joins the probe's thread, so `answered` must not call this or Start on that thread.
void CStartRetry::Cancel() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_cancel = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_waiting = false;
}

void CStartRetry::Run(DeviceLinkSettings link, std::uint32_t address, Answered answered) {
    unsigned waitMs = kFirstWaitMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The flag is tested before sleeping too, so an earlier Cancel is not missed.
            if (m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_cancel; }))
                return;
        }
        // A client of its own: the owner's stays closed until the device answers.
        const std::unique_ptr<ISoundLevelDevice> probe = MakeSoundLevelDevice(link);
        if (probe->OpenAddress(address, kProbeTimeoutMs, 0, true)) {
            probe->Close();
            m_waiting = false;
            if (answered)
                answered();
            return;
        }
        // Pauses run 1, 2, 4, 8, then 15 s, since 16 is capped.
        waitMs = std::min(waitMs * 2, kMaxWaitMs);
    }
}
