#include "log/CLoggingSession.h"

#include "base/PasswordHash.h"
#include "base/Prompt.h"
#include "base/TextFormat.h"
#include "log/LeqFormat.h"

#include <cstring>
#include <ctime>

class CLoggingSession::PauseGuard {
public:
    explicit PauseGuard(ILoggingSessionHost& host) : m_host(host) { m_host.PauseReading(); }
    ~PauseGuard() { Release(); }
    void Release() {
        if (m_held) {
            m_held = false;
            m_host.ResumeReading();
        }
    }
    PauseGuard(const PauseGuard&) = delete;
    PauseGuard& operator=(const PauseGuard&) = delete;

private:
    ILoggingSessionHost& m_host;
    bool m_held = true;
};

std::string CLoggingSession::WorkingLogFileName() const {
    const auto& field = m_settings.record.workingLogFileName;
    return std::string(field, strnlen(field, sizeof field));
}

bool CLoggingSession::BuildLogFileName(std::string& name) {
    LogInfoBlock info;
    {
        CMutexLock lock(m_log);
        info = m_log.defaultInfo;
    }
    return ::BuildLogFileName(m_settings.record, info, text::LocalNow(), FileExistsOnDisk, name);
}

bool CLoggingSession::ShowStartForm() {
    m_host.SetStartLogDialogOpen(true);
    const double temperature = [this] {
        const auto access = m_host.DeviceAccess();
        return m_host.ReadTemperature();
    }();
    StartFormData form;
    {
        CMutexLock lock(m_log);
        if (temperature > -100.0)
            m_log.defaultInfo.temperature = temperature;
        form = LoadStartForm(m_settings.record, m_log.defaultInfo, m_settings.fahrenheit);
    }
    bool confirmed = false;
    while (m_host.SessionForms().RunStartForm(form)) {
        if (CheckStartForm(form, Prompt())) {
            confirmed = true;
            break;
        }
    }
    if (confirmed) {
        CMutexLock stats(m_host.StatisticsLock());
        CMutexLock lock(m_log);
        ApplyStartForm(form, m_settings.record, m_log.defaultInfo);
    }
    m_host.SetStartLogDialogOpen(false);
    return confirmed && !m_settings.record.scheduleArmed;
}

void CLoggingSession::StartStopLog(bool start, bool automatic, bool forced) {
    if (start)
        StartLog(automatic);
    else if (m_logging)
        StopLog(forced);
}

void CLoggingSession::StartScheduled() {
    StartStopLog(true, true, false);
    m_host.PostLogCommand(true, 1);
}

void CLoggingSession::RestartAfterPeriod() {
    // Lets a reading in progress finish before the log is cut.
    { CMutexLock lock(m_host.StatisticsLock()); }
    StartStopLog(false, false, true);
    m_host.PostLogCommand(true, 1);
}

void CLoggingSession::FinishWithoutQuestions() {
    if (!m_logging)
        return;
    {
        CMutexLock lock(m_host.StatisticsLock());
        m_log.FinishFile(m_settings.record.micSensitivity[0]);
        m_logging = false;
    }
    m_host.LoggingChanged(false);
    // A log ended from outside is mailed as one the user stopped.
    m_host.LogFinished(WorkingLogFileName());
}

