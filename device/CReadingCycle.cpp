/*
 * Opens the sound level device, starts the host's timer and turns its ticks into readings for the
 * host. With a worker, OnReadingTimer only requests a poll and ProcessPolledReading delivers it
 * later; without one, AcquireReading polls and delivers within the tick. A nonzero m_timerId marks
 * reading as active. Some ticks, picked by m_tickDivider, also compare the time of day with the
 * scheduled log start.
 */
#include "device/CReadingCycle.h"

#include "base/TextFormat.h"

#include "base/Prompt.h"
#include "base/SettingsRecord.h"
#include "device/CDeviceWorker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

CReadingCycle::CReadingCycle(IReadingHost& host, SettingsRecord& settings, ISoundLevelDevice& device)
    : m_host(host), m_settings(settings), m_device(device), m_clock(text::LocalNow) {}

namespace {
// Waits for an outstanding poll and keeps the worker off the client meanwhile.
std::unique_lock<std::recursive_mutex> DeviceAccess(CDeviceWorker* worker) {
    // Without a worker there is no other thread to keep out, and the returned lock owns nothing.
    if (!worker)
        return {};
    std::unique_lock<std::recursive_mutex> access(worker->DeviceMutex());
    worker->Discard();
    return access;
}
}  // namespace

bool CReadingCycle::StartReading() {
    if (m_settings.deviceAddress < 256)
        return false;
    const auto access = DeviceAccess(m_worker);
    if (m_device.IsOpen())
        return true;  // already reading

    m_deviceName.clear();
    m_deviceLocation.clear();
    // Shown empty before the device is opened, so a failed open leaves no former device's name on
    // display.
    m_host.RefreshTitle();
    m_host.ShowDeviceNameAndLocation(m_deviceName, m_deviceLocation);
    if (!m_device.OpenAddress(m_settings.deviceAddress, kOpenTimeoutMs, kOpenRetries, false))
        return false;
    // A reading lost is lost: the next one comes on time.
    m_device.SetReadingWait(std::max(m_settings.readingRate, kShortestReadingWaitMs));

    DeviceIdentity id;
    const bool haveIdentity = m_device.ReadIdentity(id);
    if (haveIdentity) {
        m_deviceName = id.sysName;
        m_deviceLocation = id.sysLocation;
    }
    m_host.RefreshTitle();
    m_host.ShowDeviceNameAndLocation(m_deviceName, m_deviceLocation);

    std::snprintf(m_settings.channelTitle[0], sizeof m_settings.channelTitle[0], "Tarnvik m%.120s s%.120s",
                  haveIdentity ? id.micModelNum : "", haveIdentity ? id.micSerialNum : "");
    m_settings.micClass[0] = static_cast<int16_t>(haveIdentity ? id.micClass : 0);

    // The first read after opening is not trusted; the second one counts.
    double cal = 0.0;
    m_device.ReadFieldCalibrationValue(cal);
    // A failure is only announced; reading starts all the same.
    if (!m_device.ReadFieldCalibrationValue(cal))
        Prompt().Show("Failed to read the field calibration!", MsgIcon::Error);
    m_settings.fieldCalibration[0] = cal;

    // Comes before the timer, since the first tick may already deliver a reading to the
    // statistics.
    m_host.PrepareStatistics();

    if (m_timerId)
        m_host.KillTimer(m_timerId);
    // Cleared first, so that IsReading stays false if the timer cannot be started.
    m_timerId = 0;
    if (!m_host.StartTimer(kTimerId, m_settings.readingRate)) {
        m_device.Close();
        Prompt().Show("Failed to start reading values from the Tarnvik Model40 device!\n\nPlease, restart the program.",
                      MsgIcon::Error);
        return false;
    }
    m_timerId = kTimerId;
    return true;
}

