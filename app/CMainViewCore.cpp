#include "app/CMainViewCore.h"

#include "base/PasswordHash.h"
#include "log/LeqFormat.h"
#include "profiles/ComplianceSettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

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
      m_session(*this, m_settings, m_log),
      m_sender(*this, m_options.notificationRetryMs) {
    if (m_options.loadSettings) {
        LoadMainSettings(m_settings);
        // The one calculator: the window, the desktop and the command line share its stored settings.
        LoadSplWindowSettings(m_splSettings);
        if (m_splSettings.remainingRead)
            m_splSettings.ConfigureRemaining(m_remaining);
        const ComplianceSettings compliance = ComplianceSettings::Load();
        m_compliance.Select(compliance.profile, compliance.profileClass);
        m_compliance.SetAlarmHeadroom(compliance.alarmHeadroom);
    }
    if (m_options.deviceAddress >= 256)
        m_runOnly.deviceAddress.Set(m_settings.record.deviceAddress, m_options.deviceAddress);
    if (m_options.pollOnWorker) {
        m_worker = std::make_unique<CDeviceWorker>(m_device);
        m_worker->SetCompletion([this] { Post(WM_READING_ARRIVED); });
        m_cycle.SetWorker(m_worker.get());
    }
    m_slaveMode = true;
    // A correction change of the running log moves the live statistics with it.
    m_log.SetCorrectionListener([this](double leq, double level) { m_stats.ApplyCorrectionChange(leq, level); });
    m_sender.StartSender();
}

CMainViewCore::~CMainViewCore() {
    // The front end's displays may already be gone.
    m_stats.SetDisplays(nullptr, nullptr, nullptr);
    m_meter = nullptr;
    m_toolbar = nullptr;
    m_spl = nullptr;
    // Nobody should close a running log this way; if it happens, the file is still completed.
    m_session.FinishWithoutQuestions();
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
    // The command line's values go unstored; one the user has changed since is stored.
    const auto putStored = [](auto& v) {
        if (v.field && *v.field != v.used)
            v.field = nullptr;
        if (v.field)
            *v.field = v.stored;
    };
    const auto putUsed = [](auto& v) {
        if (v.field)
            *v.field = v.used;
    };
    RunOnlyValues& r = m_runOnly;
    putStored(r.deviceAddress), putStored(r.requireCalibration), putStored(r.appendEvent), putStored(r.appendStartDate);
    const bool saved = SaveMainSettings(m_settings);
    putUsed(r.deviceAddress), putUsed(r.requireCalibration), putUsed(r.appendEvent), putUsed(r.appendStartDate);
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
    case WM_LOG_PERIOD_ENDED:
        m_session.RestartAfterPeriod();
        break;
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
    FollowCompliance();
}

void CMainViewCore::FollowCompliance() {
    // Runs under the statistics lock, like the periodic notification request.
    if (!IsLogging() || !m_compliance.IsActive())
        return;
    std::vector<compliance::ComplianceAlarm> alarms;
    {
        CMutexLock lock(m_log);
        alarms = m_compliance.Follow(m_log);
    }
    if (alarms.empty() || !m_settings.email.enabled)
        return;
    m_counters.consecutiveFailures = 0;
    m_notificationRequest = WorkingLogFileName();
    m_alarmText = alarms.front().Text();
    Post(WM_SEND_NOTIFICATION);
}

void CMainViewCore::CheckSilence() {
    if (!m_cycle.IsReading())
        return;
    if (const std::uint64_t runs = m_device.ImplausibleRuns(); runs != m_implausibleRunsShown) {
        // Once per run of refused readings; the next good reading clears it.
        m_implausibleRunsShown = runs;
        m_silenceShown = true;
        m_shell->ShowDeviceStatus("The device sent an implausible level (" + m_device.LastImplausibleText() +
                                  "); such readings are skipped");
        return;
    }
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
    if (started && !m_options.startLog.empty())
        StartCommandLineLog();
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
    m_alarmText.clear();
    Post(WM_SEND_NOTIFICATION);
}

