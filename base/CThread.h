#pragma once
// The small thread toolkit: a recursive lock, an event, and a worker thread
// base whose Run() is called until it returns false.

#include "base/ThreadPlatform.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class CMutex {
public:
    CMutex() = default;
    virtual ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock() { m_cs.lock(); }
    bool TryLock() { return m_cs.try_lock(); }
    void Unlock() { m_cs.unlock(); }

    // BasicLockable, so std::lock_guard / std::unique_lock work too.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_cs;
};

// Holds a CMutex for a scope.
class CMutexLock {
public:
    explicit CMutexLock(CMutex& m) : m_m(m) { m_m.Lock(); }
    ~CMutexLock() { m_m.Unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    CMutex& m_m;
};

class CEvent {
public:
    static constexpr int kWaitObject0 = 0;      // signalled
    static constexpr int kWaitTimeout = 258;    // timed out
    static constexpr int kWaitFailed = -1;
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    explicit CEvent(const char* namePrefix = nullptr, bool manualReset = false, bool initialState = false);
    ~CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();  // acts on manual-reset events only
    // kWaitObject0 when signalled, kWaitTimeout when the time ran out.
    int Wait(unsigned timeoutMs = kInfinite);

    const std::string& Name() const { return m_name; }
    bool IsManualReset() const { return m_manualReset; }

private:
    std::string m_name;
    bool m_manualReset;
    bool m_signalled;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// Owners stop the thread in their own destructor: by the time ~CThread runs,
// the derived object whose Run() the thread calls is already gone.
class CThread {
public:
    CThread();
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // priority 0 (idle) .. 6 (time-critical); stackSize 0 = default.
    bool Start(int priorityIndex = 3, std::size_t stackSize = 0, bool waitForStart = false);
    void Stop();
    bool IsRunning() const { return m_running.load(); }

protected:
    // The thread's body, called repeatedly; false ends the thread.
    virtual bool Run() = 0;
    bool KeepRunning() const { return m_keepRunning.load(); }

private:
    static void Entry(void* self);
    void Join();
    void Body();

    CEvent m_event{nullptr, true, false};
    int m_priority = 3;
    bool m_waitForStart = false;
    platform::ThreadHandle m_handle;
    bool m_joinable = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_keepRunning{false};
    std::atomic<bool> m_ended{true};
};
