/*
 * Turns view events and commands into calls on one measuring session, and passes what comes back
 * to the shell, the displays, the live feed and an optional MQTT publisher. Post queues an event
 * and Send handles it at once; HandleEvent takes the view's own ids and leaves the rest to the
 * session. Commands that change the device or the settings stop the reading with Send, make the
 * change and Post the restart, which runs after they have returned. Hooks set in the constructor
 * carry readings, records, log files and alarms to the feed and the publisher, and the destructor
 * removes them before it closes the session.
 */
#include "app/CMainViewCore.h"
#include "log/Guidelines.h"

#include "base/PasswordHash.h"
#include "log/LeqFormat.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace {

// The file name without folder and without the part from its last ".".
std::string TitleFromPath(const std::string& path) {
    std::string name = path;
    // The folder goes first, so that a dot in a folder name is not taken for the extension:
    // "a.b/run" gives "run", "logs/day.1.leq" gives "day.1". A name like ".leq" gives "", for
    // which RefreshTitle has a fallback.
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Compares without regard to case, but lowers only the path's characters, so `ext` must be given
// in lower case.
bool HasExtension(const std::string& path, const char* ext) {
    const std::size_t n = std::strlen(ext);
    if (path.size() < n)
        return false;
    // The cast matters for bytes above 127: as a negative char they would be outside what tolower
    // accepts.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
            return false;
    return true;
}

}  // namespace

CMainViewCore::CMainViewCore() : CMainViewCore(Options{}) {}

namespace {
CMainViewCore::Options WithLiveReadings(CMainViewCore::Options options) {
    options.liveReadings = true;  // the live view's feed copies them
    return options;
}
}  // namespace

// Members are initialised in the order of their declaration: m_startLog is moved out of the
// options before the rest of them goes to the session, m_unattended reads the moved value, and the
// feed needs the finished session.
CMainViewCore::CMainViewCore(Options options)
    : m_startLog(std::move(options.startLog)),
      m_unattended(!m_startLog.empty()),
      m_session(WithLiveReadings(std::move(options)), this),
      m_liveFeed(std::make_unique<remote::CLiveFeed>(m_session)) {
    // The hook holds a bare pointer to the feed, which is destroyed before the session, so the
    // destructor has to clear the hook first.
    m_session.SetOnReading([feed = m_liveFeed.get()](const DeviceReading&) { feed->OnReading(); });
    m_session.SetOnRecord(
        [this](const LogRecord& r, std::size_t n) {
            m_liveFeed->OnRecord(r, n);
            // Tested on each call, because ApplyPublishing can drop the publisher while the hooks
            // stay in place.
            if (m_publisher)
                m_publisher->OnRecord();
        },
        [this](const std::string& path) { FollowLogFile(path); });
    m_session.SetOnAlarm([this](const compliance::ComplianceAlarm& a) {
        if (m_publisher)
            m_publisher->OnAlarm(a);
    });
    // Loading starts nothing; FollowLogFile makes the publisher when a log begins.
    m_publishing = remote::LoadPublishingSettings();
}

void CMainViewCore::FollowLogFile(const std::string& path) {
    m_liveFeed->OnLogFile(path);
    // One publisher serves successive logs. If its start fails, m_publisher stays null and the
    // next log file brings a new attempt.
    if (m_publishing.enabled && !m_publisher && !m_publishing.host.empty()) {
        std::string logger = m_session.Cycle().DeviceName();
        auto publisher = std::make_unique<remote::CMqttPublisher>(m_session, *m_liveFeed,
                                                                  remote::ToMqttOptions(m_publishing, logger.empty() ? "kalvora" : logger));
        // The publisher is started with the log's folder: "logs/a.leq" gives "logs", a bare
        // "a.leq" gives ".".
        const std::size_t slash = path.find_last_of('/');
        std::string error;
        if (publisher->Start(slash == std::string::npos ? "." : path.substr(0, slash), error))
            m_publisher = std::move(publisher);
        // PublishingStatus looks at this text only while there is no publisher.
        m_publishingError = error;
    }
    if (m_publisher)
        m_publisher->OnLogFile(path);
}

