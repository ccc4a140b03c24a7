#pragma once
// The main view's controller without its window: the commands, the title, the
// forms and the warning levels, over the one measuring session it holds (the
// device, reading, statistics, log, compliance and notifications). The desktop
// view holds it.

#include "app/ViewEvents.h"
#include "remote/LiveSnapshot.h"
#include "remote/PublishingSettings.h"
#include "session/CMeasuringSession.h"
#include "session/CStartRetry.h"
#include "session/WarningLevels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The periodic timer of the owner's event loop.
using IViewTimer = ISessionTimer;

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

// The status bar's note when the restart period or the scheduler starts a log that the settings want calibrated.
inline constexpr const char* kAutomaticCalibrationSkipped =
    "Log started automatically: no calibration before it, as no form may open";
// The status bar's note while a device that did not answer at start-up is waited for.
inline constexpr const char* kDeviceStartRetry = "The device did not answer at start-up; trying again by itself";

class CMainViewCore : private ISessionHost {
public:
    struct Options : CMeasuringSession::Options {
        // A log to start without forms as soon as the reading runs (the command
        // line's run; not stored).
        std::string startLog;
    };

    CMainViewCore();
    explicit CMainViewCore(Options options);
    ~CMainViewCore() override;
    CMainViewCore(const CMainViewCore&) = delete;
    CMainViewCore& operator=(const CMainViewCore&) = delete;

    // ---- front end ----
    void SetTimer(IViewTimer* timer) { m_session.SetTimer(timer); }
    void SetShell(IMainViewShell* shell) { m_shell = shell ? shell : &m_nullShell; }
    void SetForms(IViewForms* forms);
    void SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl);
    void SetLocalClock(CReadingCycle::LocalClock clock) { m_session.SetLocalClock(std::move(clock)); }
    void SetMillisecondClock(std::function<std::uint32_t()> clock) { m_session.SetMillisecondClock(std::move(clock)); }

    // The view's first showing: starts reading, or asks for the device; opens
    // `documentPath` (a log named on the command line) when given.
    void InitialUpdate(const std::string& documentPath = {});

    // ---- events ----
    CViewEventQueue& Events() { return m_session.Events(); }
    void Post(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) { m_session.Post(id, w, l); }
    // Handles an event at once (what sending it does).
    void Send(unsigned id, std::uintptr_t w = 0, std::intptr_t l = 0) { HandleEvent(ViewEvent{id, w, l}); }
    void HandleEvent(const ViewEvent& event);
    // Handles every waiting event (and those they post); returns how many.
    std::size_t DispatchEvents();
    // A timer tick of the owner's loop.
    void OnTimer(unsigned timerId) { m_session.OnTimer(timerId); }
    void HandleCommand(unsigned command);

    // ---- operations for other parts ----
    // What WM_START_READING does; true when reading. A device that does not answer
    // is waited for (WaitingForDevice) and the reading starts when it answers.
    bool StartReading();
    void StopReading();
    bool WaitingForDevice() const { return m_startRetry.IsWaiting(); }
    bool IsReading() const { return m_session.IsReading(); }
    void ResetStatistics() { m_session.ResetStatistics(); }
    void ResetPeaks(bool holdsOnly, bool clearPeakWindow) { m_session.ResetPeaks(holdsOnly, clearPeakWindow); }
    void SetWeighting(std::uint32_t index) { m_session.SetWeighting(index); }
    void SetTimeWeighting(bool fast) { m_session.SetTimeWeighting(fast); }
    void ApplyCorrectionChange(double leq, double level) { m_session.ApplyCorrectionChange(leq, level); }
    void ApplyWarningLevels() override;
    void RefreshTitle(const std::string* path);
    void RefreshTitle() override { RefreshTitle(nullptr); }
    bool CheckDevice(int channel, std::uint32_t address) { return m_session.CheckDevice(channel, address); }

    // ---- logging control ----
    CLoggingSession& Session() { return m_session.Logging(); }
    CMeasuringSession& Measuring() { return m_session; }
    // The live view's feed: follows each reading and record of the session (a server reads it).
    remote::CLiveFeed& LiveFeed() { return *m_liveFeed; }
    // "Setup > Publishing…": publishes each log from its start while enabled (applied at once).
    void ApplyPublishing(const remote::PublishingSettings& settings);
    // The publisher's state; nullopt while not publishing.
    std::optional<remote::MqttStatus> PublishingStatus() const;
    void StartStopLog(bool start, bool automatic, bool forced) { m_session.StartStopLog(start, automatic, forced); }
    bool BuildLogFileName(std::string& name) { return Session().BuildLogFileName(name); }
    bool ShowStartForm() { return Session().ShowStartForm(); }
    bool CanQuit() { return Session().CanQuit(); }
    void ViewLog();
    bool OpenLogForViewing(const std::string& path, const char* failureText) {
        return Session().OpenLogForViewing(path, failureText);
    }
    void CloseLog();
    bool CanViewLog() const { return !IsLogging(); }
    bool CanCloseLog() const { return !IsLogging() && m_session.Log().RecordCount() > 0; }
    void DropFiles(const std::vector<std::string>& files);
    // The e-mail set-up dialog's result, taken over by WM_NOTIFICATION_SETTINGS.
    void PublishNotificationSettings(const EmailNotificationRecord& record) {
        m_session.PublishNotificationSettings(record);
    }

    // ---- state ----
    MainSettings& Settings() { return m_session.Settings(); }
    const MainSettings& Settings() const { return m_session.Settings(); }
    CLogFrameCore& Log() { return m_session.Log(); }
    CLiveStatistics& Statistics() { return m_session.Statistics(); }
    CRemainingLEQ& Remaining() { return m_session.Remaining(); }
    SplWindowSettings& SplSettings() { return m_session.SplSettings(); }
    ISoundLevelDevice& Device() { return m_session.Device(); }
    CDeviceWorker* Worker() { return m_session.Worker(); }
    bool IsDeviceSilent() const { return m_session.IsDeviceSilent(); }
    std::uint64_t ReadingsProcessed() const { return m_session.ReadingsProcessed(); }
    CReadingCycle& Cycle() { return m_session.Cycle(); }
    CNotificationSender& Sender() { return m_session.Sender(); }
    compliance::CLiveCompliance& Compliance() { return m_session.Compliance(); }
    bool IsSlaveMode() const { return m_session.IsSlaveMode(); }
    void SetSlaveMode(bool on) { m_session.SetSlaveMode(on); }
    bool IsLogging() const { return m_session.IsLogging(); }
    bool IsReadingPaused() const { return m_session.IsReadingPaused(); }
    const std::string& DocumentTitle() const { return m_documentTitle; }
    const std::string& WindowTitle() const { return m_windowTitle; }
    std::string NotificationRequest() { return m_session.NotificationRequest(); }
    bool SaveSettings() { return m_session.SaveSettings(); }
    // Whether settings are written back (the pages keep theirs when this is on).
    bool SavesSettings() const { return m_session.SavesSettings(); }

    // The session's own calls, for the tests that drive them.
    void ProcessReading(const DeviceReading& reading) { m_session.ProcessReading(reading); }
    void PrepareStatistics() { m_session.PrepareStatistics(); }
    void StartScheduledLog() { m_session.StartScheduledLog(); }
    CMutex& StatisticsLock() { return m_session.StatisticsLock(); }
    NotificationJob NotificationSnapshot() { return m_session.NotificationSnapshot(); }
    NotificationCounters& EmailCounters() { return m_session.EmailCounters(); }
    void ShowEmailStatus(const std::string& text) override { m_shell->ShowEmailStatus(text); }

    static std::string MainWindowTitle(const std::string& document, const std::string& name,
                                       const std::string& location);

