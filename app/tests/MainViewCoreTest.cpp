/*
 * Drives the main view's core without a window: forms, toolbar, status line and message boxes are
 * replaced by doubles that answer from queues and record what they were shown. The LogControl
 * tests start and stop logs through the core and then check its state, the texts shown and the
 * files on disk. Events posted by the core wait in its queue until a test dispatches, counts or
 * drains them, so what a call did at once can be told from what it left for later. Other tests run
 * against a simulated device process or start the command line recorder as a child and read back
 * what it printed and wrote. Tests on time triggers feed readings under a hand-driven millisecond
 * clock, so they need no real waiting.
 */
#include "app/CMainViewCore.h"
#include "base/PasswordHash.h"
#include "log/CLeqData.h"
#include "mic/CFieldCalibration.h"
#include "mic/MicData.h"
#include "session/HeadlessRun.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;
using testsupport::TempDir;

namespace {

// Forms answered from queues; an empty queue cancels.
struct ScriptedForms : IViewForms {
    std::deque<StartFormData> startForms;  // replaces what the form would show
    std::deque<std::string> stopEntries;
    std::deque<bool> calibrations;
    std::deque<SplLogFormData> settingsForms;
    // Each counter goes up when its form opens, whatever the answer, so a cancelled form counts
    // too.
    int startShown = 0, stopShown = 0, deviceShown = 0, settingsShown = 0, calibrationShown = 0;
    // Holds both password fields as the core filled them in, joined by a bar; a lone "|" therefore
    // means both were empty.
    std::vector<std::string> settingsPasswordsAtOpen;

    // The scripted data overwrites the whole form, including what the core put in it. A field the
    // test leaves alone goes back as the default of StartFormData, not as the current setting.
    bool RunStartForm(StartFormData& f) override {
        ++startShown;
        if (startForms.empty())
            return false;
        f = startForms.front();
        startForms.pop_front();
        return true;
    }
    // The entries are tried in turn in one showing of the form; then Cancel.
    bool RunStopForm(const StopEntryCheck& check) override {
        // Counted once per showing and not per entry, so a test can tell one form with two tries
        // from two forms.
        ++stopShown;
        // Entries are used up until the check accepts one. With {"Secret", "secret"} and the
        // password "secret", the first is refused, the second returns true, and the form was shown
        // once.
        while (!stopEntries.empty()) {
            const std::string entry = stopEntries.front();
            stopEntries.pop_front();
            if (check(entry))
                return true;
        }
        return false;
    }
    // Both arguments are ignored here. An empty queue means the user cancelled, so a test that
    // requires calibration must queue one answer for each form it expects to pass.
    bool RunCalibration(unsigned, bool) override {
        ++calibrationShown;
        if (calibrations.empty())
            return false;
        const bool ok = calibrations.front();
        calibrations.pop_front();
        return ok;
    }
    bool RunDeviceSettings(DeviceFormValues&) override {
        ++deviceShown;
        return false;
    }
    bool RunSettingsForm(SplLogFormData& f) override {
        ++settingsShown;
        // Recorded before the scripted answer replaces the form, since afterwards the fields would
        // hold the test's own passwords.
        settingsPasswordsAtOpen.push_back(f.password + "|" + f.password2);
        if (settingsForms.empty())
            return false;
        f = settingsForms.front();
        settingsForms.pop_front();
        return true;
    }
};

struct RecordingToolbar : IMeterToolbar {
    void SetElapsedText(const std::string&) override {}
    void SetWeightingIndex(std::uint32_t i) override { weighting = static_cast<int>(i); }
    void SetLogging(bool on) override { logging = on; }
    void ShowScheduledStart(int) override {}
    // Starts at -1, which no unsigned index below 2^31 converts to, so an untouched toolbar can be
    // recognised.
    int weighting = -1;
    bool logging = false;
};

// Keeps the tests away from stored settings, in both directions, and shortens the notification
// retry to 10 ms. Tests that are about loading and saving construct the core with its default
// options instead.
CMainViewCore::Options Quiet() {
    CMainViewCore::Options o;
    o.loadSettings = false;
    o.saveSettings = false;
    o.notificationRetryMs = 10;
    return o;
}

// Looks at the queue without changing it: everything is taken out, counted and posted back in the
// same order. The posting has to wait until the queue is empty, as an event put back inside the
// first loop would be taken again and the loop would not end.
std::size_t CountEvents(CMainViewCore& core, unsigned id) {
    std::vector<ViewEvent> kept;
    ViewEvent e;
    std::size_t n = 0;
    while (core.Events().Take(e)) {
        n += e.id == id;
        kept.push_back(e);
    }
    for (const ViewEvent& k : kept)
        core.Post(k.id, k.w, k.l);
    return n;
}

// Gives each test a fresh core wired to the doubles. The core holds plain pointers to the forms
// and the toolbar, so these must outlive it; TearDown destroys the core first, while the doubles,
// the prompt and the temporary directory still exist.
class LogControl : public ::testing::Test {
protected:
    RecordingPrompt prompt;
    ScopedPrompt scope{prompt};
    TempDir dir;
    ScriptedForms forms;
    RecordingToolbar toolbar;
    std::unique_ptr<CMainViewCore> core;

    void SetUp() override {
        core = std::make_unique<CMainViewCore>(Quiet());
        core->SetForms(&forms);
        core->SetDisplays(nullptr, &toolbar, nullptr);
        core->Settings().record.deviceAddress = 0x7F000001;  // set, but no session is needed here
    }
    void TearDown() override { core.reset(); }

    StartFormData Form(const std::string& file) {
        StartFormData f;
        f.fileName = file;
        return f;
    }
    // Queues one answer and asks for a start. As used in these tests, the three flags of
    // StartStopLog are start or stop, a scheduled start that shows no form, and a stop that asks
    // nothing. The answer goes to the back of the queue, so forms queued earlier are served first.
    void StartManually(const std::string& file) {
        forms.startForms.push_back(Form(file));
        core->StartStopLog(true, false, false);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& m : prompt.messages)
            t.push_back(m.text);
        return t;
    }
    // Reads the header from the file and not from the core's log object, so it proves what reached
    // the disk. The image starts zeroed; a missing or short file leaves the unread bytes at zero,
    // which makes a record count of 0 weak evidence on its own.
    static LogHeader ReadHeader(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::uint8_t img[LogHeader::kSize] = {};
        in.read(reinterpret_cast<char*>(img), sizeof img);
        LogHeader h;
        DecodeHeader(img, sizeof img, h);
        return h;
    }
};

