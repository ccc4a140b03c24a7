// The program started by a script or at boot: the command line's options,
// a run with --device and --start-log that opens no form and stores nothing
// of the command line, and the signals of a shutdown or a closed terminal
// against the real program.

#include "app/ui/CLRApp.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "base/MainSettings.h"
#include "base/NetworkStartup.h"
#include "log/CLeqData.h"
#include "tests/support/DevSim.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

using namespace shelltest;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

// Counts the forms asked for and declines each one. A count of zero at the end of a test therefore
// shows that the form was not even requested, which a declined form alone would not.
struct CountingForms : ScriptedForms {
    int calibrations = 0;
    int starts = 0;
    bool RunCalibration(unsigned, bool) override {
        ++calibrations;
        return false;
    }
    bool RunStartForm(StartFormData&) override {
        ++starts;
        return false;
    }
};

// Gives -1 for a file that cannot be examined, so a wait for a minimum size simply goes on until
// the file appears, and ">= 0" serves as a test for existence.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Ended: no such process, or one that only waits to be reaped.
bool ProcessEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one. In "12 (a) b) Z 1" that is the one after b, and the state
    // letter follows two characters on: Z, a process waiting to be reaped.
    const auto close = text.rfind(')');
    // A line too short to hold a state also counts as ended.
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// The first child process of `parent`, by its /proc entry; 0 when none.
int ChildOf(int parent) {
    int found = 0;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* e = ::readdir(proc)) {
            // Entries such as "self" or "meminfo" turn into 0 and are skipped; only process
            // folders have a positive number.
            const int pid = std::atoi(e->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string text;
            // The process may have ended between the listing and this read, which is no reason to
            // stop the search.
            if (!std::getline(stat, text))
                continue;
            const auto close = text.rfind(')');
            int ppid = 0;
            char state = 0;
            // After the name come the state and the parent's id, as in ") S 1200 ...". A zombie is
            // passed over, so a simulator that has already died is not reported as running.
            if (close != std::string::npos &&
                std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
                state != 'Z') {
                found = pid;
                break;
            }
        }
        ::closedir(proc);
    }
    return found;
}

// Sleeps between checks without running Qt's event loop, so it suits conditions met by other
// processes, not by the program inside this one. The condition is checked before the deadline, so
// it is tried at least once.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The program in this process, polling the simulator on `port` from its worker, with `more` on its command line.
bool LaunchAgainst(CLRApp& app, int port, const QStringList& more = {}) {
    // Goes through the same parser and the same worker option as main, but without its signal
    // handling and log path check.
    CMainViewCore::Options options;
    options.pollOnWorker = true;
    return app.InitInstance(CLRApp::ParseCommandLine(QStringList{"--device", QString("127.0.0.1:%1").arg(port)} + more),
                            options);
}

// Text for a failed assertion; the empty case is handled because front() on an empty list is
// undefined.
std::string FirstMessage(const testsupport::RecordingPrompt& prompt) {
    return prompt.messages.empty() ? "" : prompt.messages.front().text;
}

// In bytes: 2084 for a log without records, so 2084 + 39 = 2123 once the first record is written.
constexpr off_t kEmptyLogSize = 62 + 2022;  // header and information block
constexpr off_t kRecordSize = 39;

}  // namespace

TEST(CommandLine, OptionsAndUsageErrors) {
    const CLRApp::CommandLine run =
        CLRApp::ParseCommandLine({"--device", "192.168.1.40:16161", "--start-log", "night.leq"});
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(AddressToText(run.deviceAddress), "192.168.1.40");
    EXPECT_EQ(run.devicePort, 16161);
    EXPECT_TRUE(run.startLog.startsWith('/')) << "made absolute: the run may change folders";
    EXPECT_TRUE(run.startLog.endsWith("/night.leq"));
    EXPECT_EQ(CLRApp::ParseCommandLine({"--device", "10.0.0.9"}).devicePort, 0) << "the stored port";
    EXPECT_TRUE(CLRApp::ParseCommandLine({"--demo", "--start-log", "a.leq"}).error.isEmpty());

    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {{"--device"}, "--device needs a value"},
        {{"--device", "stage.local"}, "--device: invalid device address 'stage.local'"},
        {{"--device", "10.0.0.9:0"}, "--device: invalid port '0'"},
        {{"--device", "0.0.0.7"}, "--device: 0.0.0.7 is no device address"},
        {{"--start-log"}, "--start-log needs a value"},
        {{"--start-log", ""}, "--start-log needs a file name"},
        {{"--demo", "--device", "10.0.0.9"}, "--device and --demo cannot be used together"},
        {{"--colour"}, "unknown option --colour"},
    };
    // Only the start of the message is compared, so an error may go on with further detail.
    for (const auto& c : refused) {
        const QString error = CLRApp::ParseCommandLine(c.arguments).error;
        EXPECT_TRUE(error.startsWith(c.error)) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
    }
}

