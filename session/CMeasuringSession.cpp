/*
 * Joins a device, its reading cycle, the statistics, the log, the compliance check and the e-mail
 * sender into one session. OnTimer and DispatchEvents drive it from the owner's side. A reading
 * passes through ProcessReading into the statistics, then the compliance check, then the reading
 * callback, and FollowRecords reports log records after steps that may have added some. With a
 * worker, the polling is done there and a posted event brings the reading back here. Where both
 * locks are held, the statistics lock is taken before the log's; the opposite order could
 * deadlock.
 */
#include "session/CMeasuringSession.h"

#include "device/DeviceModels.h"
#include "log/LeqFormat.h"
#include "profiles/ComplianceSettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

// The parts are built around references to the shared settings, device and log, so those must
// exist before the parts use them. Without loadSettings the records keep their initial values.
CMeasuringSession::CMeasuringSession(Options options, ISessionHost* host)
    : m_options(std::move(options)),
      m_device(MakeSoundLevelDevice(m_options.link ? *m_options.link : DeviceLinkSettings::Load())),
      m_cycle(*this, m_settings.record, *m_device),
      m_log(m_settings.record),
      m_stats(*this, m_settings, m_cycle.StatisticsLock(), m_log, m_remaining, *m_device),
      m_logging(*this, m_settings, m_log),
      m_sender(*this, m_options.notificationRetryMs) {
    SetHost(host);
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
    // Smaller numbers, 0 included, leave the stored address in use. The address is set as a
    // run-only value, so SaveSettings does not store it.
    if (m_options.deviceAddress >= 256)
        m_runOnly.deviceAddress.Set(m_settings.record.deviceAddress, m_options.deviceAddress);
    if (m_options.pollOnWorker) {
        m_worker = std::make_unique<CDeviceWorker>(*m_device);
        // The completion only posts an event; the reading itself is processed when the owner
        // dispatches it.
        m_worker->SetCompletion([this] { Post(WM_READING_ARRIVED); });
        m_cycle.SetWorker(m_worker.get());
    }
    if (m_options.liveReadings)
        m_stats.SetDisplays(nullptr, nullptr, &m_latest);
    // A correction change of the running log moves the live statistics with it.
    m_log.SetCorrectionListener([this](double leq, double level) { m_stats.ApplyCorrectionChange(leq, level); });
    // A file's last records may reach the disk only as it is completed (a stop, a restart period).
    m_log.SetFinishListener([this] { FollowRecords(); });
    // Started last, when the settings and this run's own values are in place.
    m_sender.StartSender();
}

CMeasuringSession::~CMeasuringSession() {
    // The owner's displays may already be gone.
    SetDisplays(nullptr, nullptr, nullptr);
    Close();
}

// The order matters: the log is completed while the rest still works, reading stops while the
// worker is attached, and the cycle lets go of the worker before it is destroyed. A second call,
// such as the destructor's after an explicit Close, does nothing.
void CMeasuringSession::Close() {
    if (m_closed)
        return;
    m_closed = true;
    // Nobody should close a running log this way; if it happens, the file is still completed.
    m_logging.FinishWithoutQuestions();
    if (m_cycle.IsReading() || m_device->IsOpen())
        m_cycle.StopReading();
    m_cycle.SetWorker(nullptr);
    m_worker.reset();
    SaveSettings();
    m_sender.Shutdown();
}

// With live readings the statistics write to m_latest, which keeps the last values for Live() and
// passes them on to the window. The window is stored there in both cases, because names and
// locations go through m_latest either way.
void CMeasuringSession::SetDisplays(IVUDlg* meter, IMeterToolbar* toolbar, ISplWindow* spl) {
    m_toolbar = toolbar;
    m_latest.window = spl;
    // Without live readings the window takes the values straight from the statistics.
    m_stats.SetDisplays(meter, toolbar, m_options.liveReadings ? &m_latest : spl);
}

void CMeasuringSession::LatestReadings::SetReadings(const SplReadings& r) {
    latest = r;
    any = true;
    if (window)
        window->SetReadings(r);
}

void CMeasuringSession::LatestReadings::SetNameAndLocation(const std::string& name, const std::string& location) {
    if (window)
        window->SetNameAndLocation(name, location);
}

