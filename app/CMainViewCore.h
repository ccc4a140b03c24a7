#pragma once
// The controller of the whole system without its window: owns the settings,
// the device client and its reading cycle, the live statistics, the remaining-
// Leq calculator, the one log object and the notification sender, and runs the
// logging session. The desktop view derives from it or holds it; the
// command-line tool drives it from a loop. Lock order: the statistics lock
// first, then the log's or the calculator's own lock.

#include "app/ViewEvents.h"
#include "base/MainSettings.h"
#include "device/CDeviceWorker.h"
#include "device/CReadingCycle.h"
#include "device/CTarnvikModel40.h"
#include "display/DisplayInterfaces.h"
#include "log/CLogFrameCore.h"
#include "log/CLoggingSession.h"
#include "mail/Notification.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "measure/SplWindowSettings.h"
#include "profiles/CLiveCompliance.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The periodic timer of the owner's event loop.
class IViewTimer {
public:
    virtual ~IViewTimer() = default;
    virtual bool StartTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;
};

// The warning levels as ApplyWarningLevels hands them on.
struct WarningLevelSet {
    double meterMax = 0, meterLeq = 0;          // the level meter's two warning levels
    double splThresholds[3] = {};               // the SPL window's three thresholds
    double graphLmax = 0, graphLeq = 0, graphLcPeak = 0;  // the log graph's lines
};

// The frame, status bar, tabs and companion windows; everything optional.
class IMainViewShell {
public:
    virtual ~IMainViewShell() = default;
    virtual void SetWindowTitle(const std::string& /*title*/) {}
    virtual void ShowCorrectionState(const std::string& /*text*/) {}
    // May be called from the notification sender's thread.
    virtual void ShowEmailStatus(const std::string& /*text*/) {}
    virtual void SelectLogGraphTab() {}
    virtual void ClearCursorPanes() {}
    virtual void ShowSplWindow(bool /*show*/) {}
    virtual bool IsSplWindowVisible() const { return false; }
    virtual void EnableWeightingBox(bool /*enable*/) {}
    virtual void WarningLevelsChanged(const WarningLevelSet& /*levels*/) {}
    virtual void SetGraphSpan(std::uint32_t /*seconds*/) {}
    virtual void SetFahrenheit(bool /*fahrenheit*/) {}
    virtual void SetWaitCursor(bool /*wait*/) {}
    // The device's silence ("" when it answers again).
    virtual void ShowDeviceStatus(const std::string& /*text*/) {}
};

// What the device settings form edits.
struct DeviceFormValues {
    std::uint32_t address = 0;
    std::uint32_t serial = 0;
    std::uint32_t readingRate = 250;
    bool slaveMode = true;
    int port = 161;  // the agent port, a setting of the device link
    std::string community;  // the device link's; empty keeps it
};

// The modal forms: the logging session's and the main view's own. Each returns
// true for OK; the core runs its own checks on the result and shows the form
// again when they fail.
class IViewForms : public ILogSessionForms {
public:
    virtual bool RunDeviceSettings(DeviceFormValues& /*values*/) { return false; }
    // "View Log": the open-file dialog.
    virtual bool AskLogFileToView(std::string& /*path*/) { return false; }
};

// The status bar's note when a log from the command line skips the calibration around it.
inline constexpr const char* kCommandLineCalibrationSkipped =
    "Log started from the command line: no calibration around it, as no form may open";