private:
    // ---- ISessionHost ----
    void OpenDeviceSettings() override { TarnvikDeviceCommand(); }
    void ShowLog(const std::string& path, bool selectGraph) override;
    void ShowDeviceStatus(const std::string& text) override { m_shell->ShowDeviceStatus(text); }
    void SetWaitCursor(bool wait) override { m_shell->SetWaitCursor(wait); }
    void StartedWithoutCalibration() override { m_shell->ShowDeviceStatus(kAutomaticCalibrationSkipped); }

    void OneTimeSetUp();
    void ShowCorrectionState();
    void LevelMeterAndLogCommand();
    void CalibrateMicrophoneCommand();
    void TarnvikDeviceCommand();
    void StartCommandLineLog();
    bool StartReadingQuietly(bool quiet, std::string& told);

    IMainViewShell m_nullShell;
    IViewForms m_nullForms;
    IMainViewShell* m_shell = &m_nullShell;
    IViewForms* m_forms = &m_nullForms;
    IMeterToolbar* m_toolbar = nullptr;
    IVUDlg* m_meter = nullptr;

    std::string m_startLog;
    bool m_unattended = false;  // --start-log: nobody may be there to answer a message box
    bool m_retryShown = false;
    CStartRetry m_startRetry;  // cancelled before the session goes away
    std::string m_documentTitle = "Untitled";
    std::string m_windowTitle;
    bool m_firstStartDone = false;

    CMeasuringSession m_session;  // it stops before the rest goes away
    std::unique_ptr<remote::CLiveFeed> m_liveFeed;  // of m_session; unhooked before it closes
    remote::PublishingSettings m_publishing;
    std::unique_ptr<remote::CMqttPublisher> m_publisher;  // made when a log begins while enabled
    std::string m_publishingError;  // why it could not start
    void FollowLogFile(const std::string& path);
};