TEST(CommandLine, DeviceAndStartLogRunWithoutFormsAndStoreNothingOfTheirs) {
    TestApp();
    testsupport::ScopedSettingsDir settingsDir;
    TempDir dir;
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club"})) << sim.output();
    {
        // What the user has stored: another device, calibration around logs, the event in the name.
        MainSettings stored;
        stored.record.deviceAddress = TextToAddress("10.0.0.9");
        stored.record.requireCalibration = true;
        stored.record.appendEvent = true;
        ASSERT_TRUE(SaveMainSettings(stored));
    }
    const std::string logPath = dir.file("night.leq");
    // Occupies the requested name, so the log has to move on to night(1).leq.
    std::ofstream(logPath) << "an earlier file";

    testsupport::RecordingPrompt prompt;
    CountingForms forms;
    {
        // The forms and the prompt are declared outside this scope because the program keeps using
        // them through pointers until it is destroyed.
        CLRApp app(&forms, &prompt);
        ASSERT_TRUE(LaunchAgainst(app, port, {"--start-log", QString::fromStdString(logPath)}));
        CMainViewCore& core = app.MainFrame()->View().Core();
        ASSERT_TRUE(SpinUntil([&] { return core.IsLogging(); }, 5000)) << FirstMessage(prompt);
        // The exact match also shows that the stored appendEvent added nothing to the name.
        EXPECT_EQ(core.Log().path, dir.file("night(1).leq")) << "an existing file is never overwritten";
        EXPECT_EQ(app.MainFrame()->PaneText(CMainFrame::kMessage).toStdString(), kCommandLineCalibrationSkipped);
        ASSERT_TRUE(SpinUntil([&] { return core.Log().RecordCount() >= 1; }, 14000)) << "no record arrived";
        app.QuitFromOutside();
        // The core is still valid here, since quitting ends the log but the program object lives
        // until the end of the scope.
        EXPECT_FALSE(core.IsLogging());
        EXPECT_EQ(forms.deviceShown, 0) << "no device dialog";
        EXPECT_EQ(forms.starts, 0);
        EXPECT_EQ(forms.calibrations, 0) << "no calibration form";
        // The message is evaluated only when the check fails, so front() is not reached with an
        // empty list.
        EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front().text;
    }
    // Loaded after the program is destroyed, so whatever it writes on its way out is part of what
    // is checked.
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(dir.file("night(1).leq"), noData)) << log.getError();
    // A header count equal to the records read back shows that the header was brought up to date
    // when the log ended.
    EXPECT_EQ(log.header.recordCount, log.records.size());
    EXPECT_GE(log.records.size(), 1u);
    EXPECT_EQ(log.info.calibrateAroundLog, 0) << "the block says there was no calibration around the log";

    MainSettings after;
    ASSERT_TRUE(LoadMainSettings(after));
    EXPECT_EQ(AddressToText(after.record.deviceAddress), "10.0.0.9") << "--device is for this run only";
    EXPECT_TRUE(after.record.requireCalibration);
    EXPECT_TRUE(after.record.appendEvent);
    // 161 is the standard SNMP port; the simulator's own port would appear here if the run had
    // saved it.
    EXPECT_EQ(DeviceLinkSettings::Load().port, 161) << "nor is its port stored";
}