void CMainViewCore::ApplyPublishing(const remote::PublishingSettings& settings) {
    // Equal settings leave a running publisher undisturbed; they do not repeat a failed start
    // either.
    if (settings == m_publishing)
        return;
    m_publishing = settings;
    m_publishingError.clear();
    if (m_publisher) {
        m_publisher->Stop();
        m_publisher.reset();
    }
    // Without this call a publisher enabled during a log would not be made until the next log
    // file.
    if (m_session.IsLogging())
        FollowLogFile(m_session.Log().path);  // the running log from its first record
}

std::optional<remote::MqttStatus> CMainViewCore::PublishingStatus() const {
    // Three outcomes: a running publisher's own status, a status carrying just the problem after a
    // failed start, or nothing at all.
    if (m_publisher)
        return m_publisher->Status();
    if (m_publishingError.empty())
        return std::nullopt;
    remote::MqttStatus failed;
    failed.problem = m_publishingError;
    return failed;
}

CMainViewCore::~CMainViewCore() {
    m_startRetry.Cancel();  // its post must not reach a session that is gone
    // The front end's displays may already be gone.
    SetDisplays(nullptr, nullptr, nullptr);
    // These hooks capture `this` or the feed, so they are taken off while both still exist and
    // before Close can trigger them.
    m_session.SetOnReading({});
    m_session.SetOnRecord({}, {});
    m_session.SetOnAlarm({});
    m_session.Close();
    if (m_publisher)
        m_publisher->Stop();  // after the log is complete: its last records and "idle"
}

void CMainViewCore::SetForms(IViewForms* forms) {
    // Null selects m_nullForms, whose device and open-file forms answer false as if cancelled, so
    // m_forms can be used without a test.
    m_forms = forms ? forms : &m_nullForms;
    m_session.SetForms(m_forms);
}

void CMainViewCore::SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl) {
    // Either may be null and is tested before use, unlike the shell and the forms, which have null
    // objects.
    m_meter = meter;
    m_toolbar = toolbar;
    m_session.SetDisplays(meter, toolbar, spl);
}

// ---- initial update and events ---------------------------------------------------

void CMainViewCore::InitialUpdate(const std::string& documentPath) {
    // Both branches post, so the document below is opened before the event is handled.
    // StartReading then finds its records and puts no message box over it.
    if (Settings().record.deviceAddress >= 256)
        Post(WM_START_READING);
    else
        Post(WM_VIEW_COMMAND, ViewCommand::TarnvikDevice);
    m_shell->ClearCursorPanes();
    m_session.ResetEmailCounters();
    if (!documentPath.empty() && OpenLogForViewing(documentPath, LogText::OpenFailed))
        m_shell->SelectLogGraphTab();
}

std::size_t CMainViewCore::DispatchEvents() {
    return Events().Dispatch([this](const ViewEvent& e) { HandleEvent(e); });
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
    case WM_CLOSE_SPL_WINDOW:
        m_shell->ShowSplWindow(false);
        break;
    case WM_TAB_CHANGED:
        if (e.w == kTabControlId)
            m_shell->ClearCursorPanes();
        break;
    default:
        m_session.HandleEvent(e);
        break;
    }
}

// ---- reading ------------------------------------------------------------------

