#pragma once
// The measuring session's events and the queue that carries them. Any thread
// may post; the owner's loop takes them one by one (the desktop maps the queue
// onto its event loop through the wake-up callback, a headless run drains it
// after every tick). The main view adds its own ids to the same queue.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

enum SessionEventId : unsigned {
    WM_START_READING = 0x401,
    WM_STOP_READING = 0x402,
    WM_LOG_COMMAND = 0x403,  // w: 1 start, 0 stop; l: 1 automatic, 2 forced
    WM_SCHEDULED_LOG_FAILED = 0x404,
    WM_LOG_PERIOD_ENDED = 0x407,
    WM_SEND_NOTIFICATION = 0x408,
    WM_NOTIFICATION_SETTINGS = 0x409,
    WM_READING_ARRIVED = 0x40A,  // the device worker finished a poll
};

struct SessionEvent {
    unsigned id = 0;
    std::uintptr_t w = 0;
    std::intptr_t l = 0;
};

class CSessionEventQueue {
public:
    using WakeUp = std::function<void()>;

    void Post(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) {
        WakeUp wake;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_events.push_back(SessionEvent{id, w, l});
            wake = m_wake;
        }
        m_cv.notify_all();
        if (wake)
            wake();
    }
    // The oldest event, or false when none is waiting.
    bool Take(SessionEvent& out) {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_events.empty())
            return false;
        out = m_events.front();
        m_events.pop_front();
        return true;
    }
    // Hands the waiting events to `handle` one by one, oldest first, until none
    // is left (those posted meanwhile too); how many it handed.
    template <class Handle>
    std::size_t Dispatch(Handle&& handle) {
        std::size_t n = 0;
        SessionEvent e;
        while (Take(e)) {
            handle(e);
            ++n;
        }
        return n;
    }
    // Waits up to `ms` for an event to arrive; true when one is waiting.
    bool WaitFor(unsigned ms) {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return !m_events.empty(); });
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_events.size();
    }
    // Called (on the posting thread) after every Post, e.g. to wake a GUI loop.
    void SetWakeUp(WakeUp wake) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_wake = std::move(wake);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<SessionEvent> m_events;
    WakeUp m_wake;
};
