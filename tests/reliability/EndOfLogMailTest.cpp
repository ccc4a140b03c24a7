// The end-of-log e-mail on every way a recorder run ends, against a real SMTP
// server: the end of --seconds, each restart period and SIGTERM.

#include "mail/tests/MailServer.h"
#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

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
        ASSERT_TRUE(mailtest::StoreMailSettings(r.recorder.dir.file("settings"), r.server.port));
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
        EXPECT_EQ(mailtest::AttachmentNames(r.store), r.mailed) << r.recorder.recorder.output();
    }
}

}  // namespace
