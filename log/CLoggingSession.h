#pragma once
// The logging session: starts, stops and restarts the one log with its forms,
// the calibration around it and the guideline rules. What it needs from the
// layers above (the live statistics and their lock, the device, the forms, the
// view) reaches it through ILoggingSessionHost, which the main view core implements.

#include "base/CThread.h"
#include "base/MainSettings.h"
#include "log/CLogFrameCore.h"
#include "log/LoggingControl.h"

#include <functional>
#include <mutex>
#include <string>

// The modal forms of the session. Each returns true for OK; the session runs
// its own checks on the result and shows the form again when they fail.
class ILogSessionForms {
public:
    virtual ~ILogSessionForms() = default;
    virtual bool RunStartForm(StartFormData& /*form*/) { return false; }
    // "Enter password": OK hands the entry to `check`, which says what is wrong
    // with it; the form stays open until `check` takes an entry (true) or the user
    // cancels (false). The entry is wiped after use.
    using StopEntryCheck = std::function<bool(const std::string& entry)>;
    virtual bool RunStopForm(const StopEntryCheck& /*check*/) { return false; }
    virtual bool RunSettingsForm(SplLogFormData& /*form*/) { return false; }
    // The microphone calibration of the given input; true when confirmed.
    virtual bool RunCalibration(unsigned /*micIndex*/, bool /*checkSensitivity*/) { return false; }
};

class ILoggingSessionHost {
public:
    virtual ~ILoggingSessionHost() = default;
    virtual ILogSessionForms& SessionForms() = 0;
    // The lock of the reading cycle and the live statistics; taken before the log's.
    virtual CMutex& StatisticsLock() = 0;
    // Keeps the device from the poll worker while the session uses it.
    virtual std::unique_lock<std::recursive_mutex> DeviceAccess() = 0;
    // The device's temperature; below -100 when it cannot be read. Called with DeviceAccess held.
    virtual double ReadTemperature() = 0;
    // Balanced: ticks of the reading cycle are ignored while a pause is held.
    virtual void PauseReading() = 0;
    virtual void ResumeReading() = 0;
    virtual void SetStartLogDialogOpen(bool open) = 0;
    // The statistics reset right before a log starts (DeviceAccess held).
    virtual void ResetLiveStatistics() = 0;
    virtual void ApplyWarningLevels() = 0;
    virtual bool SaveSettings() = 0;
    virtual bool IsSlaveMode() const = 0;
    // No device chosen yet: the device settings form.
    virtual void OpenDeviceSettings() = 0;
    // The guideline made the meter A-weighted and Fast.
    virtual void GuidelineWeightingApplied() = 0;
    virtual void LoggingChanged(bool logging) = 0;
    // The document is now `path`; `selectGraph` brings the log graph to the front.
    virtual void ShowLog(const std::string& path, bool selectGraph) = 0;
    // A finished log file, for the end-of-log e-mail.
    virtual void LogFinished(const std::string& path) = 0;
    // Posts WM_LOG_COMMAND(start, mode) to the view's queue (mode 1 automatic, 2 forced).
    virtual void PostLogCommand(bool start, int mode) = 0;
    virtual void ScheduledLogFailed() = 0;
    // An automatic start began its log without the calibration the settings ask for.
    virtual void StartedWithoutCalibration() {}
};

class CLoggingSession {
public:
    CLoggingSession(ILoggingSessionHost& host, MainSettings& settings, CLogFrameCore& log)
        : m_host(host), m_settings(settings), m_log(log) {}
    CLoggingSession(const CLoggingSession&) = delete;
    CLoggingSession& operator=(const CLoggingSession&) = delete;

    bool IsLogging() const { return m_logging; }
    // WM_LOG_COMMAND: start (automatic for the scheduler and the restart: no form,
    // and no calibration before it) or stop (forced: no question, no password, no
    // waiting for a calibration).
    void StartStopLog(bool start, bool automatic, bool forced);
    // The scheduler's start time has come.
    void StartScheduled();
    // The restart period has ended: the log is cut and a new one started.
    void RestartAfterPeriod();
    // Completes a running log without any form, e.g. when the program goes away
    // or is told to quit from outside (SIGTERM, a closed terminal); the
    // end-of-log e-mail is asked for as after a stop.
    void FinishWithoutQuestions();

    bool ShowStartForm();
    bool BuildLogFileName(std::string& name);
    std::string WorkingLogFileName() const;
    bool OpenLogForViewing(const std::string& path, const char* failureText);
    // False (with the reason shown) while a log runs.
    bool CanQuit();

private:
    class PauseGuard;
    void StartLog(bool automatic);
    void StopLog(bool forced);
    bool ConfirmStop();

    ILoggingSessionHost& m_host;
    MainSettings& m_settings;
    CLogFrameCore& m_log;
    bool m_logging = false;
};