TEST_F(LogControl, NoDeviceOpensTheDeviceSettings) {
    // 255 in the address field counts as no device. The start then leads to the message and the
    // device form, and the start form is not reached.
    core->Settings().record.deviceAddress = 255;
    core->StartStopLog(true, false, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_EQ(Texts(), std::vector<std::string>{"There is no device selected!"});
    EXPECT_EQ(forms.deviceShown, 1);
    EXPECT_EQ(forms.startShown, 0);
}

TEST_F(LogControl, StartFormOutcomes) {
    // Cancelled: nothing starts.
    core->StartStopLog(true, false, false);
    EXPECT_FALSE(core->IsLogging());
    // Confirmed with the scheduler enabled: only arms the schedule.
    StartFormData armed = Form(dir.file("a.leq"));
    // With the scheduler enabled, confirming the form sets scheduleArmed and creates no file; the
    // recording is left to a later scheduled start.
    armed.schedulerEnabled = true;
    forms.startForms.push_back(armed);
    core->StartStopLog(true, false, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_TRUE(core->Settings().record.scheduleArmed);
    EXPECT_FALSE(FileExistsOnDisk(dir.file("a.leq")));
    // Disarmed by hand so that the next steps begin from the same state as an ordinary manual
    // start.
    core->Settings().record.scheduleArmed = false;
    // An empty name keeps the form open; the second answer starts the log.
    forms.startForms.push_back(Form(""));
    // The queue now holds the empty name followed by gig.leq. One start request consumes both,
    // because the core shows the form again after its message.
    StartManually(dir.file("gig.leq"));
    EXPECT_TRUE(core->IsLogging());
    EXPECT_TRUE(toolbar.logging);
    EXPECT_EQ(Texts(), std::vector<std::string>{"You must select a filename!"});
    // A log being recorded is titled by its file name without directory and extension.
    EXPECT_EQ(core->DocumentTitle(), "gig");
    EXPECT_EQ(core->WindowTitle(), "gig - Kalvora");
    EXPECT_TRUE(core->Log().IsRecording());
    EXPECT_EQ(core->Log().path, dir.file("gig.leq"));
    // A start request while logging is ignored.
    core->StartStopLog(true, true, false);
    // Four showings: the cancelled one, the armed schedule, the empty name and gig.leq. The
    // request made while logging adds none.
    EXPECT_EQ(forms.startShown, 4);
}

TEST_F(LogControl, NameTooLong) {
    // 250 letters and ".leq" make 254 characters even before the directory is put in front.
    StartFormData f = Form(dir.file(std::string(250, 'n')));
    f.appendEvent = true;
    forms.startForms.push_back(f);
    core->StartStopLog(true, false, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_EQ(Texts(), std::vector<std::string>{"The filename is to long, please change to a shorter filename!"});
}

TEST_F(LogControl, FileThatCannotBeCreated) {
    // By hand the user is told; a scheduled start posts its failure notice.
    StartManually(dir.file("missing/x.leq"));
    EXPECT_FALSE(core->IsLogging());
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind with position 0 matches at the start of the text only, so this is a "begins with"
    // test; the message may go on after this sentence.
    EXPECT_EQ(prompt.messages[0].text.rfind("Failed to create the logfile!", 0), 0u);
    EXPECT_EQ(CountEvents(*core, WM_SCHEDULED_LOG_FAILED), 0u);

    // The same failure on the scheduled path opens no message box by itself: the count stays at 1
    // until DispatchEvents handles the posted event, and then the notice appears.
    core->StartStopLog(true, true, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_EQ(prompt.messages.size(), 1u);
    core->DispatchEvents();
    EXPECT_EQ(prompt.messages.back().text, "Failed to start scheduled log!");
}

TEST_F(LogControl, GuidelineWeightingRule) {
    struct Case {
        std::uint32_t guideline;
        bool slave;
        int weighting;
        bool starts;
        // The weighting index expected after the attempt, which differs from the one set before it
        // where the core switches the weighting itself.
        int weightingAfter;
    };
    // The British and Swedish guidelines need weighting index 0. In slave mode the core does not
    // change the weighting, so index 2 or 6 refuses the start and stays as it was. With slave mode
    // off, index 2 is changed to 0 and the log starts. The generic guideline accepts index 2
    // unchanged.
    const Case cases[] = {
        {leq::kGuidelineBritish, true, 2, false, 2},
        {leq::kGuidelineSwedish, true, 6, false, 6},
        {leq::kGuidelineBritish, false, 2, true, 0},
        {leq::kGuidelineSwedish, true, 0, true, 0},
        {leq::kGuidelineGeneric, true, 2, true, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        core->Log().defaultInfo.guideline = c.guideline;
        core->SetSlaveMode(c.slave);
        core->Settings().weightingIndex = c.weighting;
        // Reset for each case, so that a true value after the start can only come from that start
        // and not from the case before.
        core->Settings().record.fastTimeWeighting = false;
        prompt.messages.clear();
        StartManually(dir.file("g" + std::to_string(n++) + ".leq"));
        EXPECT_EQ(core->IsLogging(), c.starts) << c.guideline << " " << c.slave;
        EXPECT_EQ(core->Settings().weightingIndex, c.weightingAfter);
        if (!c.starts) {
            ASSERT_EQ(prompt.messages.size(), 1u);
            EXPECT_NE(prompt.messages[0].text.find("A-weighting"), std::string::npos);
        } else {
            // Starting under the British or Swedish guideline also switches to fast time
            // weighting; the generic one leaves the false set above.
            EXPECT_EQ(core->Settings().record.fastTimeWeighting, c.guideline == leq::kGuidelineGeneric ? false : true);
            core->StartStopLog(false, false, true);
        }
        // Holds for refused starts as well as for logs that were started and stopped; a path that
        // returned early without resuming would leave the live reading paused.
        EXPECT_FALSE(core->IsReadingPaused());
    }
}

TEST_F(LogControl, StopQuestion) {
    StartManually(dir.file("q.leq"));
    ASSERT_TRUE(core->IsLogging());
    prompt.messages.clear();
    // The user's No must leave the log running, and the question must be asked once, with Yes and
    // No as the choices.
    prompt.answers = {MsgAnswer::No};
    core->StartStopLog(false, false, false);
    EXPECT_TRUE(core->IsLogging());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Do you want to stop the log operation?");
    EXPECT_EQ(prompt.messages[0].buttons, MsgButtons::YesNo);

    // Quitting is refused while a log runs, with a message of its own; after the stop below the
    // same call succeeds.
    EXPECT_FALSE(core->CanQuit());
    EXPECT_EQ(prompt.messages.back().text, "Log is in progress, please stop the log before you quit.");

    prompt.answers = {MsgAnswer::Yes};
    core->StartStopLog(false, false, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_FALSE(core->Log().IsRecording());
    EXPECT_FALSE(toolbar.logging);
    // The finished log is reopened for viewing; it holds no records yet.
    EXPECT_EQ(prompt.messages.back().text, "The logfile contained no data!");
    // The file exists with a valid stop but no records, which is why reopening it gives the "no
    // data" message above.
    EXPECT_EQ(ReadHeader(dir.file("q.leq")).recordCount, 0u);
    EXPECT_TRUE(core->CanQuit());
}

TEST_F(LogControl, StopPassword) {
    struct Case {
        const char* password;  // nullptr: none set
        std::vector<std::string> entries;
        bool stops;
        // How many times "Wrong password!" must appear, which is the number of refused entries and
        // not of forms.
        std::size_t wrongMessages;
    };
    const Case cases[] = {
        {"secret", {"secret"}, true, 0},
        {"secret", {"wrong"}, false, 1},          // then Cancel
        {"secret", {}, false, 0},                 // Cancel at once
        {"secret", {"Secret", "secret"}, true, 1},
        {nullptr, {""}, true, 0},                 // required but never set: an empty entry
    };
    int n = 0;
    for (const Case& c : cases) {
        SettingsRecord& r = core->Settings().record;
        r.requirePassword = true;
        // An empty string stands for no password here. With requirePassword still on, the form is
        // shown all the same and an empty entry passes.
        ASSERT_TRUE(SetStopPassword(r, c.password ? c.password : ""));
        StartManually(dir.file("p" + std::to_string(n++) + ".leq"));
        ASSERT_TRUE(core->IsLogging());
        prompt.messages.clear();
        forms.stopEntries.assign(c.entries.begin(), c.entries.end());
        // The counter runs on through the whole table, so each case compares with its value just
        // before the stop.
        const int shownBefore = forms.stopShown;
        core->StartStopLog(false, false, false);
        EXPECT_EQ(core->IsLogging(), c.stops ? false : true) << n;
        EXPECT_EQ(forms.stopShown - shownBefore, 1) << n << ": one form, open until right or cancelled";
        std::size_t wrong = 0;
        for (const auto& m : prompt.messages) {
            wrong += m.text == "Wrong password!";
            // Checks that no message reveals the password. Searching for an empty string would
            // match at position 0 in every text, so the case without a password looks for a
            // control character that the messages do not contain.
            EXPECT_EQ(m.text.find(c.password ? c.password : "\x01"), std::string::npos);  // never shown
        }
        EXPECT_EQ(wrong, c.wrongMessages) << n;
        // Also clears up after the cases whose stop was refused, so that the next one can start a
        // new log; where the log has already stopped, this call changes nothing.
        core->StartStopLog(false, false, true);  // the automatic restart's stop never asks
        EXPECT_FALSE(core->IsLogging());
    }
}

TEST_F(LogControl, CalibrationAroundTheLog) {
    core->Settings().record.requireCalibration = true;
    // Cancelled before the start: no log, and the user is told why.
    StartManually(dir.file("c0.leq"));
    EXPECT_FALSE(core->IsLogging());
    EXPECT_FALSE(FileExistsOnDisk(dir.file("c0.leq")));
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.back().text, "The microphone was not calibrated, the log is not started.");
    EXPECT_FALSE(core->IsReadingPaused());

    // One answer per form in the order they open: the calibration at the start passes, the one at
    // the first stop is cancelled, and the one at the second stop passes.
    forms.calibrations = {true, false, true};
    StartManually(dir.file("c1.leq"));
    ASSERT_TRUE(core->IsLogging());
    // Cancelled during the stop: the log keeps running, consistently, and the user is told.
    prompt.messages.clear();
    core->StartStopLog(false, false, false);
    EXPECT_TRUE(core->IsLogging());
    EXPECT_TRUE(core->Log().IsRecording());
    EXPECT_TRUE(toolbar.logging);
    EXPECT_FALSE(core->IsReadingPaused());
    // A cancelled calibration undoes the stop as a whole: the log, its file, the toolbar and the
    // live reading must all still be in the running state, or records would be lost while the view
    // claims to be logging.
    EXPECT_EQ(prompt.messages.back().text, "The calibration was cancelled, the log is still running.");
    EXPECT_TRUE(core->Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10));  // records still arrive
    // The next stop with a calibration finishes the file.
    core->StartStopLog(false, false, false);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_EQ(ReadHeader(dir.file("c1.leq")).recordCount, 1u);
    EXPECT_EQ(core->Log().RecordCount(), 1u);  // reopened for viewing

    // The automatic restart's stop finishes the file without waiting for a calibration.
    forms.calibrations = {true, false};
    StartManually(dir.file("c2.leq"));
    ASSERT_TRUE(core->IsLogging());
    core->StartStopLog(false, false, true);
    EXPECT_FALSE(core->IsLogging());
    EXPECT_FALSE(core->Log().IsRecording());
    // The start used up the true; the false left in the queue shows that no calibration form
    // opened during the stop. Had one opened, the queue would be empty.
    EXPECT_EQ(forms.calibrations.size(), 1u);  // not asked
}

// Keeps just the latest status text, so a test clears it before an action to prove that the notice
// was given again.
struct NoteShell : IMainViewShell {
    void ShowDeviceStatus(const std::string& text) override { status = text; }
    std::string status;
};

// Loads the file into a log object of its own, independent of the core, and returns the flag
// stored in it. A failed load is reported as a test failure here, and the value returned then is
// simply what the empty object holds.
std::uint8_t CalibrateAroundLogOf(const std::string& path) {
    CLeqData log;
    bool noData = false;
    EXPECT_TRUE(log.Load(path, noData)) << path << ": " << log.getError();
    return log.info.calibrateAroundLog;
}

// The scheduler at night and the restart period after it: nobody answers a
// calibration form, so none opens; the log's block and the status bar say so.
TEST_F(LogControl, AutomaticStartsSkipTheCalibrationAndSaySo) {
    NoteShell shell;
    core->SetShell(&shell);
    SettingsRecord& r = core->Settings().record;
    r.requireCalibration = true;
    r.scheduleArmed = true;
    // A scheduled start shows no form, so the file name must already be in the settings.
    std::strcpy(r.workingLogFileName, dir.file("night.leq").c_str());
    core->StartScheduledLog();
    ASSERT_TRUE(core->IsLogging()) << (Texts().empty() ? "" : Texts().front());
    // StartScheduledLog begins the log directly and also leaves a start request in the queue.
    // Handling that request while the log runs must not begin a second file.
    core->DispatchEvents();  // the repeated request is ignored
    EXPECT_EQ(shell.status, kAutomaticCalibrationSkipped);
    EXPECT_TRUE(core->Measuring().CalibrationSkipped());
    ASSERT_TRUE(core->Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10));

    // Emptied so that the same text below can only come from the restart.
    shell.status.clear();
    // Stands for the end of the restart period. Its handler finishes night.leq and goes on in
    // night(1).leq, again without a calibration form.
    core->Post(WM_LOG_PERIOD_ENDED);
    core->DispatchEvents();
    ASSERT_TRUE(core->IsLogging()) << (Texts().empty() ? "" : Texts().front());
    EXPECT_EQ(core->Log().path, dir.file("night(1).leq"));
    EXPECT_EQ(shell.status, kAutomaticCalibrationSkipped);
    EXPECT_EQ(forms.calibrationShown, 0);
    EXPECT_EQ(forms.startShown, 0);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_EQ(ReadHeader(dir.file("night.leq")).recordCount, 1u) << "the first file was finished";
    EXPECT_EQ(CalibrateAroundLogOf(dir.file("night.leq")), 0) << "the block says what was done";
    EXPECT_TRUE(r.requireCalibration) << "the setting stays";

    // A start by hand still calibrates, and its block says so.
    core->StartStopLog(false, false, true);
    // A scheduled start leaves the schedule armed, so it is taken back before the start by hand.
    r.scheduleArmed = false;
    // One answer is enough: the calibration at the start takes it, and the stop below is the kind
    // that asks nothing.
    forms.calibrations = {true};
    StartManually(dir.file("by-hand.leq"));
    ASSERT_TRUE(core->IsLogging());
    EXPECT_EQ(forms.calibrationShown, 1);
    ASSERT_TRUE(core->Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10));
    core->StartStopLog(false, false, true);
    EXPECT_EQ(CalibrateAroundLogOf(dir.file("by-hand.leq")), 1);
}

// A device that does not answer at start-up is waited for, off the window's
// thread and without a message box over the log being viewed; the reading
// starts when it answers.
TEST(DeviceStartRetry, ReadingStartsWhenTheDeviceAnswers) {
    RecordingPrompt prompt;
    ScopedPrompt scope{prompt};
    TempDir dir;
    const std::string viewed = dir.file("viewed.leq");
    {
        // Makes a real log with one record to be viewed later. The block ends the writer's life
        // before the core under test is constructed, so the two do not exist side by side.
        CMainViewCore writer(Quiet());
        ScriptedForms forms;
        forms.startForms.push_back(StartFormData{});
        forms.startForms.back().fileName = viewed;
        writer.SetForms(&forms);
        writer.Settings().record.deviceAddress = 0x7F000001;
        writer.StartStopLog(true, false, false);
        ASSERT_TRUE(writer.IsLogging());
        ASSERT_TRUE(writer.Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10));
        writer.StartStopLog(false, false, true);
    }
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
    // The signal works as a switch in the simulator: the first one silences it, the second makes
    // it answer again, and the third, further down, silences it once more.
    sim.Kill(SIGUSR1);  // stops answering
    CMainViewCore::Options options = Quiet();
    options.link = DeviceLinkSettings{"quorden", port};
    options.pollOnWorker = true;
    CMainViewCore core(options);
    CHeadlessTimer timer;
    NoteShell shell;
    core.SetTimer(&timer);
    core.SetShell(&shell);
    core.Settings().record.deviceAddress = 0x7F000001;
    ASSERT_TRUE(core.OpenLogForViewing(viewed, LogText::OpenFailed));
    prompt.messages.clear();

    // False means that the reading has not begun, not that the attempt was given up:
    // WaitingForDevice tells the two apart, and the status line shows the retry note.
    EXPECT_FALSE(core.StartReading());
    EXPECT_TRUE(core.WaitingForDevice());
    EXPECT_EQ(shell.status, kDeviceStartRetry);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a silent probe or two
    // Probes made in the silence must not start the reading, even after their events are handled.
    core.DispatchEvents();
    EXPECT_FALSE(core.IsReading());
    sim.Kill(SIGUSR1);  // answers again
    // The time until the next probe succeeds is not fixed, so the test polls for up to 20 s. The
    // events must be dispatched in the loop, as the result of the probing is handled on this
    // thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!core.IsReading() && std::chrono::steady_clock::now() < until) {
        core.DispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(core.IsReading()) << "the reading did not start when the device answered";
    EXPECT_FALSE(core.WaitingForDevice());
    EXPECT_EQ(shell.status, "") << "the note goes when the device answers";
    // Neither the failed start nor the later success may replace the log the user is looking at.
    EXPECT_EQ(core.Log().RecordCount(), 1u) << "the viewed log stays";
    for (const auto& m : prompt.messages)
        ADD_FAILURE() << "a message box: " << m.text;

    // A settings command's stop ends the wait; its own start follows.
    core.StopReading();
    sim.Kill(SIGUSR1);
    // Signals are handled in the other process at its own pace; the short pause lets the simulator
    // fall silent before the device is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(core.StartReading());
    EXPECT_TRUE(core.WaitingForDevice());
    // Stopping must also end a wait that has not yet become a reading, otherwise the retry could
    // start one after the user's stop.
    core.StopReading();
    EXPECT_FALSE(core.WaitingForDevice());
}

// Forms whose calibration measures the simulator's calibrator on the core's settings, as the dialog does.
struct CalibratingForms : ScriptedForms {
    // Both pointers are borrowed and must be set before a calibration form can open, as
    // RunCalibration uses them unchecked.
    CMainViewCore* core = nullptr;
    CMicCalDatabase* db = nullptr;
    std::vector<bool> checks;
    // Overrides the scripted answer with a real measurement over the core's own device link, so a
    // log start runs the same steps as with a user at the dialog.
    bool RunCalibration(unsigned index, bool check) override {
        checks.push_back(check);
        CFieldCalibration cal(core->Settings().record, index, *db, core->Device().Link());
        // Calibrate is reached only if Open succeeded. Either failure returns false, which the
        // core treats like a cancelled form, and nothing has been applied by then.
        if (!cal.Open() || CFieldCalibration::IsFailure(cal.Calibrate(1000.0, 94.0, check)))
            return false;
        cal.Apply(cal.NewOffset(), "2026-12-01");
        return true;
    }
};

TEST(CalibrationAroundTheLog, TheMeasuredSensitivityGoesIntoTheLog) {
    RecordingPrompt prompt;
    ScopedPrompt scope{prompt};
    testsupport::ChildProcess sim;
    int port = 0;
    // The simulator plays a calibrator whose microphone is off by 1.5, so the expected sensitivity
    // can be computed from that same number below.
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "calibrator", "--mic-deviation", "1.5"}))
        << sim.output();
    TempDir dir;
    CMainViewCore::Options options = Quiet();
    options.link = DeviceLinkSettings{"quorden", port};
    CMainViewCore core(options);
    CMicCalDatabase db(dir.file("Microphones.db"));
    CalibratingForms forms;
    forms.core = &core;
    forms.db = &db;
    core.SetForms(&forms);
    SettingsRecord& r = core.Settings().record;
    r.deviceAddress = 0x7F000001;
    r.requireCalibration = true;

    StartFormData form;
    form.fileName = dir.file("calibrated.leq");
    forms.startForms.push_back(form);
    core.StartStopLog(true, false, false);
    ASSERT_TRUE(core.IsLogging());
    // One entry means one calibration so far, the one before the log.
    EXPECT_EQ(forms.checks, std::vector<bool>{true});
    const double measured = CFieldCalibration::SensitivityFromDeviation(1.5);
    EXPECT_NEAR(r.micSensitivity[0], measured, 0.01);
    ASSERT_TRUE(core.Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10));

    core.StartStopLog(false, false, false);  // the stop question is answered Yes
    ASSERT_FALSE(core.IsLogging());
    // The second entry comes from the calibration during the stop, which is done before the file
    // is finished.
    EXPECT_EQ(forms.checks, (std::vector<bool>{true, true}));
    // The reopened log carries both calibrations.
    const CLeqData& log = core.Log();
    EXPECT_EQ(log.info.calibrateAroundLog, 1);
    EXPECT_STREQ(log.info.micName, "Tarnvik m740 s2404117");
    EXPECT_EQ(log.info.micClass, 1);
    EXPECT_NEAR(log.info.micSensitivity, measured, 0.01);
    // The header has separate fields for the start and the end. The simulated microphone does not
    // drift, so both must match the one expected value.
    EXPECT_NEAR(log.header.micSensitivityStart, measured, 0.01);
    EXPECT_NEAR(log.header.micSensitivityEnd, measured, 0.01);
}

