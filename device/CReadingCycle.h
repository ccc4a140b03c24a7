#pragma once
// The heartbeat: opening the device, one poll per timer tick handed on under
// the statistics lock, and the check for a scheduled log start.

#include "device/ISoundLevelDevice.h"
#include "base/CThread.h"

class CDeviceWorker;

#include <ctime>
#include <functional>
#include <string>

struct SettingsRecord;

// What the cycle needs from its owner (the main view, or the command-line
// tool). The owner provides the periodic timer on its own event loop.
class IReadingHost {
public:
    virtual ~IReadingHost() = default;
    virtual bool StartTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;
    virtual void RefreshTitle() {}
    virtual void ShowDeviceNameAndLocation(const std::string& /*name*/, const std::string& /*location*/) {}
    // Size the statistics windows for the rate and interval, clear counters and
    // reset all statistics (which also sets or reads the device's weighting).
    virtual void PrepareStatistics() {}
    // One reading, called with the statistics lock held.
    virtual void ProcessReading(const DeviceReading& /*reading*/) {}
    virtual void ClearDisplays() {}
    virtual bool IsLogging() const { return false; }
    // A scheduled start is due now.
    virtual void StartScheduledLog() {}
    // The start button's first (0) or second (1) scheduled-start image.
    virtual void ShowScheduledStartImage(int /*image*/) {}
};

class CReadingCycle {
public:
    static constexpr unsigned kTimerId = 1967;
    static constexpr unsigned kOpenTimeoutMs = 1000;
    static constexpr int kOpenRetries = 3;
    // A poll waits one reading period for its reply, but never less than this.
    static constexpr unsigned kShortestReadingWaitMs = 250;

    using LocalClock = std::function<std::tm()>;

    CReadingCycle(IReadingHost& host, SettingsRecord& settings, ISoundLevelDevice& device);

    bool StartReading();
    void StopReading();
    void OnReadingTimer(unsigned timerId);
    bool AcquireReading();
    // With a worker the tick only asks it for a poll (none while one is
    // outstanding); the finished reading is handed on here, on the owner's
    // thread, under the statistics lock as AcquireReading does.
    void SetWorker(CDeviceWorker* worker) { m_worker = worker; }
    CDeviceWorker* Worker() const { return m_worker; }
    bool ProcessPolledReading();

    // Replaces the local wall clock (tests set any time of day).
    void SetLocalClock(LocalClock clock) { m_clock = std::move(clock); }
    void SetStartLogDialogOpen(bool open) { m_startLogDialogOpen = open; }

    bool IsReading() const { return m_timerId != 0; }
    unsigned TimerId() const { return m_timerId; }
    unsigned TickDivider() const { return m_tickDivider; }
    const std::string& DeviceName() const { return m_deviceName; }
    const std::string& DeviceLocation() const { return m_deviceLocation; }
    CMutex& StatisticsLock() { return m_statsLock; }
    ISoundLevelDevice& Device() { return m_device; }

    // The second of the day as the check compares it, after the rounding for slow rates.
    static unsigned RoundedSecondOfDay(const std::tm& t, unsigned readingRateMs);
    // Whether second s meets the start time or one of its repeats.
    static bool ScheduleMatches(unsigned s, unsigned startTime, bool repeat, unsigned interval);

private:
    bool ScheduleCheck();
    void AdvanceDivider();

    IReadingHost& m_host;
    SettingsRecord& m_settings;
    ISoundLevelDevice& m_device;
    CDeviceWorker* m_worker = nullptr;
    CMutex m_statsLock;
    LocalClock m_clock;
    std::string m_deviceName;
    std::string m_deviceLocation;
    unsigned m_timerId = 0;
    unsigned m_tickDivider = 0;
    int m_blink = 0;
    bool m_startLogDialogOpen = false;
};
