// Packets lost at random on the loopback path, or every reply late: a reading
// lost is lost, and the log records keep their pace of one per log interval.

#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

struct PathCase {
    const char* name;
    int lossPercent;  // each way
    int delayMs;      // every reply
    std::size_t atLeast;  // records in the first two minutes of the log
};

TEST(LossyPath, RecordsKeepTheirPaceUnderLossAndLatency) {
    if (const std::string why = reliability::EnterOwnNetwork(); !why.empty())
        GTEST_SKIP() << why;

    // Six records a minute at the default 250 ms rate and 10 s interval.
    const PathCase cases[] = {
        {"30 % loss", 30, 0, 11},  // 5.5 a minute
        {"50 % loss", 50, 0, 10},  // 5 a minute
        {"replies 200 ms late", 0, 200, 12},
    };
    constexpr std::size_t kCases = sizeof cases / sizeof cases[0];
    RecorderRun runs[kCases];
    testsupport::ChildProcess proxies[kCases];
    std::ostringstream rules;
    rules << "table inet kalvora_loss {\n  chain input {\n    type filter hook input priority 0; policy accept;\n";
    for (std::size_t i = 0; i < kCases; ++i) {
        ASSERT_TRUE(runs[i].StartDevice({"--seed", "42"})) << cases[i].name;
        if (cases[i].lossPercent)
            rules << "    udp dport " << runs[i].port << " numgen random mod 100 < " << cases[i].lossPercent << " drop\n"
                  << "    udp sport " << runs[i].port << " numgen random mod 100 < " << cases[i].lossPercent << " drop\n";
        if (cases[i].delayMs) {
            ASSERT_TRUE(proxies[i].Start({"/usr/bin/python3", testsupport::SourceDir() + "/tests/support/udp_delay_proxy.py",
                                          "--agent-port", std::to_string(runs[i].port), "--delay",
                                          std::to_string(cases[i].delayMs)}));
            ASSERT_TRUE(proxies[i].WaitForLine("listening on ", 10s)) << proxies[i].output();
            const std::string& out = proxies[i].output();
            runs[i].port = std::stoi(out.substr(out.find("listening on ") + 13));  // the recorder reads through it
        }
    }
    rules << "  }\n}\n";
    const std::string rulesFile = runs[0].dir.file("loss.nft");
    std::ofstream(rulesFile) << rules.str();
    std::string nftOut;
    ASSERT_EQ(testsupport::RunCommand({"nft", "-f", rulesFile}, &nftOut), 0) << nftOut;

    // Side by side, so that the three take two minutes, not six.
    for (std::size_t i = 0; i < kCases; ++i)
        ASSERT_TRUE(runs[i].LaunchRecorder({"--seconds", "125"})) << cases[i].name;
    for (std::size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].name);
        RecorderRun& run = runs[i];
        int status = -1;
        for (int waited = 0; waited < 240 && status == -1; ++waited) {
            run.recorder.Drain();
            status = run.recorder.Wait(1s);
        }
        run.recorder.Drain();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.recorder.output();
        EXPECT_EQ(testsupport::Occurrences(run.recorder.output(), "Log file: "), 1u) << "the start failed:\n"
                                                                                   << run.recorder.output();
        std::size_t inTwoMinutes = 0;
        for (const auto& p : run.Printed())
            inTwoMinutes += p.elapsed <= 120 ? 1u : 0u;
        EXPECT_GE(inTwoMinutes, cases[i].atLeast) << run.recorder.output();
        CLeqData log;
        bool noData = false;
        ASSERT_TRUE(log.Load(run.LogFile(), noData)) << log.getError();
        EXPECT_EQ(reliability::CompareWithPrinted(log.records, run.Printed()), "");
    }
}

}  // namespace