// The real program in this process against a simulator of its own, with nobody at it.
class Unattended : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club"})) << sim.output();
    }
    // The members exist before SetUp runs, so the settings folder is in place when the simulator
    // starts. They are destroyed in reverse order, the simulator before the folders.
    testsupport::ScopedSettingsDir settingsDir;
    TempDir dir;
    testsupport::ChildProcess sim;
    int port = 0;
    testsupport::RecordingPrompt prompt;
    CountingForms forms;
};

// An unattended night: the scheduler starts the log and the restart period cuts
// it, both with a calibration required by the settings; no form opens and the
// night goes on into the next file.
TEST_F(Unattended, ScheduledStartAndRestartOpenNoForm) {
    const std::string night = dir.file("night.leq");
    {
        MainSettings stored;
        SettingsRecord& r = stored.record;
        r.requireCalibration = true;
        r.scheduleArmed = true;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // Seconds since local midnight, two seconds from now. The remainder carries it over
        // midnight: at 23:59:59 it is 86399 + 2 = 86401, which becomes 1.
        r.scheduledStartTime = static_cast<std::uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 2) % 86400);
        r.logRestartPeriod = 12;
        // The fields are fixed arrays; snprintf keeps the copy within them and terminated.
        std::snprintf(r.logFileName, sizeof r.logFileName, "%s", night.c_str());
        std::snprintf(r.workingLogFileName, sizeof r.workingLogFileName, "%s", night.c_str());
        ASSERT_TRUE(SaveMainSettings(stored));
    }
    {
        CLRApp app(&forms, &prompt);
        // No --start-log here, so the stored schedule is what has to start the log.
        ASSERT_TRUE(LaunchAgainst(app, port));
        CMainViewCore& core = app.MainFrame()->View().Core();
        ASSERT_TRUE(SpinUntil([&] { return core.IsLogging(); }, 8000)) << "no scheduled start " << FirstMessage(prompt);
        EXPECT_EQ(core.Log().path, night);
        EXPECT_EQ(app.MainFrame()->PaneText(CMainFrame::kMessage).toStdString(), kAutomaticCalibrationSkipped);
        // The path is part of the condition because IsLogging alone is already true for the first
        // file.
        ASSERT_TRUE(SpinUntil([&] { return core.IsLogging() && core.Log().path == dir.file("night(1).leq"); }, 25000))
            << "no restart: " << core.Log().path << " " << FirstMessage(prompt);
        EXPECT_EQ(app.MainFrame()->PaneText(CMainFrame::kMessage).toStdString(), kAutomaticCalibrationSkipped);
        app.QuitFromOutside();
        EXPECT_EQ(forms.calibrations, 0) << "no calibration form";
        EXPECT_EQ(forms.starts, 0);
        // Reports each message box as its own failure, so the output names all of them.
        for (const auto& m : prompt.messages)
            ADD_FAILURE() << "a message box: " << m.text;
    }
    // This is the first file, closed by the restart and not by the quit, so it shows that the cut
    // finishes a log properly.
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(night, noData)) << log.getError();
    EXPECT_GE(log.records.size(), 1u);
    EXPECT_EQ(log.header.recordCount, log.records.size()) << "the first file was finished";
    EXPECT_EQ(log.info.calibrateAroundLog, 0) << "the block says there was no calibration before the log";
    MainSettings after;
    ASSERT_TRUE(LoadMainSettings(after));
    EXPECT_TRUE(after.record.requireCalibration) << "the setting stays";
}

// Started at boot before the device is up: no message box, and the log starts
// once the device answers.
TEST_F(Unattended, StartLogWaitsForADeviceThatDoesNotAnswerYet) {
    // The signal works as a switch: sent once it silences the simulator, and the same signal
    // further down makes it answer again.
    sim.Kill(SIGUSR1);  // not answering yet
    {
        CLRApp app(&forms, &prompt);
        ASSERT_TRUE(LaunchAgainst(app, port, {"--start-log", QString::fromStdString(dir.file("boot.leq"))}));
        CMainViewCore& core = app.MainFrame()->View().Core();
        ASSERT_TRUE(SpinUntil([&] { return core.WaitingForDevice(); }, 8000));
        EXPECT_EQ(app.MainFrame()->PaneText(CMainFrame::kMessage).toStdString(), kDeviceStartRetry);
        // The condition is never met, so this is a plain pause of 1.5 seconds, and its result is
        // ignored. It gives a wrongly started log time to show.
        SpinUntil([] { return false; }, 1500);
        EXPECT_FALSE(core.IsLogging());
        sim.Kill(SIGUSR1);  // the device is up
        // The start is retried and not immediate, hence the long limit.
        ASSERT_TRUE(SpinUntil([&] { return core.IsLogging(); }, 20000)) << "the log did not start";
        EXPECT_EQ(core.Log().path, dir.file("boot.leq"));
        ASSERT_TRUE(SpinUntil([&] { return core.Log().RecordCount() >= 1; }, 14000)) << "no record arrived";
        app.QuitFromOutside();
        for (const auto& m : prompt.messages)
            ADD_FAILURE() << "a message box: " << m.text;
    }
}