bool CMainViewCore::StartReading() {
    // An open device is not opened a second time; the answer is then whether it is reading.
    if (Device().IsOpen())
        return IsReading();
    // The flag is set before the attempt, so a failed start that is retried does not repeat the
    // set-up.
    if (!m_firstStartDone) {
        m_firstStartDone = true;
        OneTimeSetUp();
    }
    // A start from elsewhere replaces a waiting retry; otherwise the retry could post a second
    // start later.
    m_startRetry.Cancel();
    // No message box where nobody may be there to answer it, over a log being
    // viewed, or again and again while the device is waited for.
    const bool viewing = !IsLogging() && Log().RecordCount() > 0;
    std::string told;
    const bool started = StartReadingQuietly(m_unattended || viewing || m_retryShown, told);
    if (!started) {
        using E = ISoundLevelDevice::OpenError;
        const E why = Device().LastOpenError();
        // Waiting cures silence, not a wrong address, another kind of agent or an old firmware.
        if (Settings().record.deviceAddress >= 256 && why != E::BadAddress && why != E::NotDevice &&
            why != E::OldFirmware) {
            // Makes the following attempts quiet until one succeeds.
            m_retryShown = true;
            m_shell->ShowDeviceStatus(kDeviceStartRetry);
            // The retry only posts the event, so the next attempt comes back through HandleEvent
            // into this method and may arm the retry again.
            m_startRetry.Start(Device().Link(), Settings().record.deviceAddress, [this] { Post(WM_START_READING); });
        } else if (!told.empty()) {
            m_shell->ShowDeviceStatus(told);
        }
        return false;
    }
    // The exchange stands first so that the flag is cleared even when there is a message. With an
    // empty `told` the call wipes the retry note from the status bar.
    if (std::exchange(m_retryShown, false) || !told.empty())
        m_shell->ShowDeviceStatus(told);
    // Reached only after a successful start, so with a silent device the command line's log waits
    // through the retries.
    if (!m_startLog.empty())
        StartCommandLineLog();
    return started;
}

