#include "base/CThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
std::atomic<unsigned long> g_eventCounter{0};

// Thread priorities by index, as nice values: idle .. time-critical. Raising a
// priority needs privileges; a refused change leaves the thread at normal.
constexpr int kNice[7] = {15, 2, 1, 0, -1, -2, -15};
}  // namespace

CEvent::CEvent(const char* namePrefix, bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState) {
    char buf[300];
    const unsigned long n = g_eventCounter.fetch_add(1);
    if (namePrefix)
        std::snprintf(buf, sizeof buf, "%.250s%08lX", namePrefix, n);
    else
        std::snprintf(buf, sizeof buf, "_WCEvent%08lX", n);
    m_name = buf;
}

void CEvent::Set() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_signalled = true;
    }
    if (m_manualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CEvent::Reset() {
    if (!m_manualReset)
        return;
    std::lock_guard<std::mutex> g(m_mutex);
    m_signalled = false;
}

int CEvent::Wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> l(m_mutex);
    auto ready = [this] { return m_signalled; };
    if (timeoutMs == kInfinite)
        m_cv.wait(l, ready);
    else if (!m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs), ready))
        return kWaitTimeout;
    if (!m_manualReset)
        m_signalled = false;
    return kWaitObject0;
}

CThread::CThread() = default;

CThread::~CThread() {
    Stop();
    Join();
}

void CThread::Join() {
    if (m_joinable) {
        platform::JoinThread(m_handle);
        m_joinable = false;
    }
}

bool CThread::Start(int priorityIndex, std::size_t stackSize, bool waitForStart) {
    if (m_running.load())
        return false;
    // A previous run that Stop() gave up waiting for is collected first.
    m_keepRunning = false;
    Join();
    m_keepRunning = true;
    m_priority = priorityIndex < 0 ? 0 : priorityIndex > 6 ? 6 : priorityIndex;
    m_waitForStart = waitForStart;
    m_event.Reset();
    m_ended = false;

    if (!platform::StartThread(m_handle, &CThread::Entry, this, stackSize)) {
        m_keepRunning = false;
        m_ended = true;
        return false;
    }
    m_joinable = true;
    if (waitForStart && m_event.Wait(5000) != CEvent::kWaitObject0) {
        m_keepRunning = false;
        return false;
    }
    return true;
}

void CThread::Entry(void* self) { static_cast<CThread*>(self)->Body(); }

void CThread::Body() {
    platform::SetCurrentThreadNice(kNice[m_priority]);
    m_running = true;
    if (m_waitForStart)
        m_event.Set();
    while (m_keepRunning.load()) {
        if (!Run())
            break;
        platform::YieldThread();
        if (m_priority < 3) {
            platform::YieldThread();
            platform::YieldThread();
        }
    }
    m_running = false;
    m_ended = true;
    m_event.Set();
}

void CThread::Stop() {
    if (!m_joinable)
        return;
    m_event.Reset();
    m_keepRunning = false;
    if (m_ended.load() || m_event.Wait(m_priority == 0 ? 5000 : 2500) == CEvent::kWaitObject0 || m_ended.load())
        Join();
    // Otherwise the thread is still inside Run(). It is never killed (it may
    // hold locks); it ends by itself once Run() returns, and the next Start()
    // or the destructor waits for it.
    m_running = false;
}
