#pragma once
// The main view's own events and the queue that carries them. Any thread may
// post; the owner's loop takes them one by one (the desktop maps the queue onto
// its event loop through the wake-up callback, the command-line tool drains it
// after every tick).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

enum ViewEventId : unsigned {
    WM_VIEW_COMMAND = 0x0111,  // w: command id (only the commands the view posts to itself)
    WM_START_READING = 0x401,
    WM_STOP_READING = 0x402,
    WM_LOG_COMMAND = 0x403,  // w: 1 start, 0 stop; l: 1 automatic, 2 forced
    WM_SCHEDULED_LOG_FAILED = 0x404,
    WM_CLOSE_SPL_WINDOW = 0x405,
    WM_LOG_PERIOD_ENDED = 0x407,
    WM_SEND_NOTIFICATION = 0x408,
    WM_NOTIFICATION_SETTINGS = 0x409,
    WM_READING_ARRIVED = 0x40A,  // the device worker finished a poll
    WM_TAB_CHANGED = 0x4C7,  // w: control id
};

// Command ids of the main view.
namespace ViewCommand {
inline constexpr unsigned ShowCorrected = 32811;
inline constexpr unsigned ShowCorrectedToolbar = 32879;
inline constexpr unsigned ShowLast15Min = 32864;
inline constexpr unsigned ShowLastHour = 32865;
inline constexpr unsigned ShowAll = 32866;
inline constexpr unsigned OpenSplAtStartup = 32884;
inline constexpr unsigned SplWindow = 32878;
inline constexpr unsigned LevelMeterAndLog = 32799;
inline constexpr unsigned EmailNotification = 32885;
inline constexpr unsigned CalibrateMicrophone = 32800;
inline constexpr unsigned TarnvikDevice = 32876;
inline constexpr unsigned SlaveMode = 32880;
}  // namespace ViewCommand

inline constexpr unsigned kTabControlId = 1000;

struct ViewEvent {
    unsigned id = 0;
    std::uintptr_t w = 0;
    std::intptr_t l = 0;
};

class CViewEventQueue {
public:
    using WakeUp = std::function<void()>;

    void Post(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) {
        WakeUp wake;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_events.push_back(ViewEvent{id, w, l});
            wake = m_wake;
        }
        m_cv.notify_all();
        if (wake)
            wake();
    }
    // The oldest event, or false when none is waiting.
    bool Take(ViewEvent& out) {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_events.empty())
            return false;
        out = m_events.front();
        m_events.pop_front();
        return true;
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
    std::deque<ViewEvent> m_events;
    WakeUp m_wake;
};
