#include "app/CMainViewCore.h"

#include "app/PasswordHash.h"
#include "log/LeqFormat.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

class CMainViewCore::PauseGuard {
public:
    explicit PauseGuard(CMainViewCore& view) : m_view(view) { m_view.PauseReading(); }
    ~PauseGuard() { Release(); }
    void Release() {
        if (m_held) {
            m_held = false;
            m_view.ResumeReading();
        }
    }
    PauseGuard(const PauseGuard&) = delete;
    PauseGuard& operator=(const PauseGuard&) = delete;

private:
    CMainViewCore& m_view;
    bool m_held = true;
};

namespace {

std::string RecordText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// The file name without folder and without the part from its last ".".
std::string TitleFromPath(const std::string& path) {
    std::string name = path;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

bool HasExtension(const std::string& path, const char* ext) {
    const std::size_t n = std::strlen(ext);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
            return false;
    return true;
}

}  // namespace

CMainViewCore::CMainViewCore() : CMainViewCore(Options{}) {}

CMainViewCore::CMainViewCore(Options options)
    : m_options(std::move(options)),
      m_device(m_options.link ? *m_options.link : DeviceLinkSettings::Load()),
      m_cycle(*this, m_settings.record, m_device),
      m_log(m_settings.record),
      m_stats(*this, m_settings, m_cycle.StatisticsLock(), m_log, m_remaining, m_device),
      m_sender(*this, m_options.notificationRetryMs) {
    if (m_options.loadSettings)
        LoadMainSettings(m_settings);
    if (m_options.pollOnWorker) {
        m_worker = std::make_unique<CDeviceWorker>(m_device);
        m_worker->SetCompletion([this] { Post(WM_READING_ARRIVED); });
        m_cycle.SetWorker(m_worker.get());
    }
    m_slaveMode = true;
    m_sender.StartSender();
}

CMainViewCore::~CMainViewCore() {
    // The front end's displays may already be gone.
    m_stats.SetDisplays(nullptr, nullptr, nullptr);
    m_meter = nullptr;
    m_toolbar = nullptr;
    m_spl = nullptr;
    // Nobody should close a running log this way; if it happens, the file is still completed.
    FinishLogForQuit();
    if (m_cycle.IsReading() || m_device.IsOpen())
        m_cycle.StopReading();
    m_cycle.SetWorker(nullptr);
    m_worker.reset();
    SaveSettings();
    m_sender.Shutdown();
}

void CMainViewCore::SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl) {
    m_meter = meter;
    m_toolbar = toolbar;
    m_spl = spl;
    m_stats.SetDisplays(meter, toolbar, spl);
}

void CMainViewCore::SetLocalClock(CReadingCycle::LocalClock clock) { m_cycle.SetLocalClock(std::move(clock)); }

bool CMainViewCore::SaveSettings() {
    if (!m_options.saveSettings)
        return true;
    const bool saved = SaveMainSettings(m_settings);
    return m_log.SaveDefaultInfo() && saved;
}

// ---- initial update and events ---------------------------------------------------

void CMainViewCore::InitialUpdate(const std::string& documentPath) {
    if (m_settings.record.deviceAddress >= 256)
        Post(WM_START_READING);
    else
        Post(WM_VIEW_COMMAND, ViewCommand::TarnvikDevice);
    m_shell->ClearCursorPanes();
    ResetEmailCounters();
    if (!documentPath.empty() && OpenLogForViewing(documentPath, LogText::OpenFailed))
        m_shell->SelectLogGraphTab();
}

std::size_t CMainViewCore::DispatchEvents() {
    std::size_t n = 0;
    ViewEvent e;
    while (m_events.Take(e)) {
        HandleEvent(e);
        ++n;
    }
    return n;
}