TEST_F(LogControl, AutomaticRestartNumbersTheNextFile) {
    core->Settings().email.enabled = true;
    StartManually(dir.file("club.leq"));
    ASSERT_TRUE(core->IsLogging());
    core->Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10);
    prompt.messages.clear();
    core->Post(WM_LOG_PERIOD_ENDED);
    // Two requests are queued but one restart must follow: after both are handled the path is
    // club(1).leq and not club(2).leq.
    core->Post(WM_LOG_PERIOD_ENDED);  // posted with every reading until the restart happened
    // Handle everything except the wake-up of the sender (no server here).
    ViewEvent e;
    while (core->Events().Take(e))
        if (e.id != WM_SEND_NOTIFICATION)
            core->HandleEvent(e);
    EXPECT_TRUE(core->IsLogging());
    EXPECT_EQ(core->Log().path, dir.file("club(1).leq"));
    EXPECT_TRUE(prompt.messages.empty());  // no question, no password
    // Numbering moves on to a new file; the first keeps its name and its single record.
    EXPECT_EQ(ReadHeader(dir.file("club.leq")).recordCount, 1u);
    // The finished file is the one to mail.
    EXPECT_EQ(core->NotificationRequest(), dir.file("club.leq"));

    // A request arriving after the restart counts again. The next name is built from the original
    // one, giving club(2).leq and not club(1)(1).leq.
    core->Post(WM_LOG_PERIOD_ENDED);
    while (core->Events().Take(e))
        if (e.id != WM_SEND_NOTIFICATION)
            core->HandleEvent(e);
    EXPECT_EQ(core->Log().path, dir.file("club(2).leq"));
}