void CMainViewCore::RequestEndOfLogNotification(const std::string& path) {
    {
        CMutexLock lock(StatisticsLock());
        if (!m_settings.email.enabled)
            return;
        m_counters.consecutiveFailures = 0;
        m_notificationRequest = path;
        m_alarmText.clear();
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
    job.alarm = m_alarmText;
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
        if (!IsLogging() && !m_slaveMode)
            CalibrateMicrophoneCommand();
        break;
    case ViewCommand::TarnvikDevice: TarnvikDeviceCommand(); break;
    case ViewCommand::SlaveMode:
        if (!IsLogging()) {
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
    SecureWipe(&copy.stopPasswordHash, sizeof copy.stopPasswordHash);
    ApplyWarningLevels();
    SaveSettings();
    ShowCorrectionState();
    Post(WM_START_READING);
}

void CMainViewCore::CalibrateMicrophoneCommand() {
    Send(WM_STOP_READING);
    if (m_forms->RunCalibration(0, false)) {
        // The device check starts the microphone over at 1.0; the calibration just measured it.
        const double sensitivity = m_settings.record.micSensitivity[0];
        CheckDevice(0, m_settings.record.deviceAddress);
        m_settings.record.micSensitivity[0] = sensitivity;
        SaveSettings();
    }
    Post(WM_START_READING);
}

void CMainViewCore::TarnvikDeviceCommand() {
    SettingsRecord& r = m_settings.record;
    DeviceFormValues v{r.deviceAddress, r.deviceSerial, r.readingRate, m_slaveMode, m_device.Link().port,
                       m_device.Link().community};
    if (!m_forms->RunDeviceSettings(v))
        return;
    Send(WM_STOP_READING);
    DeviceLinkSettings link = m_device.Link();
    if (v.port > 0 && v.port <= 65535)
        link.port = v.port;
    if (!v.community.empty())
        link.community = v.community;
    if (link.port != m_device.Link().port || link.community != m_device.Link().community) {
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

void CMainViewCore::GuidelineWeightingApplied() {
    if (m_toolbar) {
        m_toolbar->SetWeightingIndex(0);
        m_toolbar->SetTimeWeighting(true);
    }
}

void CMainViewCore::LoggingChanged(bool logging) {
    if (m_toolbar)
        m_toolbar->SetLogging(logging);
}

void CMainViewCore::ShowLog(const std::string& path, bool selectGraph) {
    RefreshTitle(&path);
    if (selectGraph)
        m_shell->SelectLogGraphTab();
}

void CMainViewCore::ViewLog() {
    if (IsLogging())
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
    if (IsLogging()) {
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

// ---- the command line's log -------------------------------------------------------

void CMainViewCore::StartCommandLineLog() {
    const std::string file = std::exchange(m_options.startLog, std::string());
    SettingsRecord& r = m_settings.record;
    if (file.size() > 256) {
        Prompt().Show(LogText::NameTooLong, MsgIcon::Error);
        return;
    }
    // The file is used as named (numbered when it exists), and no form may open
    // on an unattended computer: no calibration around this run's logs.
    const bool calibrationSkipped = r.requireCalibration;
    m_runOnly.requireCalibration.Set(r.requireCalibration, false);
    m_runOnly.appendEvent.Set(r.appendEvent, false);
    m_runOnly.appendStartDate.Set(r.appendStartDate, false);
    std::memset(r.logFileName, 0, sizeof r.logFileName);
    std::memcpy(r.logFileName, file.data(), file.size());
    std::memcpy(r.workingLogFileName, r.logFileName, sizeof r.logFileName);
    m_commandLineStart = true;
    m_session.StartStopLog(true, true, false);
    m_commandLineStart = false;
    if (m_session.IsLogging() && calibrationSkipped)
        m_shell->ShowDeviceStatus(kCommandLineCalibrationSkipped);
}

void CMainViewCore::ScheduledLogFailed() {
    if (!m_commandLineStart) {
        Post(WM_SCHEDULED_LOG_FAILED);
        return;
    }
    // A refusal has been shown already; a file that could not be made has not.
    if (!m_log.getError().empty())
        Prompt().Show(std::string(LogText::CreateFailed) + "\n\n" + WorkingLogFileName() + ": " + m_log.getError(),
                      MsgIcon::Error);
}