class CMainViewCore : public IReadingHost,
                      public ILiveStatisticsHost,
                      public INotificationHost,
                      private ILoggingSessionHost {
public:
    struct Options {
        std::optional<DeviceLinkSettings> link;  // default: the stored community and port
        bool loadSettings = true;   // read the settings store at construction
        bool saveSettings = true;   // write it back when applied and at destruction
        unsigned notificationRetryMs = 5000;
        // Polls on a worker thread, so a silent device cannot hold up the owner's loop;
        // the owner's loop must then dispatch the events (WM_READING_ARRIVED).
        bool pollOnWorker = false;
        unsigned silenceNoticeMs = 3000;  // the device is called silent after this long
        // The command line's run: the device to read instead of the stored one
        // (0: the stored one), and a log to start without forms as soon as the
        // reading runs. Neither is stored.
        std::uint32_t deviceAddress = 0;
        std::string startLog;
    };

    CMainViewCore();
    explicit CMainViewCore(Options options);
    ~CMainViewCore() override;
    CMainViewCore(const CMainViewCore&) = delete;
    CMainViewCore& operator=(const CMainViewCore&) = delete;

    // ---- front end ----
    void SetTimer(IViewTimer* timer) { m_timer = timer; }
    void SetShell(IMainViewShell* shell) { m_shell = shell ? shell : &m_nullShell; }
    void SetForms(IViewForms* forms) { m_forms = forms ? forms : &m_nullForms; }
    void SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl);
    void SetLocalClock(CReadingCycle::LocalClock clock);
    void SetMillisecondClock(std::function<std::uint32_t()> clock) { m_msClock = std::move(clock); }

    // The view's first showing: starts reading, or asks for the device; opens
    // `documentPath` (a log named on the command line) when given.
    void InitialUpdate(const std::string& documentPath = {});

    // ---- events ----
    CViewEventQueue& Events() { return m_events; }
    void Post(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) { m_events.Post(id, w, l); }
    // Handles an event at once (what sending it does).
    void Send(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) { HandleEvent(ViewEvent{id, w, l}); }
    void HandleEvent(const ViewEvent& event);
    // Handles every waiting event (and those they post); returns how many.
    std::size_t DispatchEvents();
    // A timer tick of the owner's loop.
    void OnTimer(unsigned timerId);
    void HandleCommand(unsigned command);

    // ---- operations for other parts ----
    bool StartReading();  // what WM_START_READING does; true when reading
    void StopReading();
    bool IsReading() const { return m_cycle.IsReading(); }
    void ResetStatistics();
    void ResetPeaks(bool holdsOnly, bool clearPeakWindow);
    void SetWeighting(std::uint32_t index);
    void SetTimeWeighting(bool fast) { m_stats.SetTimeWeighting(fast); }
    void ApplyCorrectionChange(double leq, double level) { m_stats.ApplyCorrectionChange(leq, level); }
    void ApplyWarningLevels() override;
    void RefreshTitle(const std::string* path);
    bool CheckDevice(int channel, std::uint32_t address);

    // ---- logging control ----
    CLoggingSession& Session() { return m_session; }
    void StartStopLog(bool start, bool automatic, bool forced) { m_session.StartStopLog(start, automatic, forced); }
    bool BuildLogFileName(std::string& name) { return m_session.BuildLogFileName(name); }
    bool ShowStartForm() { return m_session.ShowStartForm(); }
    bool CanQuit() { return m_session.CanQuit(); }
    void ViewLog();
    bool OpenLogForViewing(const std::string& path, const char* failureText) {
        return m_session.OpenLogForViewing(path, failureText);
    }
    void CloseLog();
    bool CanViewLog() const { return !IsLogging(); }
    bool CanCloseLog() const { return !IsLogging() && m_log.RecordCount() > 0; }
    void DropFiles(const std::vector<std::string>& files);
    // The e-mail set-up dialog's result, taken over by WM_NOTIFICATION_SETTINGS.
    void PublishNotificationSettings(const EmailNotificationRecord& record);

    // ---- state ----
    MainSettings& Settings() { return m_settings; }
    const MainSettings& Settings() const { return m_settings; }
    CLogFrameCore& Log() { return m_log; }
    CLiveStatistics& Statistics() { return m_stats; }
    CRemainingLEQ& Remaining() { return m_remaining; }
    // "Settings\SPL Window" as read at construction; the calculator's five are applied.
    SplWindowSettings& SplSettings() { return m_splSettings; }
    CTarnvikModel40& Device() { return m_device; }
    CDeviceWorker* Worker() { return m_worker.get(); }
    bool IsDeviceSilent() const { return m_silenceShown; }
    std::uint64_t ReadingsProcessed() const { return m_readingsProcessed; }
    CReadingCycle& Cycle() { return m_cycle; }
    CNotificationSender& Sender() { return m_sender; }
    // The running log evaluated against the chosen regulation profile; fed with
    // each record while logging, its alarms mailed when e-mail is on.
    compliance::CLiveCompliance& Compliance() { return m_compliance; }
    bool IsSlaveMode() const override { return m_slaveMode; }
    void SetSlaveMode(bool on) { m_slaveMode = on; }
    bool IsLogging() const override { return m_session.IsLogging(); }
    bool IsReadingPaused() const { return m_pause > 0; }
    const std::string& DocumentTitle() const { return m_documentTitle; }
    const std::string& WindowTitle() const { return m_windowTitle; }
    std::string NotificationRequest();
    bool SaveSettings() override;
    // Whether settings are written back (the pages keep theirs when this is on).
    bool SavesSettings() const { return m_options.saveSettings; }

    static std::string MainWindowTitle(const std::string& document, const std::string& name,
                                       const std::string& location);

    // ---- IReadingHost ----
    bool StartTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void RefreshTitle() override { RefreshTitle(nullptr); }
    void ShowDeviceNameAndLocation(const std::string& name, const std::string& location) override;
    void PrepareStatistics() override { m_stats.PrepareStatistics(); }
    void ProcessReading(const DeviceReading& reading) override;
    void ClearDisplays() override { m_stats.ClearDisplays(); }
    void StartScheduledLog() override { m_session.StartScheduled(); }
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
    void ShowEmailStatus(const std::string& text) override { m_shell->ShowEmailStatus(text); }