TEST_F(LogControl, PublishingToABrokerThatDoesNotAnswerSaysSoAndHowManyRecordsWait) {
    EXPECT_FALSE(core->PublishingStatus());  // off: nothing to tell
    StartManually(dir.file("stage.leq"));
    ASSERT_TRUE(core->IsLogging());
    remote::PublishingSettings p;
    p.enabled = true;
    p.host = "127.0.0.1";
    // A port that was free a moment ago makes the connection fail quickly and locally, without
    // depending on the network.
    p.port = static_cast<std::uint16_t>(testsupport::FreeTcpPort());  // nobody listens there
    // Publishing is switched on while the log already runs, and the records appended next must be
    // queued for the broker.
    core->ApplyPublishing(p);  // the running log from its first record
    core->Log().AppendRecord(1, 60, 70, 65, 66, 90, false, 66, 1);
    core->Log().AppendRecord(2, 60, 70, 65, 66, 90, false, 66, 1);
    // The records pass through the log's writer, so the test waits for it before expecting them to
    // show up as waiting.
    ASSERT_TRUE(core->Log().WaitForWriter());
    std::optional<remote::MqttStatus> s;
    // The connection attempt runs in the background. The loop gives it up to 100 times 50 ms, or 5
    // s, and ends early once there is both a problem text and a count of two waiting records.
    for (int i = 0; i < 100 && !(s && !s->problem.empty() && s->waiting == 2); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s = core->PublishingStatus();
    }
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->connected);
    EXPECT_NE(s->problem.find("cannot be reached"), std::string::npos) << s->problem;
    EXPECT_EQ(s->waiting, 2u);
    remote::MqttCursor cursor;
    ASSERT_TRUE(remote::ReadCursor(remote::CursorPath(dir.file("stage.leq")), cursor));
    // The cursor kept beside the log says how far the broker has confirmed. It must stay at 0, or
    // the two records would be passed over when the broker comes back.
    EXPECT_EQ(cursor.acked, 0u);
}

