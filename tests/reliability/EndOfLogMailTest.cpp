// The end-of-log e-mail on every way a log ends, against a real SMTP server:
// the recorder's end of --seconds, its restart period and SIGTERM, and the
// desktop program's SIGTERM, SIGINT and SIGHUP.

#include "base/MainSettings.h"
#include "mail/tests/MailServer.h"
#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

// Stores e-mail settings that mail each finished log to `port` into the settings folder `folder`.
bool ConfigureMail(const std::string& folder, int port) {
    const char* own = std::getenv("KALVORA_SETTINGS_DIR");
    const std::string saved = own ? own : "";
    ::setenv("KALVORA_SETTINGS_DIR", folder.c_str(), 1);
    MainSettings s;
    LoadMainSettings(s);
    EmailNotificationRecord& m = s.email;
    m.enabled = true;
    m.onlyWhenFinished = true;
    m.attachLog = true;
    m.requiresAuth = false;
    m.tlsMode = EmailNotificationRecord::kTlsNever;
    m.port = static_cast<std::uint32_t>(port);
    std::snprintf(m.server, sizeof m.server, "%s", "127.0.0.1");
    std::snprintf(m.to, sizeof m.to, "%s", "anna@example.se");
    std::snprintf(m.from, sizeof m.from, "%s", "logger@example.se");
    std::snprintf(m.subject, sizeof m.subject, "%s", "Kalvora log");
    const bool ok = SaveMainSettings(s);
    if (own)
        ::setenv("KALVORA_SETTINGS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("KALVORA_SETTINGS_DIR");
    return ok;
}

// The attachment names of the mails the server has stored in `store`.
std::vector<std::string> MailedFiles(const testsupport::TempDir& store) {
    std::vector<std::string> names;
    for (int n = 1; std::filesystem::exists(store.file(std::to_string(n) + ".data")); ++n) {
        std::ifstream f(store.file(std::to_string(n) + ".data"), std::ios::binary);
        std::stringstream data;
        data << f.rdbuf();
        const std::string text = data.str();
        auto at = text.find("filename=");
        if (at == std::string::npos) {
            names.push_back("(no attachment)");
            continue;
        }
        at += 9;
        const bool quoted = text[at] == '"';
        at += quoted ? 1 : 0;
        names.push_back(text.substr(at, text.find_first_of(quoted ? "\"" : ";\r\n", at) - at));
    }
    return names;
}

bool WaitForMails(const testsupport::TempDir& store, std::size_t count, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (MailedFiles(store).size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

class EndOfLogMail : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mailtest::HaveAiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
    }
};

// The recorder: the end of --seconds, each restart period and SIGTERM each mail the file they end.
TEST_F(EndOfLogMail, EveryEndOfARecorderRunIsMailed) {
    struct Run {
        std::vector<std::string> args;
        std::vector<std::string> mailed;  // the files, in their order
        bool terminate = false;
        RecorderRun recorder;
        testsupport::TempDir store;
        mailtest::MailServer server;
    };
    Run runs[2];
    runs[0].args = {"--seconds", "25", "--restart-period", "10"};  // restarts at 10 and 20 s
    runs[0].mailed = {"timed.leq", "timed(1).leq", "timed(2).leq"};
    runs[1].terminate = true;
    runs[1].mailed = {"stopped.leq"};
    const char* names[] = {"timed.leq", "stopped.leq"};
    for (int i = 0; i < 2; ++i) {
        Run& r = runs[i];
        ASSERT_TRUE(r.server.Start(r.store.path(), {})) << r.server.output();
        ASSERT_TRUE(ConfigureMail(r.recorder.dir.file("settings"), r.server.port));
        ASSERT_TRUE(r.recorder.StartDevice());
        ASSERT_TRUE(r.recorder.StartRecorder(r.args, {}, r.recorder.dir.file(names[i]))) << r.recorder.recorder.output();
    }
    ASSERT_TRUE(runs[1].recorder.WaitForRecord(1, 30s)) << runs[1].recorder.recorder.output();
    runs[1].recorder.recorder.Kill(SIGTERM);
    for (Run& r : runs) {
        const int status = r.recorder.recorder.Wait(45s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << r.recorder.recorder.output();
        EXPECT_EQ(r.recorder.recorder.output().find("e-mail did not go out"), std::string::npos)
            << r.recorder.recorder.output();
        // Each mail is out before the recorder ends.
        EXPECT_EQ(Joined(MailedFiles(r.store)), Joined(r.mailed)) << r.recorder.recorder.output();
    }
}

// The desktop program told to quit from outside while its log runs mails the finished log, then ends.
TEST_F(EndOfLogMail, EachQuitSignalOfTheDesktopProgramMailsTheLog) {
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct Run {
        RecorderRun setup;  // the simulator and a settings folder of its own
        testsupport::TempDir store;
        mailtest::MailServer server;
        testsupport::ChildProcess program;
        std::string log;
    };
    Run runs[3];
    for (int i = 0; i < 3; ++i) {
        Run& r = runs[i];
        ASSERT_TRUE(r.server.Start(r.store.path(), {})) << r.server.output();
        ASSERT_TRUE(ConfigureMail(r.setup.dir.file("settings"), r.server.port));
        ASSERT_TRUE(r.setup.StartDevice());
        r.log = r.setup.dir.file("signal-" + std::to_string(kSignals[i]) + ".leq");
        ASSERT_TRUE(r.program.Start({testsupport::BinDir() + "/kalvora", "--device",
                                     "127.0.0.1:" + std::to_string(r.setup.port), "--start-log", r.log},
                                    {"QT_QPA_PLATFORM=offscreen", "KALVORA_SETTINGS_DIR=" + r.setup.dir.file("settings")}));
    }
    for (Run& r : runs) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(r.log) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(std::filesystem::exists(r.log)) << (r.program.Drain(), r.program.output());
    }
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < 3; ++i)
        runs[i].program.Kill(kSignals[i]);
    for (int i = 0; i < 3; ++i) {
        Run& r = runs[i];
        const int status = r.program.Wait(30s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << kSignals[i] << ": status " << status << "\n" << r.program.output();
        EXPECT_TRUE(WaitForMails(r.store, 1, 1s)) << "signal " << kSignals[i] << "\n" << r.program.output();
        EXPECT_EQ(Joined(MailedFiles(r.store)), Joined({std::filesystem::path(r.log).filename().string()}))
            << "signal " << kSignals[i];
    }
}

}  // namespace