void CMainViewCore::HandleEvent(const ViewEvent& e) {
    switch (e.id) {
    case WM_VIEW_COMMAND:
        HandleCommand(static_cast<unsigned>(e.w));
        break;
    case WM_START_READING:
        StartReading();
        break;
    case WM_STOP_READING:
        StopReading();
        break;
    case WM_LOG_COMMAND:
        StartStopLog(e.w == 1, e.l == 1, e.l == 2);
        break;
    case WM_SCHEDULED_LOG_FAILED:
        Prompt().Show(LogText::ScheduledFailed, MsgIcon::Error);
        break;
    case WM_CLOSE_SPL_WINDOW:
        m_shell->ShowSplWindow(false);
        break;
    case WM_LOG_PERIOD_ENDED: {
        // Lets a reading in progress finish before the log is cut.
        { CMutexLock lock(StatisticsLock()); }
        Send(WM_LOG_COMMAND, 0, 2);
        Post(WM_LOG_COMMAND, 1, 1);
        break;
    }
    case WM_SEND_NOTIFICATION:
        m_sender.Wake();
        break;
    case WM_NOTIFICATION_SETTINGS: {
        std::optional<EmailNotificationRecord> published;
        {
            std::lock_guard<std::mutex> g(m_publishedMutex);
            published.swap(m_published);
        }
        if (published) {
            CMutexLock lock(StatisticsLock());
            m_settings.email = *published;
        }
        break;
    }
    case WM_READING_ARRIVED:
        m_cycle.ProcessPolledReading();
        break;
    case WM_TAB_CHANGED:
        if (e.w == kTabControlId)
            m_shell->ClearCursorPanes();
        break;
    default:
        break;
    }
}

void CMainViewCore::PublishNotificationSettings(const EmailNotificationRecord& record) {
    {
        std::lock_guard<std::mutex> g(m_publishedMutex);
        m_published = record;
    }
    Post(WM_NOTIFICATION_SETTINGS);
}

void CMainViewCore::OnTimer(unsigned timerId) {
    if (m_pause > 0)
        return;  // a log is being prepared or a calibration form is open
    m_cycle.OnReadingTimer(timerId);
    CheckSilence();
}

void CMainViewCore::ProcessReading(const DeviceReading& reading) {
    m_lastAnswerMs = MillisecondClock();
    if (m_silenceShown) {
        m_silenceShown = false;
        m_shell->ShowDeviceStatus("");
    }
    m_stats.ProcessReading(reading);
    ++m_readingsProcessed;
}

void CMainViewCore::CheckSilence() {
    if (!m_cycle.IsReading())
        return;
    const std::uint32_t quiet = MillisecondClock() - m_lastAnswerMs;
    if (quiet < m_options.silenceNoticeMs)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "The device has not answered for %u s", quiet / 1000u);
    m_silenceShown = true;
    m_shell->ShowDeviceStatus(text);
}

std::unique_lock<std::recursive_mutex> CMainViewCore::DeviceAccess() {
    if (!m_worker)
        return {};
    std::unique_lock<std::recursive_mutex> access(m_worker->DeviceMutex(), std::try_to_lock);
    if (access.owns_lock())
        return access;
    m_shell->SetWaitCursor(true);
    access.lock();
    m_shell->SetWaitCursor(false);
    return access;
}

void CMainViewCore::ResetStatistics() {
    const auto access = DeviceAccess();
    m_stats.ResetStatistics();
}

void CMainViewCore::ResetPeaks(bool holdsOnly, bool clearPeakWindow) {
    const auto access = DeviceAccess();
    m_stats.ResetPeaks(holdsOnly, clearPeakWindow);
}

void CMainViewCore::SetWeighting(std::uint32_t index) {
    const auto access = DeviceAccess();
    m_stats.SetWeighting(index);
}

// ---- reading ------------------------------------------------------------------

bool CMainViewCore::StartReading() {
    if (m_device.IsOpen())
        return m_cycle.IsReading();
    if (!m_firstStartDone) {
        m_firstStartDone = true;
        OneTimeSetUp();
    }
    const bool started = m_cycle.StartReading();
    m_lastAnswerMs = MillisecondClock();
    if (m_silenceShown) {
        m_silenceShown = false;
        m_shell->ShowDeviceStatus("");
    }
    RemainingLeqSetUp();
    return started;
}

void CMainViewCore::StopReading() {
    if (m_device.IsOpen() || m_cycle.IsReading())
        m_cycle.StopReading();
}