namespace {
// Keeps what the start would have shown in a message box: its first message, on one line.
class CStatusPrompt : public IPrompt {
public:
    // m_previous takes the current prompt before SetPrompt replaces it. The destructor puts it
    // back on every way out of the scope.
    explicit CStatusPrompt(bool active) : m_previous(Prompt()), m_active(active) {
        if (m_active)
            SetPrompt(this);
    }
    ~CStatusPrompt() override {
        if (m_active)
            SetPrompt(&m_previous);
    }
    CStatusPrompt(const CStatusPrompt&) = delete;
    CStatusPrompt& operator=(const CStatusPrompt&) = delete;
    // Questions are answered Yes so that the start goes on without anybody there; other boxes get
    // Ok.
    MsgAnswer Show(const std::string& text, MsgIcon, MsgButtons buttons) override {
        if (first.empty()) {
            first = text;
            // Each run of line breaks becomes one space: in "A\r\n\r\nB" the run starts at 1, the
            // next text at 5, so four characters are replaced and "A B" remains. A run at the end
            // finds no further text; the huge count is then cut at the string's end.
            for (std::size_t at; (at = first.find_first_of("\r\n")) != std::string::npos;)
                first.replace(at, first.find_first_not_of("\r\n", at) - at, " ");
        }
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    std::string first;

private:
    IPrompt& m_previous;
    bool m_active;
};
}  // namespace

bool CMainViewCore::StartReadingQuietly(bool quiet, std::string& told) {
    CStatusPrompt prompt(quiet);
    const bool started = m_session.StartReading();
    // Stays empty when not quiet, as the messages then went to the normal prompt.
    told = prompt.first;
    return started;
}

void CMainViewCore::StopReading() {
    // A settings command stops the reading and starts it again itself.
    m_startRetry.Cancel();
    m_session.StopReading();
}

void CMainViewCore::OneTimeSetUp() {
    // The toolbar is optional, while m_shell always points to at least the null shell.
    if (m_toolbar) {
        m_toolbar->SetWeightingIndex(static_cast<std::uint32_t>(Settings().weightingIndex));
        m_toolbar->SetTimeWeighting(Settings().record.fastTimeWeighting);
    }
    m_shell->EnableWeightingBox(!IsSlaveMode());
    ApplyWarningLevels();
    m_shell->SetFahrenheit(Settings().fahrenheit);
    ShowCorrectionState();
    if (Settings().record.openSplWindow())
        m_shell->ShowSplWindow(true);
}

// ---- title, warning levels, device ------------------------------------------------

std::string CMainViewCore::MainWindowTitle(const std::string& t, const std::string& n, const std::string& l) {
    // A location is shown only together with a name: "run1", "Lab", "Roof" gives "run1 - Kalvora
    // [Lab, Roof]", but without "Lab" just "run1 - Kalvora".
    if (!n.empty() && !l.empty())
        return t + " - Kalvora [" + n + ", " + l + "]";
    if (!n.empty())
        return t + " - Kalvora [" + n + "]";
    return t + " - Kalvora";
}

// With null the document title stays and only the device's name and location are read afresh; with
// a path the title is taken from it.
void CMainViewCore::RefreshTitle(const std::string* path) {
    if (path) {
        m_documentTitle = TitleFromPath(*path);
        if (m_documentTitle.empty())
            m_documentTitle = m_session.WorkingLogFileName();
    }
    m_windowTitle = MainWindowTitle(m_documentTitle, Cycle().DeviceName(), Cycle().DeviceLocation());
    m_shell->SetWindowTitle(m_windowTitle);
}

void CMainViewCore::ApplyWarningLevels() {
    const SettingsRecord& r = Settings().record;
    bool british;
    {
        // The log is locked just for the corrections and the guideline; the block ends before the
        // meter and the shell are called, so the lock is not held during front-end code.
        CMutexLock lock(Log());
        Log().TakeCorrections(false);
        british = guideline::Of(Log().info.guideline).lcPeakMeter;
    }
    const WarningLevelSet w = WarningLevelsFor(r, british);
    if (m_meter)
        m_meter->SetWarningLevels(w.meterMax, w.meterLeq);
    m_shell->WarningLevelsChanged(w);
}

void CMainViewCore::ShowCorrectionState() {
    m_shell->ShowCorrectionState(Settings().record.showCorrected() ? "Show Correction: On" : "Show Correction: Off");
}

// ---- commands -------------------------------------------------------------------

void CMainViewCore::HandleCommand(unsigned command) {
    // A reference to the live settings: the toggles below take effect at once, and those cases do
    // not save them.
    SettingsRecord& r = Settings().record;
    switch (command) {
    case ViewCommand::ShowCorrected:
    case ViewCommand::ShowCorrectedToolbar:
        r.hideCorrected = !r.hideCorrected;
        ShowCorrectionState();
        break;
    case ViewCommand::ShowLast15Min: m_shell->SetGraphSpan(900); break;
    case ViewCommand::ShowLastHour: m_shell->SetGraphSpan(3600); break;
    case ViewCommand::ShowAll: m_shell->SetGraphSpan(0); break;
    // Flips this one bit and leaves the other option flags alone; OneTimeSetUp asks for the window
    // setting at the first start.
    case ViewCommand::OpenSplAtStartup: r.optionFlags ^= SettingsRecord::kOptionOpenSplWindow; break;
    case ViewCommand::SplWindow: m_shell->ShowSplWindow(!m_shell->IsSplWindowVisible()); break;
    case ViewCommand::LevelMeterAndLog: LevelMeterAndLogCommand(); break;
    case ViewCommand::CalibrateMicrophone:
        // Ignored while logging, because calibration stops the reading.
        if (!IsLogging() && !IsSlaveMode())
            CalibrateMicrophoneCommand();
        break;
    case ViewCommand::TarnvikDevice: TarnvikDeviceCommand(); break;
    case ViewCommand::SlaveMode:
        if (!IsLogging()) {
            SetSlaveMode(!IsSlaveMode());
            m_shell->EnableWeightingBox(!IsSlaveMode());
        }
        break;
    default: break;
    }
}

void CMainViewCore::LevelMeterAndLogCommand() {
    // The form works on a copy, so Cancel leaves the live settings and the reading untouched.
    SettingsRecord copy = Settings().record;
    SplLogFormData form = LoadSplLogForm(copy);
    bool confirmed = false;
    // Each `continue` opens the form again with the entries still in it. The loop ends when a form
    // is accepted or cancelled.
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
    // Runs after OK and after Cancel, so the typed passwords do not stay in the form data.
    ClearPasswordEntries(form);
    if (!confirmed)
        return;
    // Sent, not posted: the reading has to stop before the record it uses is replaced.
    Send(WM_STOP_READING);
    Settings().record = copy;
    // The hash now lives in the settings; this clears the second one left in the local copy.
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
        const double sensitivity = Settings().record.micSensitivity[0];
        CheckDevice(0, Settings().record.deviceAddress);
        Settings().record.micSensitivity[0] = sensitivity;
        SaveSettings();
    }
    // Also needed after Cancel, since the reading was stopped before the form opened.
    Post(WM_START_READING);
}