// The real program under a shutdown (SIGTERM), Ctrl+C (SIGINT) and a closed
// terminal (SIGHUP), each while its log runs: the log is complete and the
// demo's simulator has gone.
TEST(QuitSignals, EachFinishesTheRunningLogAndEndsTheSimulator) {
    TempDir dir;
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    testsupport::ChildProcess programs[3];
    std::string logs[3];
    // All three programs are started before any is waited for, so their start-up times overlap.
    for (int i = 0; i < 3; ++i) {
        logs[i] = dir.file("signal-" + std::to_string(kSignals[i]) + ".leq");
        ASSERT_TRUE(programs[i].Start({testsupport::BinDir() + "/kalvora", "--demo", "--start-log", logs[i]},
                                      {"QT_QPA_PLATFORM=offscreen"}));
    }
    // The simulators' ids must be taken while the programs run: once a program has ended, its
    // orphan gets another parent and ChildOf can no longer find it.
    int sims[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WaitFor([&] { return (sims[i] = ChildOf(programs[i].pid())) > 0; }, 10s)) << "no simulator";
        // At least one whole record must be on disk, 2123 bytes, before the signal is sent. On
        // failure, Drain runs before output so that the text printed so far is included.
        ASSERT_TRUE(WaitFor([&] { return FileSize(logs[i]) >= kEmptyLogSize + kRecordSize; }, 20s))
            << "no record in " << logs[i] << "\n"
            << (programs[i].Drain(), programs[i].output());
    }
    for (int i = 0; i < 3; ++i)
        programs[i].Kill(kSignals[i]);
    for (int i = 0; i < 3; ++i) {
        // A normal exit with 0 is required. A program that did not handle the signal would be
        // ended by it, and WIFEXITED would be false.
        const int status = programs[i].Wait(15s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << kSignals[i] << ": status " << status << "\n" << programs[i].output();
        EXPECT_TRUE(WaitFor([&] { return ProcessEnded(sims[i]); }, 5s)) << "the simulator outlived the program";

        CLeqData log;
        bool noData = false;
        ASSERT_TRUE(log.Load(logs[i], noData)) << log.getError();
        EXPECT_GE(log.records.size(), 1u);
        EXPECT_EQ(log.header.recordCount, log.records.size()) << "signal " << kSignals[i];
        // The size must match exactly, so no partial record is left at the end: three records make
        // 2084 + 117 = 2201 bytes.
        EXPECT_EQ(FileSize(logs[i]), kEmptyLogSize + kRecordSize * static_cast<off_t>(log.records.size()));
    }
}

// SIGKILL cannot be caught, so the program gets no chance to stop its child; the simulator has to
// end without being told by it.
TEST(QuitSignals, TheSimulatorEndsWhenTheProgramIsKilled) {
    testsupport::ChildProcess program;
    ASSERT_TRUE(program.Start({testsupport::BinDir() + "/kalvora", "--demo"}, {"QT_QPA_PLATFORM=offscreen"}));
    int sim = 0;
    ASSERT_TRUE(WaitFor([&] { return (sim = ChildOf(program.pid())) > 0; }, 10s)) << "no simulator";
    // A child is listed in /proc from the fork on, perhaps before its own program has begun; the
    // pause lets it get further.
    std::this_thread::sleep_for(300ms);
    program.Kill(SIGKILL);
    program.Wait(5s);
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(sim); }, 5s)) << "the simulator was left running";
}

