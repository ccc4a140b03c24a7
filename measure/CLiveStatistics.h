#pragma once
// What every reading changes: elapsed time, levels and holds, the windows of
// maxima, minima and means, LCpeak, peak events, the session Leq, one log
// record per log interval, the remaining-Leq feed, and the displays.
// A record closes after its N readings or once its log interval has elapsed
// (by the elapsed-time clock), whichever comes first, so lost readings do not
// stretch it; an interval in which no reading arrived writes no record.
// Everything here is guarded by the main view's statistics lock.

#include "device/DeviceTypes.h"
#include "display/DisplayInterfaces.h"
#include "base/GArchive.h"

#include <cstdint>
#include <string>

class CMutex;
class CLogFrameCore;
class CRemainingLEQ;
class ISoundLevelDevice;
struct MainSettings;

// What the statistics need from the main view.
class ILiveStatisticsHost {
public:
    virtual ~ILiveStatisticsHost() = default;
    virtual bool IsLogging() const = 0;
    virtual bool IsSlaveMode() const = 0;
    // WM_LOG_PERIOD_ENDED: the running log has reached its restart period.
    virtual void PostLogPeriodEnded() = 0;
    // A periodic e-mail is due: clear the consecutive failures, copy the log's
    // path into the notification request and post WM_SEND_NOTIFICATION.
    virtual void RequestPeriodicNotification() = 0;
    // Sent, failed and consecutive failures to 0, shown in the status bar.
    virtual void ResetEmailCounters() = 0;
    // Stop the reading at once and post a start (a full reset).
    virtual void RestartReading() = 0;
    // A monotonic millisecond clock; it may wrap at 2^32.
    virtual std::uint32_t MillisecondClock() = 0;
};

class CLiveStatistics {
public:
    CLiveStatistics(ILiveStatisticsHost& host, MainSettings& settings, CMutex& statsLock, CLogFrameCore& log,
                    CRemainingLEQ& remaining, ISoundLevelDevice& device);

    void SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl) {
        m_meter = meter;
        m_toolbar = toolbar;
        m_spl = spl;
    }

    void ProcessReading(const DeviceReading& reading);
    void PrepareStatistics();
    void ResetStatistics();
    // `clearPeakWindow` also empties the period peak count's window and gives
    // it the length of the current "Period Peak Count" period.
    void ResetPeaks(bool holdsOnly, bool clearPeakWindow);
    void SetWeighting(std::uint32_t weightingIndex);
    void SetTimeWeighting(bool fast);
    void ApplyCorrectionChange(double newLeqCorrection, double newLevelCorrection);
    void ClearDisplays();

    static std::string FormatElapsed(std::uint32_t seconds);
    static double RoundHalfAway(double x);
    // The session Leq after a block with Leq q ending at t seconds.
    static double NextSessionLeq(double sessionLeq, double q, double t);

    // Read access for the main view, the logging control and tests.
    std::uint32_t ElapsedSeconds() const { return m_accumulatedMs / 1000; }
    const std::string& ElapsedText() const { return m_elapsedText; }
    double SessionLeq() const { return m_sessionLeq; }
    std::uint32_t CompletedBlocks() const { return m_completedBlocks; }
    std::uint32_t ContinuousPeakCount() const { return m_continuousPeaks; }
    std::uint32_t PeriodPeakCount();
    double FastMaxHold() const { return m_fastMaxHold; }
    double SlowMaxHold() const { return m_slowMaxHold; }
    std::size_t BlockLength() const { return m_intervalFast.Size(); }
    // Readings in the record being collected.
    std::uint32_t BlockReadings() const { return m_blockCount; }

private:
    void EndBlock(const DeviceReading& newest, std::uint32_t elapsedSeconds);
    void CloseElapsedInterval(std::uint32_t rateMs);
    void CountPeak(double level);
    void UpdateMeter();
    void UpdateDisplays();
    double SelectedCorrection(int channel) const;

    ILiveStatisticsHost& m_host;
    MainSettings& m_settings;
    CMutex& m_lock;
    CLogFrameCore& m_log;
    CRemainingLEQ& m_remaining;
    ISoundLevelDevice& m_device;
    IVUDlg* m_meter = nullptr;
    IMeterToolbar* m_toolbar = nullptr;
    ISplWindow* m_spl = nullptr;

    std::uint32_t m_accumulatedMs = 0;
    std::uint32_t m_previousClock = 0;
    std::string m_elapsedText = "00s";
    double m_fast[3] = {}, m_slow[3] = {};
    double m_lcPeak[2] = {}, m_lcPeakHold[2] = {};
    double m_fastMaxHold = 0, m_slowMaxHold = 0;
    GDoubleVec m_lmaxFast, m_lmaxSlow;
    GDoubleVec m_intervalFast, m_intervalSlow, m_intervalPeak;
    GDoubleVec m_dispB0, m_dispB1, m_dispP0, m_dispP1;
    GDoubleVec m_peakEvents;
    bool m_peakLatch = false;
    std::uint32_t m_continuousPeaks = 0;
    std::uint32_t m_blockCount = 0;
    std::uint32_t m_blockEndMs = 0;  // elapsed time at which the record being collected is due
    double m_blockMaxFast = 0, m_blockMaxSlow = 0;  // the device's ten-second maxima over the record
    DeviceReading m_blockNewest;
    std::uint32_t m_completedBlocks = 0;
    std::uint32_t m_recordSeconds = 0;  // the elapsed seconds at the last record
    double m_sessionLeq = 0;
    bool m_overloadLatch = false;
    double m_a0 = 0, m_a1 = 0, m_b0 = 0, m_b1 = 0, m_p0 = 0, m_p1 = 0;
    double m_dA = 0, m_dB = 0;
    std::uint32_t m_notificationMark = 0;
    bool m_displayOverload[2] = {false, false};
};
