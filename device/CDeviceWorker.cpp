/*
 * Passes polls between an owner and one worker thread through flags guarded by m_mutex:
 * RequestPoll sets m_requested, Run turns it into m_running and then m_haveResult, and TakeResult
 * clears that for the next request. The client is guarded by m_deviceMutex instead. Run waits for
 * that mutex with m_mutex released, so Busy and TakeResult do not wait for a slow poll.
 */
#include "device/CDeviceWorker.h"

CDeviceWorker::CDeviceWorker(ISoundLevelDevice& device) : m_device(device), m_thread([this] { Run(); }) {}

CDeviceWorker::~CDeviceWorker() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    // The join waits out a poll in progress, so the device must outlive this object.
    m_thread.join();
}

void CDeviceWorker::SetCompletion(Completion done) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_done = std::move(done);
}

bool CDeviceWorker::RequestPoll() {
    std::unique_lock<std::mutex> g(m_mutex);
    if (m_requested || m_running || m_haveResult || m_quit)
        return false;
    m_requested = true;
    m_cv.notify_all();
    // A poll waits one reading period at most, so the owner may well take the
    // client next: let the worker hold it first, so that the owner waits for
    // this poll as for any outstanding one. Bounded, in case the owner holds it.
    m_cv.wait_for(g, std::chrono::milliseconds(100), [this] { return m_holding || m_haveResult || m_quit; });
    return true;
}

bool CDeviceWorker::Busy() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requested || m_running || m_haveResult;
}

bool CDeviceWorker::TakeResult(DeviceReading& reading, bool& answered) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_haveResult)
        return false;
    m_haveResult = false;
    reading = m_result;
    answered = m_answered;
    return true;
}

void CDeviceWorker::Discard() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_haveResult = false;
    m_requested = false;
}

std::uint64_t CDeviceWorker::PollsDone() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_polls;
}

void CDeviceWorker::Run() {
    std::unique_lock<std::mutex> g(m_mutex);
    for (;;) {
        m_cv.wait(g, [this] { return m_quit || m_requested; });
        if (m_quit)
            return;
        // Both flags change under one lock, so Busy shows no gap between a request and its poll.
        m_requested = false;
        m_running = true;
        g.unlock();
        DeviceReading reading;
        bool answered;
        {
            std::lock_guard<std::recursive_mutex> device(m_deviceMutex);
            g.lock();
            m_holding = true;
            g.unlock();
            m_cv.notify_all();
            // The owner may have closed the device since the request, so IsOpen is asked with the
            // mutex held.
            answered = m_device.IsOpen() && m_device.Poll(reading);
        }
        g.lock();
        m_holding = false;
        m_running = false;
        m_result = reading;
        m_answered = answered;
        m_haveResult = true;
        ++m_polls;
        // Copied under the lock and called without it, so the callback may itself call TakeResult.
        Completion done = m_done;
        g.unlock();
        if (done)
            done();
        g.lock();
    }
}