TEST_F(LogControl, ScheduledStartFromTheCycle) {
    core->Settings().record.scheduleArmed = true;
    core->Settings().record.workingLogFileName[0] = '\0';
    std::strcpy(core->Settings().record.workingLogFileName, dir.file("s.leq").c_str());
    core->StartScheduledLog();
    EXPECT_TRUE(core->IsLogging());
    EXPECT_EQ(forms.startShown, 0);
    // The start has already happened in the call above; this is the extra request it leaves
    // behind. CountEvents puts it back, so the dispatch below really handles it.
    EXPECT_EQ(CountEvents(*core, WM_LOG_COMMAND), 1u);
    core->DispatchEvents();  // the repeated request is ignored
    EXPECT_EQ(core->Log().path, dir.file("s.leq"));
    EXPECT_TRUE(core->Settings().record.scheduleArmed);
}

TEST_F(LogControl, StatisticsTriggersReachTheQueue) {
    std::uint32_t now = 1000;
    // The core reads time through this function, so adding 250 to the variable makes a quarter of
    // a second pass at once.
    core->SetMillisecondClock([&] { return now; });
    MainSettings& s = core->Settings();
    s.email.enabled = true;
    s.email.onlyWhenFinished = false;
    s.email.interval = 20;
    core->PrepareStatistics();
    StartManually(dir.file("t.leq"));
    ASSERT_TRUE(core->IsLogging());
    // Must follow the start, because the scripted form carries its own restart period and would
    // overwrite one set earlier.
    s.record.logRestartPeriod = 30;  // the start form set its own
    ViewEvent e;
    // Empties the queue of what the start posted, so the counts below come from the readings
    // alone.
    while (core->Events().Take(e)) {
    }
    DeviceReading r;
    r.splFast = r.splSlow = r.leq10s = 70;
    // 100 readings of 250 ms reach 25 s: past the mail interval of 20, so one notification is due,
    // but short of the restart period of 30.
    for (int i = 0; i < 100; ++i) {  // 25 s at 250 ms
        now += 250;
        // ProcessReading expects its caller to hold the statistics lock, which each pass takes and
        // releases again.
        CMutexLock lock(core->StatisticsLock());
        core->ProcessReading(r);
    }
    EXPECT_EQ(CountEvents(*core, WM_SEND_NOTIFICATION), 1u);
    EXPECT_EQ(CountEvents(*core, WM_LOG_PERIOD_ENDED), 0u);
    EXPECT_EQ(core->NotificationRequest(), dir.file("t.leq"));
    // 24 more readings add 6 s and bring the log to 31 s, just past the restart period.
    for (int i = 0; i < 24; ++i) {
        now += 250;
        CMutexLock lock(core->StatisticsLock());
        core->ProcessReading(r);
    }
    // At least one and not exactly one: the request is repeated with each reading until the
    // restart happens, and nothing handles it here.
    EXPECT_GE(CountEvents(*core, WM_LOG_PERIOD_ENDED), 1u);
    core->Log().WaitForWriter();  // records count once on disk
    // With a record for each 10 s, 31 s give the records at about 10, 20 and 30 s.
    EXPECT_EQ(core->Log().RecordCount(), 3u);
}

