// The device stops answering in the middle of a log, or loses packets on the
// way: the recorder keeps the log open and records keep arriving.

#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

// Stops the recorder, then checks the finished file against what it printed.
void StopAndCheckComplete(RecorderRun& run) {
    const std::string file = run.LogFile();
    const int status = run.recorder.Stop(10s);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.recorder.output();
    EXPECT_EQ(testsupport::Occurrences(run.recorder.output(), "Log file: "), 1u) << "the log was not kept open:\n"
                                                               << run.recorder.output();
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(file, noData)) << log.getError();
    const auto printed = run.Printed();
    EXPECT_EQ(log.records.size(), printed.size());
    EXPECT_EQ(reliability::CompareWithPrinted(log.records, printed), "");
    std::string info;
    EXPECT_EQ(testsupport::RunCommand({testsupport::BinDir() + "/kalvora-cli", "info", file}, &info), 0);
    EXPECT_EQ(info.find("interrupted"), std::string::npos) << info;
}

TEST(DeviceOutage, RecorderKeepsTheLogAndAppendsAfterTheOutage) {
    RecorderRun run;
    ASSERT_TRUE(run.StartDevice());
    ASSERT_TRUE(run.StartRecorder()) << run.recorder.output();
    ASSERT_TRUE(run.WaitForRecord(1, 30s)) << run.recorder.output();

    run.device.Kill(SIGUSR1);  // stops answering
    std::this_thread::sleep_for(15s);
    ASSERT_EQ(run.recorder.Wait(0ms), -1) << "the recorder ended during the outage:\n" << run.recorder.output();
    const std::size_t before = run.Printed().size();
    run.device.Kill(SIGUSR1);  // answers again

    // The first record after the outage may be the one that was open when the
    // device went quiet (it closes with the first reading back); the one after
    // it lies wholly past the outage.
    ASSERT_TRUE(run.WaitForRecord(before + 2, 40s)) << "no record after the outage:\n" << run.recorder.output();
    const auto printed = run.Printed();
    // The silent time counts as elapsed time of the log; its records are missing.
    EXPECT_GE(printed.back().elapsed, printed.front().elapsed + 15);
    StopAndCheckComplete(run);
}

TEST(DeviceOutage, RecordsKeepArrivingOnALossyPath) {
    if (const std::string why = reliability::EnterOwnNetwork(); !why.empty())
        GTEST_SKIP() << why;

    RecorderRun run;
    ASSERT_TRUE(run.StartDevice());
    // 5 % of the requests and 5 % of the answers are lost.
    const std::string rules = run.dir.file("loss.nft");
    std::ofstream(rules) << "table inet kalvora_loss {\n"
                            "  chain input {\n"
                            "    type filter hook input priority 0; policy accept;\n"
                            "    udp dport " << run.port << " numgen random mod 100 < 5 counter drop\n"
                            "    udp sport " << run.port << " numgen random mod 100 < 5 counter drop\n"
                            "  }\n"
                            "}\n";
    std::string nftOut;
    ASSERT_EQ(testsupport::RunCommand({"nft", "-f", rules}, &nftOut), 0) << nftOut;

    ASSERT_TRUE(run.StartRecorder()) << run.recorder.output();
    ASSERT_TRUE(run.WaitForRecord(2, 75s)) << "records stopped on the lossy path:\n" << run.recorder.output();
    std::string counters;
    testsupport::RunCommand({"nft", "list", "table", "inet", "kalvora_loss"}, &counters);
    EXPECT_EQ(counters.find("packets 0 "), std::string::npos) << "nothing was dropped:\n" << counters;
    StopAndCheckComplete(run);
}

}  // namespace
