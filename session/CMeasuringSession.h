#pragma once
// One running measurement: the device link and its reading cycle (polled on a
// worker thread when asked), the live statistics, the remaining-Leq
// calculator, the log with its logging session, the live compliance, the
// notification sender and the silence watch. The desktop's main view core and
// the command-line recorder each hold one. Lock order: the statistics lock
// first, then the log's or the calculator's own lock.

#include "base/MainSettings.h"
#include "device/CDeviceWorker.h"
#include "device/CReadingCycle.h"
#include "device/ISoundLevelDevice.h"
#include "display/DisplayInterfaces.h"
#include "log/CLogFrameCore.h"
#include "log/CLoggingSession.h"
#include "mail/Notification.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "measure/SplLayout.h"
#include "measure/SplWindowSettings.h"
#include "profiles/CLiveCompliance.h"
#include "session/SessionEvents.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The periodic timer of the owner's event loop.
class ISessionTimer {
public:
    virtual ~ISessionTimer() = default;
    virtual bool StartTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;
};

// What the session tells its owner; every call is optional.
class ISessionHost {
public:
    virtual ~ISessionHost() = default;
    // The device's name and location are known (or gone).
    virtual void RefreshTitle() {}
    virtual void ApplyWarningLevels() {}
    // A log was asked for with no device chosen.
    virtual void OpenDeviceSettings() {}
    // The document is now `path`; `selectGraph` brings the log graph to the front.
    virtual void ShowLog(const std::string& /*path*/, bool /*selectGraph*/) {}
    // The silence watch: the device's silence or implausible levels ("" when it answers again).
    virtual void ShowDeviceStatus(const std::string& /*text*/) {}
    // May be called from the notification sender's thread.
    virtual void ShowEmailStatus(const std::string& /*text*/) {}
    virtual void SetWaitCursor(bool /*wait*/) {}
    // The restart period or the scheduler began a log without the calibration the settings ask for.
    virtual void StartedWithoutCalibration() {}
};

// What one run's log takes instead of the stored settings; nothing of it is stored.
struct LogOverrides {
    std::string output;  // the log file, used as named ("(1)", "(2)", ... when it exists)
    std::optional<std::uint32_t> guideline;     // leq::kGuideline...
    std::optional<std::string> event, place;    // UTF-8
    std::optional<double> leqCorrection, levelCorrection;
    std::optional<std::uint32_t> restartPeriod;  // seconds
    std::string profile, profileClass;           // a regulation profile to follow ("": the stored choice)
};

// The newest live values, taken at once.
struct LiveValues {
    SplReadings readings;  // as the SPL window shows them (with Options::liveReadings)
    bool haveReadings = false;
    std::uint64_t readingsProcessed = 0;
    bool deviceSilent = false;
    spl::RemainingView remaining;
    bool logging = false;
    std::string logPath;
    std::size_t records = 0;  // in the current file
    std::string compliance;   // the live evaluation's progress ("" without a profile)
};