TEST_F(LogControl, ComplianceAlarmRequestsANotification) {
    std::uint32_t now = 1000;
    core->SetMillisecondClock([&] { return now; });
    MainSettings& s = core->Settings();
    s.email.enabled = true;
    s.email.onlyWhenFinished = true;  // no periodic mail: what is posted is the alarm
    ASSERT_TRUE(core->Compliance().Select("who-2022"));
    core->PrepareStatistics();
    StartManually(dir.file("loud.leq"));
    ASSERT_TRUE(core->IsLogging());
    ViewEvent e;
    while (core->Events().Take(e)) {
    }
    DeviceReading r;
    // A constant level makes the result easy to foresee: the energy average of a steady 110 dB is
    // 110 dB, whatever the length of the window.
    r.splFast = r.splSlow = r.leq10s = r.maxFast = r.maxSlow = 110;
    for (int i = 0; i < 100; ++i) {  // 25 s at 250 ms: two records
        now += 250;
        CMutexLock lock(core->StatisticsLock());
        core->ProcessReading(r);
    }
    core->Log().WaitForWriter();
    ASSERT_EQ(core->Log().RecordCount(), 2u);
    // Both records are far over the limit, yet the alarm must ask for one mail and not one per
    // record.
    EXPECT_EQ(CountEvents(*core, WM_SEND_NOTIFICATION), 1u);  // once per window
    NotificationJob job;
    {
        // The snapshot is taken under the same lock as the readings, so the path and the alarm
        // text belong together.
        CMutexLock lock(core->StatisticsLock());
        job = core->NotificationSnapshot();
    }
    EXPECT_EQ(job.logPath, dir.file("loud.leq"));
    EXPECT_NE(job.alarm.find("profile who-2022"), std::string::npos) << job.alarm;
    EXPECT_NE(job.alarm.find("LAeq,15min: "), std::string::npos) << job.alarm;
    const compliance::CLiveCompliance::Status st = core->Compliance().Snapshot();
    ASSERT_TRUE(st.active);
    ASSERT_EQ(st.metrics.size(), 1u);
    EXPECT_TRUE(st.metrics[0].live.valid);
    EXPECT_NEAR(st.metrics[0].live.value, 110.0, 0.5);
}

TEST_F(LogControl, SettingsFormThroughTheCommand) {
    // Starts from the current settings, so that confirming the form changes only the fields set
    // below.
    SplLogFormData bad = LoadSplLogForm(core->Settings().record);
    bad.requirePassword = true;
    bad.password = "abcd";
    bad.password2 = "abce";
    SplLogFormData good = bad;
    good.password2 = "abcd";
    good.leqWarningLevel = 99.0;
    // One command consumes both answers: the passwords that differ bring the message and the form
    // again, and the second answer is accepted.
    forms.settingsForms = {bad, good};
    core->HandleCommand(ViewCommand::LevelMeterAndLog);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Both passwords must be the same!"});
    EXPECT_TRUE(VerifyStopPassword(core->Settings().record, "abcd"));
    EXPECT_DOUBLE_EQ(core->Settings().record.leqWarningLevel, 99.0);
    // The command leaves the reading to be started again through the queue, once, although the
    // form was shown twice.
    EXPECT_EQ(CountEvents(*core, WM_START_READING), 1u);
    // Opened again, the password fields are empty; cancelling changes nothing.
    core->HandleCommand(ViewCommand::LevelMeterAndLog);
    // The queue of answers is empty by now, so this showing is cancelled. The stored password is
    // not handed back to the form, and empty fields on Cancel must not erase it.
    EXPECT_EQ(forms.settingsPasswordsAtOpen.back(), "|");
    EXPECT_TRUE(VerifyStopPassword(core->Settings().record, "abcd"));
}