void CLoggingSession::StartLog(bool automatic) {
    if (m_logging)
        return;
    SettingsRecord& r = m_settings.record;
    const auto finish = [&](bool started) {
        m_host.LoggingChanged(m_logging);
        if (!started) {
            if (automatic)
                m_host.ScheduledLogFailed();
            return;
        }
        m_host.ShowLog(WorkingLogFileName(), true);
    };

    if (r.deviceAddress < 256) {
        Prompt().Show(LogText::NoDevice, MsgIcon::Error);
        m_host.OpenDeviceSettings();
        return finish(false);
    }
    if (!automatic && !ShowStartForm())
        return finish(false);
    std::string name;
    if (!BuildLogFileName(name)) {
        Prompt().Show(LogText::NameTooLong, MsgIcon::Error);
        return finish(false);
    }
    auto access = m_host.DeviceAccess();
    const double temperature = m_host.ReadTemperature();
    if (temperature > -100.0) {
        CMutexLock lock(m_log);
        m_log.defaultInfo.temperature = temperature;
    }

    PauseGuard pause(m_host);
    // Nobody may be there to answer a form at the restart in the night or at the
    // scheduled time: the log starts without its calibration and says so.
    const bool skipCalibration = automatic && r.requireCalibration;
    if (r.requireCalibration && !automatic && !m_host.SessionForms().RunCalibration(0, true)) {
        // The calibration dialog has shown what failed; this says what it means.
        Prompt().Show(LogText::CalibrationCancelledOnStart, MsgIcon::Error);
        return finish(false);
    }

    std::uint32_t guideline;
    {
        CMutexLock lock(m_log);
        guideline = m_log.defaultInfo.guideline;
    }
    if (GuidelineNeedsAWeighting(guideline)) {
        if (const char* refusal = GuidelineWeightingRefusal(guideline, m_host.IsSlaveMode(), m_settings.weightingIndex)) {
            Prompt().Show(refusal, MsgIcon::Error);
            return finish(false);
        }
        m_settings.weightingIndex = 0;
        r.fastTimeWeighting = true;
        m_host.GuidelineWeightingApplied();
        if (guideline == leq::kGuidelineBritish) {
            CMutexLock lock(m_log);
            BritishParams bp = GetBritishParams(m_log.defaultInfo);
            if (bp.rollingLength < 60 || bp.rollingLength > 28800) {
                bp.rollingLength = 60;
                SetBritishParams(m_log.defaultInfo, bp);
            }
        }
    }

    m_host.ApplyWarningLevels();
    m_host.SaveSettings();

    pause.Release();
    m_host.ResetLiveStatistics();
    access = {};
    bool started;
    {
        CMutexLock lock(m_host.StatisticsLock());
        const int channel = r.channelIndex == 2 ? 0 : static_cast<int>(r.channelIndex);
        // The file's block tells what was done, not what the settings ask for.
        const bool required = r.requireCalibration;
        r.requireCalibration = required && !skipCalibration;
        started = m_log.StartFile(name, static_cast<std::uint32_t>(m_settings.weightingIndex), !r.fastTimeWeighting,
                                  channel, r.periodLength);
        r.requireCalibration = required;
        m_logging = started;
    }
    if (started && skipCalibration)
        m_host.StartedWithoutCalibration();
    if (!started && !automatic) {
        // Without a word the user would think the log is running.
        std::string text = LogText::CreateFailed;
        if (!m_log.getError().empty())
            text += "\n\n" + name + ": " + m_log.getError();
        Prompt().Show(text, MsgIcon::Error);
    }
    finish(started);
}

bool CLoggingSession::ConfirmStop() {
    if (!m_settings.record.requirePassword)
        return Prompt().Show(LogText::StopQuestion, MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
    // A wrong entry is said while the form stays open for the next try.
    return m_host.SessionForms().RunStopForm([this](const std::string& entry) {
        if (VerifyStopPassword(m_settings.record, entry))
            return true;
        Prompt().Show(LogText::WrongPassword, MsgIcon::Error);
        return false;
    });
}

void CLoggingSession::StopLog(bool forced) {
    SettingsRecord& r = m_settings.record;
    if (!forced && !ConfirmStop()) {
        m_host.LoggingChanged(m_logging);
        return;
    }
    PauseGuard pause(m_host);
    // A cancelled closing calibration keeps the log recording, so the user can
    // calibrate and stop again. The automatic restart does not wait for one: the
    // log it cuts is finished at once and the next one follows.
    const bool calibrated = !r.requireCalibration || forced || m_host.SessionForms().RunCalibration(0, true);
    if (!m_logging)
        return;  // finished while the form was open, by a quit from outside
    if (!calibrated) {
        pause.Release();
        Prompt().Show(LogText::CalibrationCancelledOnStop, MsgIcon::Warning);
        m_host.LoggingChanged(m_logging);
        return;
    }
    {
        CMutexLock lock(m_host.StatisticsLock());
        m_log.FinishFile(r.micSensitivity[0]);
        m_logging = false;
    }
    pause.Release();
    m_host.LoggingChanged(false);

    const std::string name = WorkingLogFileName();
    // The finished file is mailed even when it cannot be shown again.
    m_host.LogFinished(name);
    if (!forced && !OpenLogForViewing(name, LogText::OpenFailed))
        return;
    m_host.ShowLog(name, true);
}

bool CLoggingSession::OpenLogForViewing(const std::string& path, const char* failureText) {
    if (m_logging)
        return false;
    bool noData = false;
    if (m_log.OpenForViewing(path, noData)) {
        m_host.ShowLog(path, false);
        return true;
    }
    Prompt().Show(noData ? LogText::NoData : failureText, MsgIcon::Error);
    return false;
}

bool CLoggingSession::CanQuit() {
    if (!m_logging)
        return true;
    Prompt().Show(LogText::InProgress, MsgIcon::Error);
    return false;
}