class CMeasuringSession : public IReadingHost,
                          public ILiveStatisticsHost,
                          public INotificationHost,
                          private ILoggingSessionHost {
public:
    struct Options {
        std::optional<DeviceLinkSettings> link;  // default: the stored community and port
        bool loadSettings = true;   // read the settings store at construction
        bool saveSettings = true;   // write it back when applied and at the end
        unsigned notificationRetryMs = 5000;
        // Polls on a worker thread, so a silent device cannot hold up the owner's loop;
        // the owner's loop must then dispatch the events (WM_READING_ARRIVED).
        bool pollOnWorker = false;
        unsigned silenceNoticeMs = 3000;  // the device is called silent after this long
        // The device to read for this run instead of the stored one (0: the stored one); not stored.
        std::uint32_t deviceAddress = 0;
        // Live() carries the SPL window's values (worked out with each reading as
        // for a window, and copied); without it Live().readings stays empty.
        bool liveReadings = false;
    };
    // One reading, called with the statistics lock held: keep it short, allocate nothing.
    using ReadingCallback = std::function<void(const DeviceReading&)>;
    // A new record of the running log: the record and its number in its file.
    using RecordCallback = std::function<void(const LogRecord&, std::size_t number)>;
    // A restart period began the next file.
    using LogFileCallback = std::function<void(const std::string& path)>;
    // An alarm of the live compliance, called on the reading path with the statistics lock held: keep it short.
    using AlarmCallback = std::function<void(const compliance::ComplianceAlarm&)>;

    explicit CMeasuringSession(Options options, ISessionHost* host = nullptr);
    ~CMeasuringSession() override;
    CMeasuringSession(const CMeasuringSession&) = delete;
    CMeasuringSession& operator=(const CMeasuringSession&) = delete;
    // Completes a running log without questions, stops the reading and the worker,
    // saves the settings and stops the sender. Once; the destructor does it too.
    void Close();

    // ---- the owner ----
    void SetHost(ISessionHost* host) { m_host = host ? host : &m_nullHost; }
    void SetTimer(ISessionTimer* timer) { m_timer = timer; }
    void SetForms(ILogSessionForms* forms) { m_forms = forms ? forms : &m_nullForms; }
    void SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl);
    void SetLocalClock(CReadingCycle::LocalClock clock) { m_cycle.SetLocalClock(std::move(clock)); }
    void SetMillisecondClock(std::function<std::uint32_t()> clock) { m_msClock = std::move(clock); }
    void SetOnReading(ReadingCallback callback) { m_onReading = std::move(callback); }
    // Follows the running log from its present record on; empty callbacks stop it.
    void SetOnRecord(RecordCallback onRecord, LogFileCallback onLogFile = {});
    // Each alarm of the live compliance, whether e-mail is on or not.
    void SetOnAlarm(AlarmCallback onAlarm) { m_onAlarm = std::move(onAlarm); }

    // ---- events and ticks ----
    CSessionEventQueue& Events() { return m_events; }
    void Post(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) { m_events.Post(id, w, l); }
    // Handles one of the session's events; false for an id that is not the session's.
    bool HandleEvent(const SessionEvent& event);
    // Handles every waiting event (and those they post); returns how many.
    std::size_t DispatchEvents();
    // A tick of the reading timer.
    void OnTimer(unsigned timerId);
    // Waits, until `deadline` at most, for the log's writer to have the records
    // of the tick on disk and follows them, so a headless run tells a record in
    // its own tick. Not with the statistics or the log's lock held.
    void AwaitRecords(std::chrono::steady_clock::time_point deadline);

    // ---- reading ----
    bool StartReading();  // what WM_START_READING does; true when reading
    void StopReading();
    bool IsReading() const { return m_cycle.IsReading(); }
    void ResetStatistics();
    void ResetPeaks(bool holdsOnly, bool clearPeakWindow);
    void SetWeighting(std::uint32_t index);
    void SetTimeWeighting(bool fast) { m_stats.SetTimeWeighting(fast); }
    void ApplyCorrectionChange(double leq, double level) { m_stats.ApplyCorrectionChange(leq, level); }
    // Reads the microphone of `address` into channel `channel` of the settings.
    bool CheckDevice(int channel, std::uint32_t address);
    // A new community or agent port for the device link; stored at once when settings are saved.
    void SetLink(const DeviceLinkSettings& link);
    bool IsDeviceSilent() const { return m_silenceShown; }
    std::uint64_t ReadingsProcessed() const { return m_readingsProcessed; }
    bool IsSlaveMode() const override { return m_slaveMode; }
    void SetSlaveMode(bool on) { m_slaveMode = on; }
    bool IsReadingPaused() const { return m_pause > 0; }

    // ---- logging ----
    // Takes the overrides (false: an unknown profile or class, nothing taken); kept
    // for this run's logs only. A calibration around the log is skipped: no form may open.
    bool ApplyLogOverrides(const LogOverrides& overrides);
    // Starts a log at once with what ApplyLogOverrides took, without the start form;
    // false when it did not start (a refusal has been shown; a file that could not
    // be made is in Log().getError()).
    bool BeginLog();
    // Both; a name longer than kMaxLogFileName is refused with its message.
    bool StartLog(const LogOverrides& overrides);
    static constexpr std::size_t kMaxLogFileName = 256;
    // Stops the running log at once (no question, no password, no calibration).
    void StopLog();
    // Whether a calibration around the log that the settings ask for was left out:
    // taken off by the overrides, or skipped by an automatic start (no form may open).
    bool CalibrationSkipped() const { return m_calibrationSkipped; }
    void StartStopLog(bool start, bool automatic, bool forced) { m_logging.StartStopLog(start, automatic, forced); }
    bool IsLogging() const override { return m_logging.IsLogging(); }
    CLoggingSession& Logging() { return m_logging; }

    // ---- live values and state ----
    LiveValues Live();
    // The SPL window's newest values (with Options::liveReadings); read with the statistics lock held.
    const SplReadings& NewestReadings() const { return m_latest.latest; }
    MainSettings& Settings() { return m_settings; }
    const MainSettings& Settings() const { return m_settings; }
    CLogFrameCore& Log() { return m_log; }
    const CLogFrameCore& Log() const { return m_log; }
    CLiveStatistics& Statistics() { return m_stats; }
    CRemainingLEQ& Remaining() { return m_remaining; }
    // "Settings\SPL Window" as read at construction; the calculator's five are applied.
    SplWindowSettings& SplSettings() { return m_splSettings; }
    ISoundLevelDevice& Device() { return *m_device; }
    CDeviceWorker* Worker() { return m_worker.get(); }
    CReadingCycle& Cycle() { return m_cycle; }
    CNotificationSender& Sender() { return m_sender; }
    // The running log evaluated against the chosen regulation profile; fed with
    // each record while logging, its alarms mailed when e-mail is on.
    compliance::CLiveCompliance& Compliance() { return m_compliance; }
    std::string NotificationRequest();
    // At a shutdown: lets an end-of-log e-mail that was asked for go out and
    // waits for the attempt, `limit` at most; false when it did not end in time.
    bool AwaitEndOfLogNotification(std::chrono::milliseconds limit);
    static constexpr std::chrono::seconds kEndOfLogMailWait{15};  // at a shutdown
    // The e-mail set-up dialog's result, taken over by WM_NOTIFICATION_SETTINGS.
    void PublishNotificationSettings(const EmailNotificationRecord& record);
    std::string WorkingLogFileName() const { return m_logging.WorkingLogFileName(); }
    bool SaveSettings() override;
    bool SavesSettings() const { return m_options.saveSettings; }

    // ---- IReadingHost ----
    bool StartTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void RefreshTitle() override { m_host->RefreshTitle(); }
    void ShowDeviceNameAndLocation(const std::string& name, const std::string& location) override;
    void PrepareStatistics() override { m_stats.PrepareStatistics(); }
    void ProcessReading(const DeviceReading& reading) override;
    void ClearDisplays() override { m_stats.ClearDisplays(); }
    void StartScheduledLog() override { m_logging.StartScheduled(); }
    void ShowScheduledStartImage(int image) override;

    // ---- ILiveStatisticsHost ----
    void PostLogPeriodEnded() override { Post(WM_LOG_PERIOD_ENDED); }
    void RequestPeriodicNotification() override;
    void ResetEmailCounters() override;
    void RestartReading() override;
    std::uint32_t MillisecondClock() override;

    // ---- INotificationHost ----
    CMutex& StatisticsLock() override { return m_cycle.StatisticsLock(); }
    NotificationJob NotificationSnapshot() override;
    NotificationCounters& EmailCounters() override { return m_counters; }
    void PostSendNotification() override { Post(WM_SEND_NOTIFICATION); }
    void ShowEmailStatus(const std::string& text) override { m_host->ShowEmailStatus(text); }