void CMainViewCore::OneTimeSetUp() {
    if (m_toolbar) {
        m_toolbar->SetWeightingIndex(static_cast<std::uint32_t>(m_settings.weightingIndex));
        m_toolbar->SetTimeWeighting(m_settings.record.fastTimeWeighting);
    }
    m_shell->EnableWeightingBox(!m_slaveMode);
    ApplyWarningLevels();
    m_shell->SetFahrenheit(m_settings.fahrenheit);
    ShowCorrectionState();
    if (m_settings.record.openSplWindow())
        m_shell->ShowSplWindow(true);
}

void CMainViewCore::RemainingLeqSetUp() {
    SettingsRecord& r = m_settings.record;
    const auto interval = static_cast<std::uint32_t>(std::max(0.0, std::floor(r.logInterval)));
    r.userPeriod = std::max(r.userPeriod, interval);
    m_remaining.SetUserPeriod(r.userPeriod);
    m_remaining.Configure(m_remaining.PerformanceTime(), m_remaining.TargetLeq(), m_remaining.RestartWhenFinished(),
                          m_remaining.Threshold(), m_remaining.AutoStart());
    m_remaining.ClearUserPeriod();
}

bool CMainViewCore::StartTimer(unsigned id, unsigned periodMs) { return m_timer && m_timer->StartTimer(id, periodMs); }

void CMainViewCore::KillTimer(unsigned id) {
    if (m_timer)
        m_timer->KillTimer(id);
}

void CMainViewCore::ShowDeviceNameAndLocation(const std::string& name, const std::string& location) {
    if (m_spl)
        m_spl->SetNameAndLocation(name, location);
}

void CMainViewCore::ShowScheduledStartImage(int image) {
    if (m_toolbar)
        m_toolbar->ShowScheduledStart(image);
}

void CMainViewCore::StartScheduledLog() {
    StartStopLog(true, true, false);
    Post(WM_LOG_COMMAND, 1, 1);
}

void CMainViewCore::RestartReading() {
    Send(WM_STOP_READING);
    Post(WM_START_READING);
}