void CMainViewCore::TarnvikDeviceCommand() {
    SettingsRecord& r = Settings().record;
    DeviceFormValues v{r.deviceAddress, r.deviceSerial, r.readingRate, IsSlaveMode(), Device().Link().port,
                       Device().Link().community};
    // Cancel returns before the reading is stopped, so nothing changes.
    if (!m_forms->RunDeviceSettings(v))
        return;
    Send(WM_STOP_READING);
    DeviceLinkSettings link = Device().Link();
    // A port outside 1 to 65535 or an empty community keeps the link's present value.
    if (v.port > 0 && v.port <= 65535)
        link.port = v.port;
    if (!v.community.empty())
        link.community = v.community;
    m_session.SetLink(link);
    // Placed after SetLink, so that the check runs with the new link, and before the new serial is
    // stored, as the comparison needs the old one.
    if (v.serial != r.deviceSerial)
        CheckDevice(0, v.address);
    r.deviceAddress = v.address;
    r.deviceSerial = v.serial;
    r.readingRate = v.readingRate;
    // Address 0 puts the first channel back to neutral values, so that no title or calibration of
    // the former device remains.
    if (v.address == 0) {
        std::memset(r.channelTitle[0], 0, sizeof r.channelTitle[0]);
        r.micSensitivity[0] = 1.0;
        r.micClass[0] = 0;
        r.fieldCalibration[0] = 0.0;
    }
    Post(WM_START_READING);
}

// ---- logging control ------------------------------------------------------------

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
    // The title changes only if the reset succeeded.
    if (Log().Reset()) {
        m_documentTitle = "Untitled";
        RefreshTitle(nullptr);
    }
}

void CMainViewCore::DropFiles(const std::vector<std::string>& files) {
    m_shell->SetWaitCursor(true);
    // Every way out goes through this, or the wait cursor would stay on.
    const auto done = [this] { m_shell->SetWaitCursor(false); };
    if (IsLogging()) {
        Prompt().Show("It is not possible to open logfiles while logging!", MsgIcon::Error);
        return done();
    }
    if (files.empty())
        return done();
    // Only the first of several dropped files is considered.
    const std::string& file = files.front();
    std::string name = file;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    // Tested on the bare name, so a dot in a folder does not count.
    if (name.find('.') == std::string::npos) {
        Prompt().Show("No target found!", MsgIcon::Error);
        return done();
    }
    if (HasExtension(file, ".leq")) {
        if (OpenLogForViewing(file, "Failed to open the dropped logfile!")) {
            // Here the title is the whole dropped path with folder and extension; the null
            // argument keeps RefreshTitle from shortening it.
            m_documentTitle = file;
            RefreshTitle(nullptr);
            m_shell->SelectLogGraphTab();
        }
    } else if (HasExtension(file, ".ogg")) {
        // A dropped recording leads to the log of the same name beside it: "day1.ogg" opens
        // "day1.leq". The 4 is the length of ".ogg".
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
    LogOverrides run;
    // Emptying m_startLog makes this a single attempt; later restarts of the reading do not start
    // the log again.
    run.output = std::exchange(m_startLog, std::string());
    if (m_session.StartLog(run)) {
        if (m_session.CalibrationSkipped())
            m_shell->ShowDeviceStatus(kCommandLineCalibrationSkipped);
        return;
    }
    // A refusal has been shown already; a file that could not be made has not.
    if (!Log().getError().empty())
        Prompt().Show(std::string(LogText::CreateFailed) + "\n\n" + m_session.WorkingLogFileName() + ": " +
                          Log().getError(),
                      MsgIcon::Error);
}