private:
    // ---- ILoggingSessionHost ----
    ILogSessionForms& SessionForms() override { return *m_forms; }
    // Waits for an outstanding poll (with the wait cursor) before the client is used here.
    std::unique_lock<std::recursive_mutex> DeviceAccess() override;
    double ReadTemperature() override { return m_device->ReadTemperature(); }
    void PauseReading() override { ++m_pause; }
    void ResumeReading() override {
        if (m_pause > 0)
            --m_pause;
    }
    void SetStartLogDialogOpen(bool open) override { m_cycle.SetStartLogDialogOpen(open); }
    void ResetLiveStatistics() override { m_stats.ResetStatistics(); }
    void ApplyWarningLevels() override { m_host->ApplyWarningLevels(); }
    void OpenDeviceSettings() override { m_host->OpenDeviceSettings(); }
    void GuidelineWeightingApplied() override;
    void LoggingChanged(bool logging) override;
    void ShowLog(const std::string& path, bool selectGraph) override { m_host->ShowLog(path, selectGraph); }
    void LogFinished(const std::string& path) override { RequestEndOfLogNotification(path); }
    void PostLogCommand(bool start, int mode) override { Post(WM_LOG_COMMAND, start ? 1 : 0, mode); }
    void ScheduledLogFailed() override;
    void StartedWithoutCalibration() override {
        m_calibrationSkipped = true;
        m_host->StartedWithoutCalibration();
    }

    void RemainingLeqSetUp();
    void RequestEndOfLogNotification(const std::string& path);
    void CheckSilence();
    void SilenceEnded();
    void FollowCompliance();
    void FollowRecords();

    // Keeps the newest readings for Live() and hands them on to the window.
    class LatestReadings : public ISplWindow {
    public:
        void SetReadings(const SplReadings& r) override;
        void SetNameAndLocation(const std::string& name, const std::string& location) override;
        ISplWindow* window = nullptr;
        SplReadings latest;  // guarded by the statistics lock
        bool any = false;
    };

    // A field this run set for itself only: SaveSettings writes the stored value
    // while the run's is still in place; one the user has changed since is stored.
    template <class T>
    struct RunOnly {
        T* field = nullptr;
        T stored{};
        T used{};
        void Set(T& f, T value) {
            if (!field)
                stored = f;
            field = &f;
            used = f = value;
        }
        void PutStored() {
            if (field && *field != used)
                field = nullptr;
            if (field)
                *field = stored;
        }
        void PutUsed() {
            if (field)
                *field = used;
        }
    };
    struct RunOnlyText {
        char* field = nullptr;
        char stored[LogInfoBlock::kTextSize] = {};
        char used[LogInfoBlock::kTextSize] = {};
        void Set(char (&f)[LogInfoBlock::kTextSize], const std::string& utf8);
        void PutStored();
        void PutUsed();
    };
    struct RunOnlyValues {
        RunOnly<std::uint32_t> deviceAddress, logRestartPeriod, guideline;
        RunOnly<bool> requireCalibration, appendEvent, appendStartDate;
        RunOnly<double> leqCorrection, levelCorrection;
        RunOnlyText event, place;
    };
    RunOnlyValues m_runOnly;
    bool m_directStart = false;
    bool m_calibrationSkipped = false;
    bool m_closed = false;

    Options m_options;
    MainSettings m_settings;
    std::unique_ptr<ISoundLevelDevice> m_device;  // made by the table of device models
    std::unique_ptr<CDeviceWorker> m_worker;  // polls m_device when pollOnWorker
    CReadingCycle m_cycle;  // holds the statistics lock
    CRemainingLEQ m_remaining;
    SplWindowSettings m_splSettings;
    CLogFrameCore m_log;
    CLiveStatistics m_stats;
    CLoggingSession m_logging;
    NotificationCounters m_counters;
    std::string m_notificationRequest;  // guarded by the statistics lock
    std::string m_alarmText;            // of the request; guarded by the statistics lock
    bool m_endMailAsked = false;        // guarded by the statistics lock
    std::uint32_t m_endMailMark = 0;    // attempts (sent + failed) made before it
    compliance::CLiveCompliance m_compliance;
    CSessionEventQueue m_events;

    ISessionHost m_nullHost;
    ILogSessionForms m_nullForms;
    ISessionHost* m_host = &m_nullHost;
    ISessionTimer* m_timer = nullptr;
    ILogSessionForms* m_forms = &m_nullForms;
    IMeterToolbar* m_toolbar = nullptr;
    LatestReadings m_latest;
    std::function<std::uint32_t()> m_msClock;
    ReadingCallback m_onReading;
    RecordCallback m_onRecord;
    LogFileCallback m_onLogFile;
    AlarmCallback m_onAlarm;
    std::string m_followedPath;
    std::size_t m_followedRecords = 0;

    std::mutex m_publishedMutex;
    std::optional<EmailNotificationRecord> m_published;

    bool m_slaveMode = true;
    int m_pause = 0;
    std::uint32_t m_lastAnswerMs = 0;
    bool m_silenceShown = false;
    std::uint64_t m_implausibleRunsShown = 0;
    std::uint64_t m_readingsProcessed = 0;

    CNotificationSender m_sender;  // last: it stops before the rest goes away
};
