// The desktop program told to quit from outside (a shutdown, Ctrl+C, a closed
// terminal) while its log runs mails the finished log to a real SMTP server, then ends.

#include "mail/tests/MailServer.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The desktop program told to quit from outside while its log runs mails the finished log, then ends.
TEST(QuitSignals, EachMailsTheFinishedLog) {
    if (!mailtest::HaveAiosmtpd())
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct Run {
        testsupport::TempDir dir;  // the log and a settings folder of its own
        testsupport::ChildProcess device;
        int port = 0;
        testsupport::TempDir store;
        mailtest::MailServer server;
        testsupport::ChildProcess program;
        std::string log;
    };
    Run runs[3];
    for (int i = 0; i < 3; ++i) {
        Run& r = runs[i];
        ASSERT_TRUE(r.server.Start(r.store.path(), {})) << r.server.output();
        ASSERT_TRUE(mailtest::StoreMailSettings(r.dir.file("settings"), r.server.port));
        ASSERT_TRUE(testsupport::StartDevSim(r.device, r.port, {"--scenario", "club"})) << r.device.output();
        r.log = r.dir.file("signal-" + std::to_string(kSignals[i]) + ".leq");
        ASSERT_TRUE(r.program.Start({testsupport::BinDir() + "/kalvora", "--device",
                                     "127.0.0.1:" + std::to_string(r.port), "--start-log", r.log},
                                    {"QT_QPA_PLATFORM=offscreen", "KALVORA_SETTINGS_DIR=" + r.dir.file("settings")}));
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
        EXPECT_TRUE(mailtest::WaitForMails(r.store, 1, 1s)) << "signal " << kSignals[i] << "\n" << r.program.output();
        EXPECT_EQ(mailtest::AttachmentNames(r.store), std::vector<std::string>{std::filesystem::path(r.log).filename().string()})
            << "signal " << kSignals[i];
    }
}

}  // namespace