// The pictures taken, the program ends by itself; a log it started is complete.
TEST(CommandLine, GrabsEndByThemselvesAndFinishTheLog) {
    TempDir dir;
    // The two runs go side by side, so the waits below largely overlap.
    testsupport::ChildProcess spl, window;
    ASSERT_TRUE(spl.Start({testsupport::BinDir() + "/kalvora", "--demo", "--grab-spl", dir.file("spl"), "--grab-after", "1"},
                          {"QT_QPA_PLATFORM=offscreen"}));
    const std::string logPath = dir.file("grab.leq");
    // The picture waits 13 seconds so that the log has a record by then, which is checked at the
    // end.
    ASSERT_TRUE(window.Start({testsupport::BinDir() + "/kalvora", "--demo", "--start-log", logPath, "--grab",
                              dir.file("window.png"), "--grab-after", "13"},
                             {"QT_QPA_PLATFORM=offscreen"}));
    int status = spl.Wait(30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << spl.output();
    // The six names main builds from two sizes and the schemes 0 to 2.
    for (const char* size : {"800x450", "1920x1080"})
        for (int scheme = 0; scheme < 3; ++scheme)
            EXPECT_GT(FileSize(dir.file("spl-" + std::string(size) + "-" + std::to_string(scheme) + ".png")), 0)
                << size << " " << scheme;
    status = window.Wait(45s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << window.output();
    EXPECT_GT(FileSize(dir.file("window.png")), 0);
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(logPath, noData)) << log.getError();
    EXPECT_GE(log.records.size(), 1u);
    EXPECT_EQ(log.header.recordCount, log.records.size()) << "the log was finished";
}

// An unattended start whose log cannot be made: one line and status 1, no window.
TEST(CommandLine, AStartLogThatCannotBeMadeEndsAtOnce) {
    TempDir dir;
    ASSERT_EQ(0, ::mkdir(dir.file("read-only").c_str(), 0555));
    std::vector<std::string> prefix;
    // Permission bits do not stop root, so the read-only case would not fail; the program is then
    // run under another user id.
    if (::geteuid() == 0) {
        // Root writes anywhere; a user without rights sees the folder as it is.
        if (!testsupport::HaveProgram("setpriv"))
            GTEST_SKIP() << "setpriv is not installed";
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        // That user must be able to pass through the temporary folder. Otherwise the missing
        // folder would also give "Permission denied" and not the reason expected for it.
        ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    }
    const struct {
        std::string log, reason;
    } cases[] = {
        {dir.file("missing/night.leq"), "No such file or directory"},
        {dir.file("read-only/night.leq"), "Permission denied"},
    };
    for (const auto& c : cases) {
        // The prefix is empty for an ordinary user; for root its closing "--" keeps setpriv from
        // reading the program's options as its own.
        std::vector<std::string> argv = prefix;
        for (const std::string& a : {testsupport::BinDir() + "/kalvora", std::string("--demo"), std::string("--start-log"),
                                     c.log})
            argv.push_back(a);
        testsupport::ChildProcess program;
        ASSERT_TRUE(program.Start(argv, {"QT_QPA_PLATFORM=offscreen", "KALVORA_SETTINGS_DIR=" + dir.file("settings")}));
        const int status = program.Wait(20s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << program.output();
        std::string out = program.output();
        // Qt's own start-up remarks aside.
        std::string ours;
        // Walks the output line by line. A last line without a newline ends at the size of the
        // text, and the next start, one past it, ends the loop.
        for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
            end = out.find('\n', at);
            if (end == std::string::npos)
                end = out.size();
            // The 9 characters of "kalvora: " at the start of a line mark the program's own
            // messages, the form main gives to its errors.
            if (out.compare(at, 9, "kalvora: ") == 0)
                ours += out.substr(at, end - at + 1);
        }
        // Compared as a whole, so a second line of the program's own, or a repeated one, fails as
        // well.
        EXPECT_EQ(ours, "kalvora: cannot create the log " + c.log + ": " + c.reason + "\n") << out;
    }
    // The folder named for the settings was not created beforehand, so its absence shows that the
    // run ended before saving anything there.
    EXPECT_FALSE(FileSize(dir.file("settings")) >= 0) << "nothing was stored";
}