// Marks the records already in the log as followed, so the callbacks report only what comes after
// this call.
void CMeasuringSession::SetOnRecord(RecordCallback onRecord, LogFileCallback onLogFile) {
    m_onRecord = std::move(onRecord);
    m_onLogFile = std::move(onLogFile);
    CMutexLock lock(m_log);
    m_followedPath = m_log.path;
    m_followedRecords = m_log.RecordCount();
}

// Puts a value into the field for this run and remembers the one it replaced. Only the first call
// keeps the old text: after setting "A" and then "B", the stored text is still the one from before
// "A".
void CMeasuringSession::RunOnlyText::Set(char (&f)[LogInfoBlock::kTextSize], const std::string& utf8) {
    if (!field)
        std::memcpy(stored, f, sizeof stored);
    field = f;
    SetTextFieldUtf8(f, utf8);
    // Copied back from the field rather than from utf8, so later comparisons see the text as it
    // was actually converted and cut to size.
    std::memcpy(used, f, sizeof used);
}

// Puts the remembered text back for the time of a save. If the field no longer equals what Set
// wrote, someone has edited it; the hold is then dropped, so the edit is saved and PutUsed leaves
// it alone.
void CMeasuringSession::RunOnlyText::PutStored() {
    if (field && std::memcmp(field, used, sizeof used) != 0)
        field = nullptr;
    if (field)
        std::memcpy(field, stored, sizeof stored);
}

void CMeasuringSession::RunOnlyText::PutUsed() {
    if (field)
        std::memcpy(field, used, sizeof used);
}

// Swaps the remembered values in, saves, and swaps this run's values back, first for the settings
// and then for the log's default info. Returns true with saving switched off, as nothing was to be
// stored.
bool CMeasuringSession::SaveSettings() {
    if (!m_options.saveSettings)
        return true;
    // This run's own values go unstored; one the user has changed since is stored.
    RunOnlyValues& r = m_runOnly;
    const auto all = [&r](auto put) {
        put(r.deviceAddress), put(r.logRestartPeriod), put(r.requireCalibration), put(r.appendEvent);
        put(r.appendStartDate), put(r.leqCorrection), put(r.levelCorrection);
    };
    const auto info = [&r](auto put) { put(r.guideline), put(r.event), put(r.place); };
    const auto putStored = [](auto& v) { v.PutStored(); };
    const auto putUsed = [](auto& v) { v.PutUsed(); };
    all(putStored);
    const bool saved = SaveMainSettings(m_settings);
    all(putUsed);
    // Held over the swap, the save and the swap back, so no other holder of the log's lock sees
    // the stored texts in place of the ones in use.
    CMutexLock lock(m_log);
    info(putStored);
    const bool infoSaved = m_log.SaveDefaultInfo();
    info(putUsed);
    // Both saves have run by now, so a failure of the first does not keep the second from being
    // tried.
    return infoSaved && saved;
}

// ---- events and ticks --------------------------------------------------------------

std::size_t CMeasuringSession::DispatchEvents() {
    return m_events.Dispatch([this](const SessionEvent& e) { HandleEvent(e); });
}