TEST_F(LogControl, DroppedFiles) {
    StartManually(dir.file("club.leq"));
    core->Log().AppendRecord(10, 60, 70, 65, 66, 90, false, 66, 10);
    // other.leq does not exist, but the running log is the reason given: the refusal comes before
    // the file is looked at.
    core->DropFiles({dir.file("other.leq")});
    EXPECT_EQ(prompt.messages.back().text, "It is not possible to open logfiles while logging!");
    core->StartStopLog(false, false, true);
    // A finished log is reopened for viewing, so it has to be closed to get back to the untitled,
    // empty state.
    core->CloseLog();
    EXPECT_EQ(core->Log().RecordCount(), 0u);
    EXPECT_EQ(core->WindowTitle(), "Untitled - Kalvora");

    struct Case {
        std::vector<std::string> files;
        const char* message;  // nullptr: none
        std::size_t records;
    };
    // A dropped sound file stands for the .leq file of the same name beside it. The extension of
    // CLUB.LEQ is recognised in capitals, so it counts as a log, but on a case-sensitive file
    // system no file has that exact name; hence the failure to open and not "No target found!".
    const Case cases[] = {
        {{dir.file("song.ogg")}, nullptr, 0},  // no song.leq: nothing happens
        {{dir.file("club.ogg")}, nullptr, 1},  // opens club.leq
        {{dir.file("notes")}, "No target found!", 0},
        {{dir.file("notes.txt")}, "No target found!", 0},
        {{dir.file("CLUB.LEQ")}, "Failed to open the dropped logfile!", 0},
        {{dir.file("club.leq"), dir.file("notes.txt")}, nullptr, 1},  // only the first counts
    };
    for (const Case& c : cases) {
        // Closed before each case, so a record count of 1 can only come from the drop being
        // tested.
        core->CloseLog();
        prompt.messages.clear();
        core->DropFiles(c.files);
        if (c.message) {
            ASSERT_EQ(prompt.messages.size(), 1u) << c.files[0];
            EXPECT_EQ(prompt.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(prompt.messages.empty()) << c.files[0];
        }
        EXPECT_EQ(core->Log().RecordCount(), c.records) << c.files[0];
    }
    // A log opened for viewing is titled by its full path, unlike one being recorded, which shows
    // the bare name.
    EXPECT_EQ(core->WindowTitle(), dir.file("club.leq") + " - Kalvora");
}

TEST(MainViewCore, WindowTitle) {
    EXPECT_EQ(CMainViewCore::MainWindowTitle("Untitled", "Hall A", ""), "Untitled - Kalvora [Hall A]");
    EXPECT_EQ(CMainViewCore::MainWindowTitle("club", "M40", "Arena"), "club - Kalvora [M40, Arena]");
    // A location without a device name is dropped, so no brackets appear.
    EXPECT_EQ(CMainViewCore::MainWindowTitle("club", "", "Arena"), "club - Kalvora");
}

TEST(MainViewCore, ACorrectionChangeOfTheLogMovesTheLiveStatistics) {
    testsupport::TempDir dir;
    CMainViewCore core(Quiet());
    ASSERT_TRUE(core.Log().StartFile(dir.file("run.leq"), 0, false, 0, 900));
    ASSERT_TRUE(core.Log().AppendRecord(10, 70, 90, 80, 85, 100, false, 85, 10));
    const double soFar = core.Remaining().LeqSoFar();
    const double hold = core.Statistics().FastMaxHold();
    // The request only notes the change; the next appended record carries it out. The values
    // before it are therefore read above, after the first record.
    ASSERT_TRUE(core.Log().RequestCorrectionChange(1.5, 2.0));
    ASSERT_TRUE(core.Log().AppendRecord(20, 70, 90, 80, 85, 100, false, 85, 10));  // carries it out
    EXPECT_DOUBLE_EQ(core.Settings().record.leqCorrection, 1.5);
    EXPECT_DOUBLE_EQ(core.Settings().record.levelCorrection, 2.0);
    // The two corrections act separately: the average moves by 1.5 and the held maximum level by
    // 2.0. Both records have the same levels, so the second one does not disturb the sums.
    EXPECT_DOUBLE_EQ(core.Remaining().LeqSoFar(), soFar + 1.5);
    EXPECT_DOUBLE_EQ(core.Statistics().FastMaxHold(), hold + 2.0);
    core.Log().FinishFile(0);
}

TEST(MainViewCore, SettingsLoadedAtConstructionSavedAtDestruction) {
    testsupport::ScopedSettingsDir settingsDir;
    {
        // Default options, so this core reads the settings on construction and writes them when
        // the block ends. The temporary settings directory keeps the user's own untouched.
        CMainViewCore core;
        EXPECT_TRUE(core.IsSlaveMode());
        core.Settings().record.readingRate = 1000;
        core.SetSlaveMode(false);
    }
    CMainViewCore again;
    EXPECT_EQ(again.Settings().record.readingRate, 1000u);
    EXPECT_TRUE(again.IsSlaveMode());  // on at every start, never stored
}

TEST(MainViewCore, TheStoredRemainingLeqSettingsConfigureTheOneCalculator) {
    testsupport::ScopedSettingsDir settingsDir;
    SplWindowSettings stored;
    stored.remainingTime = 5400;
    stored.remainingMax = 97.0;
    stored.remainingAutoStart = true;
    stored.remainingThreshold = 80.0;
    // Saved before the core exists, because the core hands the stored values to its calculator
    // while it is being constructed.
    ASSERT_TRUE(SaveSplWindowSettings(stored));
    CMainViewCore core;
    EXPECT_TRUE(core.SplSettings().remainingRead);
    EXPECT_EQ(core.Remaining().PerformanceTime(), 5400u);
    EXPECT_DOUBLE_EQ(core.Remaining().TargetLeq(), 97.0);
    // Auto start is on but the calculator does not run yet: it waits for a level that reaches the
    // stored threshold of 80.
    EXPECT_TRUE(core.Remaining().AutoStart());
    EXPECT_FALSE(core.Remaining().Running());  // waiting for its threshold
}

// ---- against the simulator ---------------------------------------------------------

TEST(MainViewCoreDevice, FirstStartReadsAndSetsUp) {
    RecordingPrompt prompt;
    ScopedPrompt scope(prompt);
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--name", "Hall A", "--location", ""})) << sim.output();
    CMainViewCore::Options o = Quiet();
    DeviceLinkSettings link;
    link.port = port;
    o.link = link;
    CMainViewCore core(o);
    CHeadlessTimer timer;
    ScriptedForms forms;
    core.SetTimer(&timer);
    core.SetForms(&forms);

    // The form is asked for through the queue, so it opens with the dispatch that follows; it is
    // cancelled, and no reading starts.
    core.InitialUpdate();  // no address: the device form is asked for
    core.DispatchEvents();
    EXPECT_EQ(forms.deviceShown, 1);
    EXPECT_FALSE(core.IsReading());

    core.Settings().record.deviceAddress = 0x7F000001;
    // Below the log interval on purpose: starting the reading raises 5 to 10 in the settings and
    // in the remaining-time calculator alike.
    core.Settings().record.userPeriod = 5;
    core.InitialUpdate();
    core.DispatchEvents();
    ASSERT_TRUE(core.IsReading()) << sim.output();
    EXPECT_EQ(timer.id, CReadingCycle::kTimerId);
    // The name comes from the device, and the empty location leaves no comma behind it.
    EXPECT_EQ(core.WindowTitle(), "Untitled - Kalvora [Hall A]");
    EXPECT_EQ(core.Settings().record.userPeriod, 10u);  // at least the log interval
    EXPECT_EQ(core.Remaining().UserPeriod(), 10u);
    core.OnTimer(timer.id);
    // One log interval of 10 s holds 40 readings at 250 ms each.
    EXPECT_EQ(core.Statistics().BlockLength(), 40u);

    // Send handles the event before it returns, so the effect is checked without a dispatch; the
    // timer is released as part of the stop.
    core.Send(WM_STOP_READING);
    EXPECT_FALSE(core.IsReading());
    EXPECT_EQ(timer.id, 0u);
}

// ---- kalvora-cli record ------------------------------------------------------------

struct PrintedRecord {
    unsigned number, elapsed;
    double leq;
};

// Picks the progress lines out of the program's output; text that does not fit the pattern is
// skipped. For example, "record 2  elapsed 20s (0:20)  LAF 71.3 dB  Leq 70.8 dB" gives number 2,
// elapsed 20 and Leq 70.8. The double spaces are part of the format, so a change to the printed
// line must be made here too.
std::vector<PrintedRecord> ParseRecords(const std::string& out) {
    std::vector<PrintedRecord> v;
    static const std::regex line(R"(record (\d+)  elapsed (\d+)s \([^)]*\)  LA[FS] [-0-9.]+ dB  Leq ([-0-9.]+) dB)");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
        v.push_back({static_cast<unsigned>(std::stoul((*i)[1])), static_cast<unsigned>(std::stoul((*i)[2])),
                     std::stod((*i)[3])});
    return v;
}

TEST(RecordCommand, RecordsAKnownScenario) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club", "--seed", "7"})) << sim.output();
    TempDir dir;
    const std::string file = dir.file("club.leq");
    std::string out;
    // 25 s of recording are long enough for two records of 10 s but not for a third. The limit of
    // 40 s leaves room for starting up and finishing.
    const int rc = testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(port), "-o", file,
                                            "--seconds", "25", "--weighting", "A", "--event", "Gig", "--profile",
                                            "de-din15905-5"},
                                           &out, std::chrono::seconds(40));
    ASSERT_EQ(rc, 0) << out;
    const auto printed = ParseRecords(out);
    ASSERT_EQ(printed.size(), 2u) << out;
    EXPECT_NE(out.find("Log complete: " + file + ", 2 records"), std::string::npos) << out;
    // The live evaluation in every progress line.
    EXPECT_NE(out.find("record 2  elapsed "), std::string::npos) << out;
    EXPECT_NE(out.find("  de-din15905-5  LAeq,30min "), std::string::npos) << out;
    EXPECT_NE(out.find("/99.0 dB, may play "), std::string::npos) << out;

    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(file, noData)) << log.getError();
    EXPECT_EQ(log.header.recordCount, 2u);
    ASSERT_EQ(log.RecordCount(), 2u);
    EXPECT_EQ(TextField(log.info.event), "Gig");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(log.records[i].elapsed, printed[i].elapsed);
        // The printed value may be rounded to one decimal and so be off by up to 0.05; the
        // tolerance is just above that.
        EXPECT_NEAR(log.records[i].sessionLeq, printed[i].leq, 0.051);
        EXPECT_FLOAT_EQ(log.records[i].duration, 10.0f);
    }
    // The recorder runs on the real clock here, so the 10 s between the records may be off by one
    // second either way.
    const unsigned spacing = log.records[1].elapsed - log.records[0].elapsed;
    EXPECT_GE(spacing, 9u);
    EXPECT_LE(spacing, 11u);
    EXPECT_GT(log.records[0].sessionLeq, 40.0f);  // the club scenario is loud
    EXPECT_FLOAT_EQ(log.records[0].sessionLeq, log.records[0].intervalLeq);  // first block: its own Leq
}