private:
    // ---- ILoggingSessionHost ----
    ILogSessionForms& SessionForms() override { return *m_forms; }
    // Waits for an outstanding poll (with the wait cursor) before the client is used here.
    std::unique_lock<std::recursive_mutex> DeviceAccess() override;
    double ReadTemperature() override { return m_device.ReadTemperature(); }
    void PauseReading() override { ++m_pause; }
    void ResumeReading() override {
        if (m_pause > 0)
            --m_pause;
    }
    void SetStartLogDialogOpen(bool open) override { m_cycle.SetStartLogDialogOpen(open); }
    void ResetLiveStatistics() override { m_stats.ResetStatistics(); }
    void OpenDeviceSettings() override { TarnvikDeviceCommand(); }
    void GuidelineWeightingApplied() override;
    void LoggingChanged(bool logging) override;
    void ShowLog(const std::string& path, bool selectGraph) override;
    void LogFinished(const std::string& path) override { RequestEndOfLogNotification(path); }
    void PostLogCommand(bool start, int mode) override { Post(WM_LOG_COMMAND, start ? 1 : 0, mode); }
    void ScheduledLogFailed() override;

    void OneTimeSetUp();
    void RemainingLeqSetUp();
    void ShowCorrectionState();
    void RequestEndOfLogNotification(const std::string& path);
    void LevelMeterAndLogCommand();
    void CalibrateMicrophoneCommand();
    void TarnvikDeviceCommand();
    std::string WorkingLogFileName() const { return m_session.WorkingLogFileName(); }
    void CheckSilence();
    void FollowCompliance();
    void StartCommandLineLog();

    // A record field the command line set for this run only: SaveSettings writes
    // the stored value while the run's is still in place.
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
    };
    struct RunOnlyValues {
        RunOnly<std::uint32_t> deviceAddress;
        RunOnly<bool> requireCalibration, appendEvent, appendStartDate;
    };
    RunOnlyValues m_runOnly;
    bool m_commandLineStart = false;

    Options m_options;
    MainSettings m_settings;
    CTarnvikModel40 m_device;
    std::unique_ptr<CDeviceWorker> m_worker;  // polls m_device when pollOnWorker
    CReadingCycle m_cycle;  // holds the statistics lock
    CRemainingLEQ m_remaining;
    SplWindowSettings m_splSettings;
    CLogFrameCore m_log;
    CLiveStatistics m_stats;
    CLoggingSession m_session;
    NotificationCounters m_counters;
    std::string m_notificationRequest;  // guarded by the statistics lock
    std::string m_alarmText;            // of the request; guarded by the statistics lock
    compliance::CLiveCompliance m_compliance;
    CViewEventQueue m_events;

    IMainViewShell m_nullShell;
    IViewForms m_nullForms;
    IViewTimer* m_timer = nullptr;
    IMainViewShell* m_shell = &m_nullShell;
    IViewForms* m_forms = &m_nullForms;
    IMeterToolbar* m_toolbar = nullptr;
    ISplWindow* m_spl = nullptr;
    IVUDlg* m_meter = nullptr;
    std::function<std::uint32_t()> m_msClock;

    std::mutex m_publishedMutex;
    std::optional<EmailNotificationRecord> m_published;

    std::string m_documentTitle = "Untitled";
    std::string m_windowTitle;
    bool m_slaveMode = true;
    bool m_firstStartDone = false;
    int m_pause = 0;
    std::uint32_t m_lastAnswerMs = 0;
    bool m_silenceShown = false;
    std::uint64_t m_implausibleRunsShown = 0;
    std::uint64_t m_readingsProcessed = 0;

    CNotificationSender m_sender;  // last: it stops before the rest goes away
};