// Carries out one event in the owner's thread of control and returns false for a number it does
// not know, so the caller can tell that it was not taken.
bool CMeasuringSession::HandleEvent(const SessionEvent& e) {
    switch (e.id) {
    case WM_START_READING:
        StartReading();
        break;
    case WM_STOP_READING:
        StopReading();
        break;
    case WM_LOG_COMMAND:
        // A w of 1 starts and anything else stops. With l 1 a start passes the same flags as
        // BeginLog, and with l 2 a stop passes the same as StopLog.
        StartStopLog(e.w == 1, e.l == 1, e.l == 2);
        FollowRecords();
        break;
    case WM_SCHEDULED_LOG_FAILED:
        Prompt().Show(LogText::ScheduledFailed, MsgIcon::Error);
        break;
    case WM_LOG_PERIOD_ENDED:
        m_logging.RestartAfterPeriod();
        FollowRecords();
        break;
    case WM_SEND_NOTIFICATION:
        m_sender.Wake();
        break;
    case WM_NOTIFICATION_SETTINGS: {
        std::optional<EmailNotificationRecord> published;
        {
            std::lock_guard<std::mutex> g(m_publishedMutex);
            // Swapped out under its own mutex and applied under the statistics lock afterwards, so
            // the two are not held together. After two quick publications the first event takes
            // the newer record and the second finds nothing.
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
        FollowRecords();
        break;
    default:
        return false;
    }
    return true;
}

// Only leaves the record for the event to pick up, so the caller needs no statistics lock and the
// settings change when the event is handled.
void CMeasuringSession::PublishNotificationSettings(const EmailNotificationRecord& record) {
    {
        std::lock_guard<std::mutex> g(m_publishedMutex);
        m_published = record;
    }
    Post(WM_NOTIFICATION_SETTINGS);
}

void CMeasuringSession::OnTimer(unsigned timerId) {
    if (m_pause > 0)
        return;  // a log is being prepared or a calibration form is open
    m_cycle.OnReadingTimer(timerId);
    CheckSilence();
    FollowRecords();
}

// Gives the log's writer until the deadline, then reports the records that have arrived by then;
// later ones wait for the next FollowRecords.
void CMeasuringSession::AwaitRecords(std::chrono::steady_clock::time_point deadline) {
    if (!IsLogging())
        return;
    m_log.WaitForWriter(deadline);
    FollowRecords();
}

// The time stamp comes first because CheckSilence measures from it, and an earlier notice is
// cleared by the first reading that gets here.
void CMeasuringSession::ProcessReading(const DeviceReading& reading) {
    m_lastAnswerMs = MillisecondClock();
    if (m_silenceShown)
        SilenceEnded();
    m_stats.ProcessReading(reading);
    ++m_readingsProcessed;
    FollowCompliance();
    if (m_onReading)
        m_onReading(reading);
}

// Reports records by number, starting at 1, and keeps its place in m_followedPath and
// m_followedRecords. Several callers may run it in turn without a record being reported twice.
void CMeasuringSession::FollowRecords() {
    if ((!m_onRecord && !m_onLogFile) || !IsLogging())
        return;
    // Each record the log reports (it is on disk), also when the writer handed over several at once.
    for (;;) {
        LogRecord record;
        std::size_t number = 0;
        {
            CMutexLock lock(m_log);
            // A new path means a new file, so counting starts over. If three records are already
            // in it, they are reported as 1, 2 and 3.
            if (m_log.path != m_followedPath) {
                m_followedPath = m_log.path;
                m_followedRecords = 0;
                if (m_onLogFile)
                    m_onLogFile(m_followedPath);
            }
            if (m_log.RecordCount() <= m_followedRecords)
                return;
            // The count moves on even without a record callback; otherwise the loop would not end.
            number = ++m_followedRecords;
            if (!m_onRecord)
                continue;
            record = m_log.records[number - 1];
        }
        // Called on a copy and after the log's lock is released, so a slow callback does not hold
        // up the log. The file callback above does run under the lock.
        m_onRecord(record, number);
    }
}

void CMeasuringSession::FollowCompliance() {
    // Runs under the statistics lock, like the periodic notification request.
    if (!IsLogging() || !m_compliance.IsActive())
        return;
    // The alarms are collected under the log's lock and reported after it is released.
    std::vector<compliance::ComplianceAlarm> alarms;
    {
        CMutexLock lock(m_log);
        alarms = m_compliance.Follow(m_log);
    }
    if (m_onAlarm)
        for (const compliance::ComplianceAlarm& alarm : alarms)
            m_onAlarm(alarm);
    if (alarms.empty() || !m_settings.email.enabled)
        return;
    m_counters.consecutiveFailures = 0;
    m_notificationRequest = WorkingLogFileName();
    // A mail carries only the first alarm's text, while the callback has been given each one. The
    // failure count starts afresh with each new request.
    m_alarmText = alarms.front().Text();
    Post(WM_SEND_NOTIFICATION);
}

void CMeasuringSession::SilenceEnded() {
    m_silenceShown = false;
    m_host->ShowDeviceStatus("");
}

// Looks for refused readings before looking for silence, and returns after reporting them, so the
// silence text does not replace that notice on the same tick.
void CMeasuringSession::CheckSilence() {
    if (!m_cycle.IsReading())
        return;
    if (const std::uint64_t runs = m_device->ImplausibleRuns(); runs != m_implausibleRunsShown) {
        // Once per run of refused readings; the next good reading clears it.
        m_implausibleRunsShown = runs;
        m_silenceShown = true;
        m_host->ShowDeviceStatus("The device sent an implausible level (" + m_device->LastImplausibleText() +
                                 "); such readings are skipped");
        return;
    }
    // Unsigned subtraction stays right when the clock wraps: from 4294967000 to 704 it gives 1000
    // ms.
    const std::uint32_t quiet = MillisecondClock() - m_lastAnswerMs;
    if (quiet < m_options.silenceNoticeMs)
        return;
    char text[96];
    // Whole seconds, rounded down: 7900 ms is shown as 7 s.
    std::snprintf(text, sizeof text, "The device has not answered for %u s", quiet / 1000u);
    m_silenceShown = true;
    m_host->ShowDeviceStatus(text);
}

// Copies each group of values under its own lock, one after the other and not nested. The groups
// can therefore stem from slightly different moments.
LiveValues CMeasuringSession::Live() {
    LiveValues v;
    {
        CMutexLock lock(StatisticsLock());
        v.readings = m_latest.latest;
        v.haveReadings = m_latest.any;
        v.readingsProcessed = m_readingsProcessed;
        v.deviceSilent = m_silenceShown;
        v.logging = IsLogging();
    }
    v.remaining = spl::Snapshot(m_remaining);
    {
        CMutexLock lock(m_log);
        v.logPath = m_log.path;
        v.records = m_log.RecordCount();
    }
    v.compliance = m_compliance.ProgressText();
    return v;
}

// ---- reading ------------------------------------------------------------------

std::unique_lock<std::recursive_mutex> CMeasuringSession::DeviceAccess() {
    if (!m_worker)
        return {};
    // Tried without waiting first, so the wait cursor appears only when the worker is really using
    // the device. Without a worker the returned lock is empty and holds nothing.
    std::unique_lock<std::recursive_mutex> access(m_worker->DeviceMutex(), std::try_to_lock);
    if (access.owns_lock())
        return access;
    m_host->SetWaitCursor(true);
    access.lock();
    m_host->SetWaitCursor(false);
    return access;
}

void CMeasuringSession::ResetStatistics() {
    // Held until the function returns, so no poll by the worker falls in the middle of the reset.
    const auto access = DeviceAccess();
    m_stats.ResetStatistics();
}

void CMeasuringSession::ResetPeaks(bool holdsOnly, bool clearPeakWindow) {
    const auto access = DeviceAccess();
    m_stats.ResetPeaks(holdsOnly, clearPeakWindow);
}

void CMeasuringSession::SetWeighting(std::uint32_t index) {
    const auto access = DeviceAccess();
    m_stats.SetWeighting(index);
}

// On an open device nothing is started; the result only tells whether the cycle is reading.
bool CMeasuringSession::StartReading() {
    if (m_device->IsOpen())
        return m_cycle.IsReading();
    const bool started = m_cycle.StartReading();
    // Silence is counted from the start, not from the last answer of an earlier run, which would
    // bring up the notice at once.
    m_lastAnswerMs = MillisecondClock();
    if (m_silenceShown)
        SilenceEnded();
    RemainingLeqSetUp();
    return started;
}

void CMeasuringSession::StopReading() {
    if (m_device->IsOpen() || m_cycle.IsReading())
        m_cycle.StopReading();
}

// Makes the user period at least as long as the log interval, in whole seconds: an interval of
// 60.9 raises a period of 30 to 60, while one of 120 stays. A negative interval counts as 0.
void CMeasuringSession::RemainingLeqSetUp() {
    SettingsRecord& r = m_settings.record;
    const auto interval = static_cast<std::uint32_t>(std::max(0.0, std::floor(r.logInterval)));
    r.userPeriod = std::max(r.userPeriod, interval);
    m_remaining.SetUserPeriod(r.userPeriod);
    // Hands the calculator its own values back, so that it is set up again with the user period in
    // force; the period is cleared straight after.
    m_remaining.Configure(m_remaining.PerformanceTime(), m_remaining.TargetLeq(), m_remaining.RestartWhenFinished(),
                          m_remaining.Threshold(), m_remaining.AutoStart());
    m_remaining.ClearUserPeriod();
}

bool CMeasuringSession::StartTimer(unsigned id, unsigned periodMs) {
    return m_timer && m_timer->StartTimer(id, periodMs);
}

void CMeasuringSession::KillTimer(unsigned id) {
    if (m_timer)
        m_timer->KillTimer(id);
}

void CMeasuringSession::ShowDeviceNameAndLocation(const std::string& name, const std::string& location) {
    m_latest.SetNameAndLocation(name, location);
}

void CMeasuringSession::ShowScheduledStartImage(int image) {
    if (m_toolbar)
        m_toolbar->ShowScheduledStart(image);
}

// Stops at once but only posts the start, so the start runs when the owner next dispatches events.
void CMeasuringSession::RestartReading() {
    HandleEvent(SessionEvent{WM_STOP_READING, 0, 0});
    Post(WM_START_READING);
}

// The count is cut to 32 bits and wraps after about 49.7 days, so only differences between two
// values mean anything. A clock set in m_msClock replaces the system's.
std::uint32_t CMeasuringSession::MillisecondClock() {
    if (m_msClock)
        return m_msClock();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The channel's fields are cleared before the device is asked, so a device that does not answer
// leaves an empty channel instead of the previous microphone's data.
bool CMeasuringSession::CheckDevice(int channel, std::uint32_t address) {
    if (channel < 0 || channel >= SettingsRecord::kChannels)
        return false;
    SettingsRecord& r = m_settings.record;
    const auto ch = static_cast<std::size_t>(channel);
    std::memset(r.channelTitle[ch], 0, sizeof r.channelTitle[ch]);
    r.micSensitivity[ch] = 1.0;
    r.micClass[ch] = 0;
    r.fieldCalibration[ch] = 0.0;

    // A client of its own with the session's link settings, so the session's device keeps its
    // address and state.
    const std::unique_ptr<ISoundLevelDevice> client = MakeSoundLevelDevice(m_device->Link());
    if (!client->OpenAddress(address, CReadingCycle::kOpenTimeoutMs, CReadingCycle::kOpenRetries, false))
        return false;
    DeviceIdentity id;
    if (!client->ReadIdentity(id)) {
        client->Close();
        return false;
    }
    // Model 40 with serial number 77 gives "Tarnvik m40 s77". The limits on both parts and
    // snprintf's size keep the title inside its field.
    std::snprintf(r.channelTitle[ch], sizeof r.channelTitle[ch], "Tarnvik m%.120s s%.120s", id.micModelNum,
                  id.micSerialNum);
    r.micClass[ch] = static_cast<std::int16_t>(id.micClass);
    double value = 0.0;
    if (!client->ReadFieldCalibrationValue(value))
        Prompt().Show("Failed to read the field calibration!", MsgIcon::Error);
    else
        r.fieldCalibration[ch] = 20.0 * std::log10(1.0 / r.micSensitivity[ch]);
    client->Close();
    return true;
}

void CMeasuringSession::SetLink(const DeviceLinkSettings& link) {
    // Taken before SetLink replaces it, because the comparisons below need the old link to tell
    // which part changed.
    const DeviceLinkSettings now = m_device->Link();
    if (link.port == now.port && link.community == now.community)
        return;
    m_device->SetLink(link);
    if (!m_options.saveSettings)
        return;
    // Only what changed is stored: a port or community this run was given stays unstored.
    DeviceLinkSettings stored = DeviceLinkSettings::Load();
    if (link.port != now.port)
        stored.port = link.port;
    if (link.community != now.community)
        stored.community = link.community;
    stored.Save();
}

// ---- notification ---------------------------------------------------------------

void CMeasuringSession::RequestPeriodicNotification() {
    // Called by the statistics with the statistics lock held.
    m_counters.consecutiveFailures = 0;
    m_notificationRequest = WorkingLogFileName();
    m_alarmText.clear();
    Post(WM_SEND_NOTIFICATION);
}

// Keeps the count of finished mails, sent and failed together, before the request is posted. With
// 3 sent and 1 failed the mark is 4, and AwaitEndOfLogNotification waits until the sum is no
// longer 4.
void CMeasuringSession::RequestEndOfLogNotification(const std::string& path) {
    {
        CMutexLock lock(StatisticsLock());
        if (!m_settings.email.enabled)
            return;
        m_counters.consecutiveFailures = 0;
        m_notificationRequest = path;
        m_alarmText.clear();
        m_endMailAsked = true;
        m_endMailMark = m_counters.sent + m_counters.failed;
    }
    Post(WM_SEND_NOTIFICATION);
}

// True means that no mail was asked for or that an attempt has finished, even a failed one; false
// means the limit ran out. The request is used up, so a second call returns true at once.
bool CMeasuringSession::AwaitEndOfLogNotification(std::chrono::milliseconds limit) {
    std::uint32_t mark;
    {
        CMutexLock lock(StatisticsLock());
        if (!m_endMailAsked)
            return true;
        m_endMailAsked = false;
        mark = m_endMailMark;
    }
    // The sender is woken by its event; others wait for the owner's loop.
    std::vector<SessionEvent> later;
    // This thread is about to block and will not dispatch, so the send event has to be handled
    // here or the sender would not be woken.
    for (SessionEvent e; m_events.Take(e);) {
        if (e.id == WM_SEND_NOTIFICATION)
            HandleEvent(e);
        else
            later.push_back(e);
    }
    // Posted again only after the queue is empty, since doing so inside the loop would feed it its
    // own events. Their order is kept.
    for (const SessionEvent& e : later)
        Post(e.id, e.w, e.l);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (m_counters.sent + m_counters.failed == mark) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void CMeasuringSession::ResetEmailCounters() {
    m_counters.sent = 0;
    m_counters.failed = 0;
    m_counters.consecutiveFailures = 0;
    ShowEmailCounters(*this);
}

std::string CMeasuringSession::NotificationRequest() {
    CMutexLock lock(StatisticsLock());
    return m_notificationRequest;
}

// Gathers everything a mail needs into one copy, so the sender can work on it without holding
// either lock.
NotificationJob CMeasuringSession::NotificationSnapshot() {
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

// ---- logging --------------------------------------------------------------------

void CMeasuringSession::GuidelineWeightingApplied() {
    if (m_toolbar) {
        m_toolbar->SetWeightingIndex(0);
        m_toolbar->SetTimeWeighting(true);
    }
}

void CMeasuringSession::LoggingChanged(bool logging) {
    if (m_toolbar)
        m_toolbar->SetLogging(logging);
}

// The profile is selected first, so a refused one returns before any of the settings below are
// touched. Values not given keep what the settings hold, and the others are set for this run only,
// as SaveSettings expects.
bool CMeasuringSession::ApplyLogOverrides(const LogOverrides& o) {
    if (!o.profile.empty() && !m_compliance.Select(o.profile, o.profileClass))
        return false;
    SettingsRecord& r = m_settings.record;
    // The file is used as named (numbered when it exists), and no form may open:
    // no calibration around this run's logs.
    m_calibrationSkipped = r.requireCalibration;
    m_runOnly.requireCalibration.Set(r.requireCalibration, false);
    m_runOnly.appendEvent.Set(r.appendEvent, false);
    m_runOnly.appendStartDate.Set(r.appendStartDate, false);
    if (o.leqCorrection)
        m_runOnly.leqCorrection.Set(r.leqCorrection, *o.leqCorrection);
    if (o.levelCorrection)
        m_runOnly.levelCorrection.Set(r.levelCorrection, *o.levelCorrection);
    if (o.restartPeriod)
        m_runOnly.logRestartPeriod.Set(r.logRestartPeriod, *o.restartPeriod);
    if (!o.output.empty()) {
        // One byte is kept for the terminating zero. The field is cleared first, so nothing of a
        // longer old name remains behind the new one.
        const std::size_t n = std::min(o.output.size(), sizeof r.logFileName - 1);
        std::memset(r.logFileName, 0, sizeof r.logFileName);
        std::memcpy(r.logFileName, o.output.data(), n);
        std::memcpy(r.workingLogFileName, r.logFileName, sizeof r.logFileName);
    }
    // Needed from here on, because the guideline, event and place belong to the log's default
    // info.
    CMutexLock lock(m_log);
    LogInfoBlock& info = m_log.defaultInfo;
    if (o.guideline)
        m_runOnly.guideline.Set(info.guideline, *o.guideline);
    if (o.event)
        m_runOnly.event.Set(info.event, *o.event);
    if (o.place)
        m_runOnly.place.Set(info.place, *o.place);
    return true;
}

// m_directStart is set only around the call, so that a failure is answered by the return value and
// ScheduledLogFailed posts no message as well.
bool CMeasuringSession::BeginLog() {
    m_directStart = true;
    m_logging.StartStopLog(true, true, false);
    m_directStart = false;
    return IsLogging();
}

// Checks the length before anything is changed; ApplyLogOverrides would otherwise cut an overlong
// name and log to a different file.
bool CMeasuringSession::StartLog(const LogOverrides& overrides) {
    if (overrides.output.size() > kMaxLogFileName) {
        Prompt().Show(LogText::NameTooLong, MsgIcon::Error);
        return false;
    }
    return ApplyLogOverrides(overrides) && BeginLog();
}

void CMeasuringSession::StopLog() { m_logging.StartStopLog(false, false, true); }

void CMeasuringSession::ScheduledLogFailed() {
    // A start asked for directly is answered by its caller.
    if (!m_directStart)
        Post(WM_SCHEDULED_LOG_FAILED);
}