TEST(RecordCommand, RestartThenSigtermLeavesCompleteFiles) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club"})) << sim.output();
    TempDir dir;
    const std::string file = dir.file("night.leq");
    testsupport::ChildProcess cli;
    ASSERT_TRUE(cli.Start({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(port), "-o", file,
                           "--restart-period", "10"}));
    // The second file's line shows that the restart period of 10 s has ended and the first file is
    // closed.
    ASSERT_TRUE(cli.WaitForLine("Log file: " + dir.file("night(1).leq"), std::chrono::seconds(20))) << cli.output();
    ASSERT_TRUE(cli.WaitForLine("record 1 ", std::chrono::seconds(15))) << cli.output();
    // The record written at the restart has its line too, before the next file's.
    const std::string& out = cli.output();
    const auto firstRecord = out.find("record 1 ");
    // If no record line were found, firstRecord would be npos, the largest value, and this
    // comparison would fail as it should.
    EXPECT_LT(firstRecord, out.find("Log file: " + dir.file("night(1).leq"))) << out;
    // Numbering begins again in the new file, so a second "record 1 " must follow the first.
    EXPECT_NE(out.find("record 1 ", firstRecord + 1), std::string::npos) << out;
    cli.Kill(SIGTERM);
    const int status = cli.Wait(std::chrono::seconds(10));
    // A normal exit is required: the program has to catch the signal, finish the file and return
    // 0, not be ended by the signal itself.
    ASSERT_TRUE(WIFEXITED(status)) << cli.output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << cli.output();

    for (const std::string& f : {file, dir.file("night(1).leq")}) {
        CLeqData log;
        bool noData = false;
        ASSERT_TRUE(log.Load(f, noData)) << f << ": " << log.getError();
        // The count in the header and the records actually loaded are both checked, since a file
        // cut off in the middle could have them disagree.
        EXPECT_EQ(log.header.recordCount, 1u) << f;
        EXPECT_EQ(log.RecordCount(), 1u) << f;
    }
    EXPECT_FALSE(FileExistsOnDisk(dir.file("night(2).leq")));
}

TEST(RecordCommand, FailuresExitWithAReason) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
    TempDir dir;
    std::string out;
    // The exit code is 1 when the work itself fails, here because the directory does not exist,
    // and 2 in the calls below, where the arguments are at fault.
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(port), "-o",
                                       dir.file("no/such/dir.leq"), "--seconds", "10"},
                                      &out),
              1);
    EXPECT_NE(out.find("kalvora-cli record: " + dir.file("no/such/dir.leq") + ": cannot create the file"),
              std::string::npos)
        << out;
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1", "--seconds", "2"}, &out), 2);
    EXPECT_NE(out.find("-o FILE.leq is required"), std::string::npos) << out;
    // A reading rate of 100 is refused as an argument, although the device and the output file are
    // given.
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1", "-o", "x.leq", "--rate", "100"}, &out),
              2);
}

}  // namespace
