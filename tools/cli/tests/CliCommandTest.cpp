// kalvora-cli's device commands as a user meets them: option values, output
// paths, empty recordings and devices that send nonsense.
#include "device/tests/StockAgent.h"
#include "log/CLeqData.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

using testsupport::LineCount;
using testsupport::PathExists;

// Each row must end with 2 before a device or log is touched. The export rows name a log that was
// never written, so opening it before checking the numbers would give 1 and "cannot read".
TEST(CliOptions, NumbersOutOfRangeAndFoldersAreUsageErrors) {
    testsupport::ScopedSettingsDir settings;
    TempDir dir;
    const std::string leq = dir.file("x.leq");
    struct Case {
        std::vector<std::string> args;
        // Found anywhere in the output, so some rows stop before the limit is named. The rows keep
        // two refusals apart: 1e300 is a number but too large, inf is no number at all. 4294967295
        // is the largest unsigned 32-bit value, and 9.5 falls just short of the 10 s interval.
        const char* message;
    } cases[] = {
        {{"record", "--device", "127.0.0.1:9", "-o", leq, "--seconds", "99999999999999999999"},
         "--seconds: 99999999999999999999 is too large (at most 1000000000)"},
        {{"record", "--device", "127.0.0.1:9", "-o", leq, "--restart-period", "1e300"}, "--restart-period: 1e300 is too large"},
        {{"record", "--device", "127.0.0.1:9", "-o", leq, "--seconds", "inf"}, "--seconds needs a number, not 'inf'"},
        {{"record", "--device", "127.0.0.1:9", "-o", leq, "--seconds", "9.5"},
         "--seconds 9.5 is shorter than one log interval (10 s)"},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.path()}, "is a folder"},
        {{"record", "--device", "127.0.0.1:9", "-o", dir.path() + "/"}, "is a folder"},
        {{"poll", "--device", "127.0.0.1:9", "--seconds", "99999999999999999999"},
         "--seconds: 99999999999999999999 is too large"},
        {{"poll", "--device", "127.0.0.1:9", "--rate", "250x"}, "--rate needs a whole number, not '250x'"},
        {{"export", leq, "-o", dir.file("x.txt"), "--report-interval", "99999999999"},
         "--report-interval: 99999999999 is too large (at most 4294967295)"},
        {{"export", leq, "-o", dir.file("x.txt"), "--zoom", "0:1e40"}, "--zoom: 1e40 is too large"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), testsupport::CliPath());
        std::string out;
        EXPECT_EQ(RunCommand(argv, &out), 2) << c.message << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(LineCount(out), 1) << out;
    }
    // Nothing was recorded beside the folder.
    EXPECT_FALSE(PathExists(dir.path() + "(1).leq"));
    // Neither a refused record nor a refused export may leave the log behind, not even an empty
    // one.
    EXPECT_FALSE(PathExists(leq));
}

// Ends a recording before its first 10 s record is complete. The command must report a failure,
// yet keep the log it created, with a header and no records.
TEST(CliRecord, EndingWithoutARecordIsAFailureAndTheFileStays) {
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
    TempDir dir;
    const std::string file = dir.file("short.leq");
    testsupport::ChildProcess cli;
    ASSERT_TRUE(cli.Start({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(port), "-o", file}));
    // Waits until the log exists. A signal sent earlier could end the program before it made the
    // file, and the test would then check something else.
    ASSERT_TRUE(cli.WaitForLine("Log file: " + file, std::chrono::seconds(20))) << cli.output();
    cli.Kill(SIGTERM);
    const int status = cli.Wait(std::chrono::seconds(10));
    // Collects what was written up to the end; the message about missing data comes last and could
    // otherwise be absent from output().
    cli.Drain();
    // wait gives a raw status. Exited means that the program handled SIGTERM and returned by
    // itself; death by the signal would have no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status)) << cli.output();
    EXPECT_EQ(WEXITSTATUS(status), 1) << cli.output();
    EXPECT_NE(cli.output().find("kalvora-cli record: " + file + ": no data recorded\n"), std::string::npos)
        << cli.output();
    EXPECT_EQ(cli.output().find("Log complete"), std::string::npos) << cli.output();
    ASSERT_TRUE(PathExists(file));
    CLeqData log;
    bool noData = false;
    // Load refuses the file and sets noData, which tells an intact log without records from a
    // damaged one.
    EXPECT_FALSE(log.Load(file, noData));
    EXPECT_TRUE(noData);
}

TEST(CliDevice, LongDeviceTextsAreCutInErrorLines) {
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sim;
    int port = 0;
    const std::string firmware = "1.00-" + std::string(200, 'x');
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--firmware", firmware})) << sim.output();
    std::string out;
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "probe", "--device", "127.0.0.1:" + std::to_string(port)}, &out), 1) << out;
    // The version has 205 characters; 5 + 72 = 77 of them are kept and three dots follow, 80 in
    // all. The check for 73 x below makes sure that the full text doesn't appear elsewhere in the
    // output.
    const std::string cut = "1.00-" + std::string(72, 'x') + "...";
    EXPECT_NE(out.find("runs firmware " + cut + ", which is not supported"), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string(73, 'x')), std::string::npos) << out;
}

TEST(CliDevice, ImplausibleReadingsAreSkippedAndReportedOncePerRun) {
    if (!StockAgent::Available())
        GTEST_SKIP() << "snmpd or the snmp tools are not installed";
    testsupport::ScopedSettingsDir settings;
    StockAgent agent;
    ASSERT_TRUE(agent.Start("lowest"));
    std::string out;
    // With every reading skipped the run has nothing to show, so the expected status is 1 although
    // the device answered.
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "poll", "--device", agent.address() + ":" + std::to_string(agent.port()), "--seconds",
                          "2", "--rate", "250"},
                         &out),
              1)
        << out;
    const std::string line =
        "kalvora-cli poll: the device sent an implausible level (splFast -214748364.8 dB); such readings are skipped\n";
    const auto first = out.find(line);
    ASSERT_NE(first, std::string::npos) << out;
    // Starts one character after the first match, so only a second copy of the line can be found.
    // Several polls fit into two seconds at this rate, and each would repeat it without the
    // once-per-run rule.
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;  // once for the whole run
    EXPECT_NE(out.find("0 readings, "), std::string::npos) << out;
    EXPECT_NE(out.find(" implausible readings skipped"), std::string::npos) << out;
    // The two spaces after the number tell a row of readings from the message above, where one
    // space and dB follow.
    EXPECT_EQ(out.find("-214748364.8  "), std::string::npos) << out;  // never printed as a reading
}

}  // namespace