std::uint32_t CMainViewCore::MillisecondClock() {
    if (m_msClock)
        return m_msClock();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- notification ---------------------------------------------------------------

void CMainViewCore::RequestPeriodicNotification() {
    // Called by the statistics with the statistics lock held.
    m_counters.consecutiveFailures = 0;
    m_notificationRequest = WorkingLogFileName();
    Post(WM_SEND_NOTIFICATION);
}

void CMainViewCore::RequestEndOfLogNotification(const std::string& path) {
    {
        CMutexLock lock(StatisticsLock());
        if (!m_settings.email.enabled)
            return;
        m_counters.consecutiveFailures = 0;
        m_notificationRequest = path;
    }
    Post(WM_SEND_NOTIFICATION);
}

void CMainViewCore::ResetEmailCounters() {
    m_counters.sent = 0;
    m_counters.failed = 0;
    m_counters.consecutiveFailures = 0;
    ShowEmailCounters(*this);
}

std::string CMainViewCore::NotificationRequest() {
    CMutexLock lock(StatisticsLock());
    return m_notificationRequest;
}

NotificationJob CMainViewCore::NotificationSnapshot() {
    // The statistics lock is held by the caller; the log's lock comes second.
    NotificationJob job;
    job.record = m_settings.email;
    job.logPath = m_notificationRequest;
    CMutexLock lock(m_log);
    job.guideline = m_log.defaultInfo.guideline;
    job.event = TextField(m_log.defaultInfo.event);
    job.place = TextField(m_log.defaultInfo.place);
    return job;
}

// ---- title, warning levels, device ------------------------------------------------

std::string CMainViewCore::MainWindowTitle(const std::string& t, const std::string& n, const std::string& l) {
    if (!n.empty() && !l.empty())
        return t + " - Kalvora [" + n + ", " + l + "]";
    if (!n.empty())
        return t + " - Kalvora [" + n + "]";
    return t + " - Kalvora";
}

void CMainViewCore::RefreshTitle(const std::string* path) {
    if (path) {
        m_documentTitle = TitleFromPath(*path);
        if (m_documentTitle.empty())
            m_documentTitle = WorkingLogFileName();
    }
    m_windowTitle = MainWindowTitle(m_documentTitle, m_cycle.DeviceName(), m_cycle.DeviceLocation());
    m_shell->SetWindowTitle(m_windowTitle);
}

void CMainViewCore::ApplyWarningLevels() {
    const SettingsRecord& r = m_settings.record;
    bool british;
    {
        CMutexLock lock(m_log);
        m_log.TakeCorrections(false);
        british = m_log.info.guideline == leq::kGuidelineBritish;
    }
    WarningLevelSet w;
    if (british) {
        w.meterMax = r.lcPeakWarningLevel;
        w.meterLeq = r.leqWarningLevel;
        w.splThresholds[0] = r.lcPeakWarningLevel;
        w.splThresholds[1] = r.lcPeakWarningLevel;
        w.splThresholds[2] = r.leqWarningLevel;
    } else {
        w.meterMax = r.lmaxWarningLevel;
        w.meterLeq = r.leqWarningLevel;
        w.splThresholds[0] = r.lcPeakWarningLevel;
        w.splThresholds[1] = r.lmaxWarningLevel;
        w.splThresholds[2] = r.leqWarningLevel;
    }
    w.graphLmax = r.lmaxWarningLevel;
    w.graphLeq = r.leqWarningLevel;
    w.graphLcPeak = r.lcPeakWarningLevel;
    if (m_meter)
        m_meter->SetWarningLevels(w.meterMax, w.meterLeq);
    m_shell->WarningLevelsChanged(w);
}

void CMainViewCore::ShowCorrectionState() {
    m_shell->ShowCorrectionState(m_settings.record.showCorrected() ? "Show Correction: On" : "Show Correction: Off");
}

bool CMainViewCore::CheckDevice(int channel, std::uint32_t address) {
    if (channel < 0 || channel >= SettingsRecord::kChannels)
        return false;
    SettingsRecord& r = m_settings.record;
    const auto ch = static_cast<std::size_t>(channel);
    std::memset(r.channelTitle[ch], 0, sizeof r.channelTitle[ch]);
    r.micSensitivity[ch] = 1.0;
    r.micClass[ch] = 0;
    r.fieldCalibration[ch] = 0.0;

    CTarnvikModel40 client(m_device.Link());
    if (!client.OpenAddress(address, CReadingCycle::kOpenTimeoutMs, CReadingCycle::kOpenRetries, false))
        return false;
    DeviceIdentity id;
    if (!client.ReadIdentity(id)) {
        client.Close();
        return false;
    }
    std::snprintf(r.channelTitle[ch], sizeof r.channelTitle[ch], "Tarnvik m%.120s s%.120s", id.micModelNum,
                  id.micSerialNum);
    r.micClass[ch] = static_cast<std::int16_t>(id.micClass);
    double value = 0.0;
    if (!client.ReadFieldCalibrationValue(value))
        Prompt().Show("Failed to read the field calibration!", MsgIcon::Error);
    else
        r.fieldCalibration[ch] = 20.0 * std::log10(1.0 / r.micSensitivity[ch]);
    client.Close();
    return true;
}

// ---- commands -------------------------------------------------------------------

void CMainViewCore::HandleCommand(unsigned command) {
    SettingsRecord& r = m_settings.record;
    switch (command) {
    case ViewCommand::ShowCorrected:
    case ViewCommand::ShowCorrectedToolbar:
        r.hideCorrected = !r.hideCorrected;
        ShowCorrectionState();
        break;
    case ViewCommand::ShowLast15Min: m_shell->SetGraphSpan(900); break;
    case ViewCommand::ShowLastHour: m_shell->SetGraphSpan(3600); break;
    case ViewCommand::ShowAll: m_shell->SetGraphSpan(0); break;
    case ViewCommand::OpenSplAtStartup: r.optionFlags ^= SettingsRecord::kOptionOpenSplWindow; break;
    case ViewCommand::SplWindow: m_shell->ShowSplWindow(!m_shell->IsSplWindowVisible()); break;
    case ViewCommand::LevelMeterAndLog: LevelMeterAndLogCommand(); break;
    case ViewCommand::CalibrateMicrophone:
        if (!m_logging && !m_slaveMode)
            CalibrateMicrophoneCommand();
        break;
    case ViewCommand::TarnvikDevice: TarnvikDeviceCommand(); break;
    case ViewCommand::SlaveMode:
        if (!m_logging) {
            m_slaveMode = !m_slaveMode;
            m_shell->EnableWeightingBox(!m_slaveMode);
        }
        break;
    default: break;
    }
}

void CMainViewCore::LevelMeterAndLogCommand() {
    SettingsRecord copy = m_settings.record;
    SplLogFormData form = LoadSplLogForm(copy);
    bool confirmed = false;
    while (m_forms->RunSettingsForm(form)) {
        if (!CheckSplLogForm(form, Prompt()))
            continue;
        if (!ApplySplLogForm(form, copy)) {
            Prompt().Show(LogText::PasswordNotStored, MsgIcon::Error);
            continue;
        }
        confirmed = true;
        break;
    }
    ClearPasswordEntries(form);
    if (!confirmed)
        return;
    Send(WM_STOP_READING);
    m_settings.record = copy;
    sodium_memzero(&copy.stopPasswordHash, sizeof copy.stopPasswordHash);
    ApplyWarningLevels();
    SaveSettings();
    ShowCorrectionState();
    Post(WM_START_READING);
}

void CMainViewCore::CalibrateMicrophoneCommand() {
    Send(WM_STOP_READING);
    if (m_forms->RunCalibration(0, false))
        CheckDevice(0, m_settings.record.deviceAddress);
    Post(WM_START_READING);
}

void CMainViewCore::TarnvikDeviceCommand() {
    SettingsRecord& r = m_settings.record;
    DeviceFormValues v{r.deviceAddress, r.deviceSerial, r.readingRate, m_slaveMode, m_device.Link().port};
    if (!m_forms->RunDeviceSettings(v))
        return;
    Send(WM_STOP_READING);
    if (v.port != m_device.Link().port && v.port > 0 && v.port <= 65535) {
        DeviceLinkSettings link = m_device.Link();
        link.port = v.port;
        m_device.SetLink(link);
        if (m_options.saveSettings)
            link.Save();
    }
    if (v.serial != r.deviceSerial)
        CheckDevice(0, v.address);
    r.deviceAddress = v.address;
    r.deviceSerial = v.serial;
    r.readingRate = v.readingRate;
    if (v.address == 0) {
        std::memset(r.channelTitle[0], 0, sizeof r.channelTitle[0]);
        r.micSensitivity[0] = 1.0;
        r.micClass[0] = 0;
        r.fieldCalibration[0] = 0.0;
    }
    Post(WM_START_READING);
}

// ---- logging control ------------------------------------------------------------

std::string CMainViewCore::WorkingLogFileName() const {
    return RecordText(m_settings.record.workingLogFileName, sizeof m_settings.record.workingLogFileName);
}

bool CMainViewCore::BuildLogFileName(std::string& name) {
    LogInfoBlock info;
    {
        CMutexLock lock(m_log);
        info = m_log.defaultInfo;
    }
    return ::BuildLogFileName(m_settings.record, info, LocalNow(), FileExistsOnDisk, name);
}

bool CMainViewCore::ShowStartForm() {
    m_cycle.SetStartLogDialogOpen(true);
    const double temperature = [this] {
        const auto access = DeviceAccess();
        return m_device.ReadTemperature();
    }();
    StartFormData form;
    {
        CMutexLock lock(m_log);
        if (temperature > -100.0)
            m_log.defaultInfo.temperature = temperature;
        form = LoadStartForm(m_settings.record, m_log.defaultInfo, m_settings.fahrenheit);
    }
    bool confirmed = false;
    while (m_forms->RunStartForm(form)) {
        if (CheckStartForm(form, Prompt())) {
            confirmed = true;
            break;
        }
    }
    if (confirmed) {
        CMutexLock stats(StatisticsLock());
        CMutexLock lock(m_log);
        ApplyStartForm(form, m_settings.record, m_log.defaultInfo);
    }
    m_cycle.SetStartLogDialogOpen(false);
    return confirmed && !m_settings.record.scheduleArmed;
}

void CMainViewCore::StartStopLog(bool start, bool automatic, bool forced) {
    if (start)
        StartLog(automatic);
    else if (m_logging)
        StopLog(forced);
}

void CMainViewCore::StartLog(bool automatic) {
    if (m_logging)
        return;
    SettingsRecord& r = m_settings.record;
    const auto finish = [&](bool started) {
        if (m_toolbar)
            m_toolbar->SetLogging(m_logging);
        if (!started) {
            if (automatic)
                Post(WM_SCHEDULED_LOG_FAILED);
            return;
        }
        const std::string name = WorkingLogFileName();
        RefreshTitle(&name);
        m_shell->SelectLogGraphTab();
    };

    if (r.deviceAddress < 256) {
        Prompt().Show(LogText::NoDevice, MsgIcon::Error);
        TarnvikDeviceCommand();
        return finish(false);
    }
    if (!automatic && !ShowStartForm())
        return finish(false);
    std::string name;
    if (!BuildLogFileName(name)) {
        Prompt().Show(LogText::NameTooLong, MsgIcon::Error);
        return finish(false);
    }
    auto access = DeviceAccess();
    const double temperature = m_device.ReadTemperature();
    if (temperature > -100.0) {
        CMutexLock lock(m_log);
        m_log.defaultInfo.temperature = temperature;
    }

    PauseGuard pause(*this);
    if (r.requireCalibration && !m_forms->RunCalibration(0, true))
        return finish(false);

    std::uint32_t guideline;
    {
        CMutexLock lock(m_log);
        guideline = m_log.defaultInfo.guideline;
    }
    if (GuidelineNeedsAWeighting(guideline)) {
        if (const char* refusal = GuidelineWeightingRefusal(guideline, m_slaveMode, m_settings.weightingIndex)) {
            Prompt().Show(refusal, MsgIcon::Error);
            return finish(false);
        }
        m_settings.weightingIndex = 0;
        r.fastTimeWeighting = true;
        if (m_toolbar) {
            m_toolbar->SetWeightingIndex(0);
            m_toolbar->SetTimeWeighting(true);
        }
        if (guideline == leq::kGuidelineBritish) {
            CMutexLock lock(m_log);
            BritishParams bp = GetBritishParams(m_log.defaultInfo);
            if (bp.rollingLength < 60 || bp.rollingLength > 28800) {
                bp.rollingLength = 60;
                SetBritishParams(m_log.defaultInfo, bp);
            }
        }
    }

    ApplyWarningLevels();
    SaveSettings();

    pause.Release();
    m_stats.ResetStatistics();
    access = {};
    bool started;
    {
        CMutexLock lock(StatisticsLock());
        const int channel = r.channelIndex == 2 ? 0 : static_cast<int>(r.channelIndex);
        started = m_log.StartFile(name, static_cast<std::uint32_t>(m_settings.weightingIndex), !r.fastTimeWeighting,
                                  channel, r.periodLength);
        m_logging = started;
    }
    if (!started && !automatic) {
        // Without a word the user would think the log is running.
        std::string text = LogText::CreateFailed;
        if (!m_log.getError().empty())
            text += "\n\n" + name + ": " + m_log.getError();
        Prompt().Show(text, MsgIcon::Error);
    }
    finish(started);
}

bool CMainViewCore::ConfirmStop() {
    if (!m_settings.record.requirePassword)
        return Prompt().Show(LogText::StopQuestion, MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
    std::string entry;
    bool confirmed = false;
    while (m_forms->RunStopForm(entry)) {
        const bool match = VerifyStopPassword(m_settings.record, entry);
        sodium_memzero(entry.data(), entry.size());
        entry.clear();
        if (match) {
            confirmed = true;
            break;
        }
        Prompt().Show(LogText::WrongPassword, MsgIcon::Error);
    }
    sodium_memzero(entry.data(), entry.size());
    return confirmed;
}

void CMainViewCore::StopLog(bool forced) {
    SettingsRecord& r = m_settings.record;
    if (!forced && !ConfirmStop()) {
        if (m_toolbar)
            m_toolbar->SetLogging(m_logging);
        return;
    }
    PauseGuard pause(*this);
    // A cancelled closing calibration keeps the log recording, so the user can
    // calibrate and stop again. Not for the automatic restart: it would be asked
    // for again with every reading, so that log is finished without it.
    const bool calibrated = !r.requireCalibration || m_forms->RunCalibration(0, true);
    if (!m_logging)
        return;  // finished meanwhile by a quit from outside
    if (!calibrated && !forced) {
        pause.Release();
        Prompt().Show(LogText::CalibrationCancelledOnStop, MsgIcon::Warning);
        if (m_toolbar)
            m_toolbar->SetLogging(m_logging);
        return;
    }
    {
        CMutexLock lock(StatisticsLock());
        m_log.FinishFile(r.micSensitivity[0]);
        m_logging = false;
    }
    pause.Release();
    if (m_toolbar)
        m_toolbar->SetLogging(false);

    const std::string name = WorkingLogFileName();
    // The finished file is mailed even when it cannot be shown again.
    RequestEndOfLogNotification(name);
    if (!forced && !OpenLogForViewing(name, LogText::OpenFailed))
        return;
    RefreshTitle(&name);
    m_shell->SelectLogGraphTab();
}

bool CMainViewCore::OpenLogForViewing(const std::string& path, const char* failureText) {
    if (m_logging)
        return false;
    bool noData = false;
    if (m_log.OpenForViewing(path, noData)) {
        RefreshTitle(&path);
        return true;
    }
    Prompt().Show(noData ? LogText::NoData : failureText, MsgIcon::Error);
    return false;
}

void CMainViewCore::FinishLogForQuit() {
    if (!m_logging)
        return;
    {
        CMutexLock lock(StatisticsLock());
        m_log.FinishFile(m_settings.record.micSensitivity[0]);
        m_logging = false;
    }
    if (m_toolbar)
        m_toolbar->SetLogging(false);
}

bool CMainViewCore::CanQuit() {
    if (!m_logging)
        return true;
    Prompt().Show(LogText::InProgress, MsgIcon::Error);
    return false;
}

void CMainViewCore::ViewLog() {
    if (m_logging)
        return;
    std::string path;
    if (!m_forms->AskLogFileToView(path))
        return;
    if (OpenLogForViewing(path, LogText::OpenFailed))
        m_shell->SelectLogGraphTab();
}

void CMainViewCore::CloseLog() {
    if (!CanCloseLog())
        return;
    if (m_log.Reset()) {
        m_documentTitle = "Untitled";
        RefreshTitle(nullptr);
    }
}

void CMainViewCore::DropFiles(const std::vector<std::string>& files) {
    m_shell->SetWaitCursor(true);
    const auto done = [this] { m_shell->SetWaitCursor(false); };
    if (m_logging) {
        Prompt().Show("It is not possible to open logfiles while logging!", MsgIcon::Error);
        return done();
    }
    if (files.empty())
        return done();
    const std::string& file = files.front();
    std::string name = file;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.find('.') == std::string::npos) {
        Prompt().Show("No target found!", MsgIcon::Error);
        return done();
    }
    if (HasExtension(file, ".leq")) {
        if (OpenLogForViewing(file, "Failed to open the dropped logfile!")) {
            m_documentTitle = file;
            RefreshTitle(nullptr);
            m_shell->SelectLogGraphTab();
        }
    } else if (HasExtension(file, ".ogg")) {
        const std::string leqFile = file.substr(0, file.size() - 4) + ".leq";
        if (FileExistsOnDisk(leqFile) && OpenLogForViewing(leqFile, "Failed to open the dropped logfile!"))
            m_shell->SelectLogGraphTab();
    } else {
        Prompt().Show("No target found!", MsgIcon::Error);
    }
    done();
}
