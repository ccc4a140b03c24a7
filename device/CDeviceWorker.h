#pragma once
// Runs the device client's polls on a thread of their own, so that a device
// that stops answering holds up only this thread and never the owner's loop.
// One poll is outstanding at a time. The owner's thread may use the client
// itself only while it holds DeviceMutex(), which the worker holds for the
// length of each poll; the finished reading is taken back on the owner's
// thread and processed there.

#include "device/ISoundLevelDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CDeviceWorker {
public:
    // Called on the worker thread after each poll, e.g. to post an event.
    using Completion = std::function<void()>;

    explicit CDeviceWorker(ISoundLevelDevice& device);
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    void SetCompletion(Completion done);
    // Starts a poll; false while one is requested, running, or finished but not yet taken.
    // Returns once the worker holds the client for it (100 ms at most).
    bool RequestPoll();
    bool Busy() const;
    // The finished poll, once: true when one was waiting; `answered` is Poll's result.
    bool TakeResult(DeviceReading& reading, bool& answered);
    // Forgets a finished poll that nobody will take (the reading stopped).
    void Discard();
    // Held by the worker during a poll; the owner takes it around its own use of the client.
    std::recursive_mutex& DeviceMutex() { return m_deviceMutex; }
    std::uint64_t PollsDone() const;

private:
    void Run();

    ISoundLevelDevice& m_device;
    std::recursive_mutex m_deviceMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    Completion m_done;
    DeviceReading m_result;
    bool m_requested = false;
    bool m_running = false;
    bool m_holding = false;  // the worker holds the client for a poll
    bool m_haveResult = false;
    bool m_answered = false;
    bool m_quit = false;
    std::uint64_t m_polls = 0;
    std::thread m_thread;  // last: starts once the rest is set up
};