void CReadingCycle::StopReading() {
    const auto access = DeviceAccess(m_worker);
    if (m_timerId) {
        // The timer goes before the device is closed, and a zero m_timerId makes OnReadingTimer
        // ignore a late tick.
        m_host.KillTimer(m_timerId);
        m_timerId = 0;
    }
    std::this_thread::yield();
    if (m_device.IsOpen())
        m_device.Close();
    m_host.ClearDisplays();
}

bool CReadingCycle::AcquireReading() {
    if (!m_device.IsOpen())
        return false;
    CMutexLock lock(m_statsLock);
    DeviceReading reading;
    if (!m_device.Poll(reading))
        return false;
    m_host.ProcessReading(reading);
    return true;
}

bool CReadingCycle::ProcessPolledReading() {
    DeviceReading reading;
    bool answered = false;
    // The result is taken before the checks below, so one that arrives after a stop is dropped and
    // the worker is free for the next request.
    if (!m_worker || !m_worker->TakeResult(reading, answered))
        return false;
    if (!answered || !m_device.IsOpen() || !m_timerId)
        return false;
    CMutexLock lock(m_statsLock);
    m_host.ProcessReading(reading);
    return true;
}

void CReadingCycle::OnReadingTimer(unsigned timerId) {
    if (timerId == 0 || timerId != m_timerId)
        return;
    if (m_worker)
        m_worker->RequestPoll();  // refused while the last one is outstanding
    else
        AcquireReading();
    for (int i = 0; i < 3; ++i)
        std::this_thread::yield();
    // The schedule is looked at only when the divider is 0, and not while a log runs or its start
    // dialog is open.
    if (!m_startLogDialogOpen && m_tickDivider == 0 && !m_host.IsLogging() && m_settings.scheduleArmed) {
        if (ScheduleCheck())
            return;  // a start was made; the divider stays for this tick
    }
    AdvanceDivider();
}

void CReadingCycle::AdvanceDivider() {
    const unsigned rate = m_settings.readingRate;
    if (rate >= 500) {
        // Alternates 1 and 0, so every second tick checks: every 2 s at a rate of 1000 ms.
        m_tickDivider = (m_tickDivider - 1u) & 1u;
    } else {
        // Ticks in about half a second, rounded: 100 ms gives 5, 300 ms gives 2. A rate of 0
        // counts as 1.
        const unsigned period = rate ? static_cast<unsigned>(std::floor(500.0 / rate + 0.5)) : 1u;
        m_tickDivider = (m_tickDivider + 1u) % (period ? period : 1u);
    }
}

// Rounds down to the step of a slow rate: 12:00:07 is second 43207, which becomes 43206 at 800 ms
// and 43205 at 1500 ms.
unsigned CReadingCycle::RoundedSecondOfDay(const std::tm& t, unsigned readingRateMs) {
    unsigned s = static_cast<unsigned>(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
    if (readingRateMs > 1000)
        s -= s % 5;
    else if (readingRateMs > 500)
        s -= s % 2;
    return s;
}

bool CReadingCycle::ScheduleMatches(unsigned s, unsigned startTime, bool repeat, unsigned interval) {
    if (s == startTime)
        return true;
    if (repeat && interval > 0) {
        unsigned t = startTime;
        for (unsigned n = 86400 / interval; n > 0; --n) {
            if (s == t)
                return true;
            // Wraps past midnight: a start at 82800 (23:00) repeated every 7200 s comes next at
            // 3600 (01:00).
            t = (t + interval) % 86400;
        }
    }
    return false;
}

bool CReadingCycle::ScheduleCheck() {
    const unsigned s = RoundedSecondOfDay(m_clock(), m_settings.readingRate);
    const bool repeat = (m_settings.optionFlags & SettingsRecord::kOptionRepeatSchedule) != 0;
    if (ScheduleMatches(s, m_settings.scheduledStartTime, repeat, m_settings.repeatInterval)) {
        m_host.StartScheduledLog();
        return true;
    }
    // Each check without a start swaps the two images, which makes the button blink while armed.
    m_blink ^= 1;
    m_host.ShowScheduledStartImage(m_blink);
    return false;
}
