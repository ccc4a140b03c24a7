#include "report/ExportText.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::RunCommand;

namespace {

class CliExport : public ::testing::Test {
protected:
    void SetUp() override {
        LogInfoBlock info = rtest::MakeInfo(0);
        rtest::SetBritish(info, 900);
        rtest::StoreAndLoad(log, dir.file("show.leq"), rtest::MakeHeader(), info,
                            rtest::MakeRecords(10, 2340, 10, 1.5));
    }
    int Run(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), {testsupport::BinDir() + "/kalvora-cli", "export"});
        return RunCommand(args, output);
    }
    std::string Exported(const ReportViewState& v, bool zoomOnly) {
        testsupport::TempDir tmp;
        testsupport::RecordingPrompt prompt;
        testsupport::ScopedPrompt scoped(prompt);
        EXPECT_TRUE(ExportText(log, v, tmp.file("x.txt"), zoomOnly, v.reportInterval, v.tabSeparated));
        return rtest::ReadBytes(tmp.file("x.txt"));
    }
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    testsupport::TempDir dir;
    CLeqData log;
};

TEST_F(CliExport, WritesTheBytesOfExportLog) {
    const std::string out = dir.file("show.txt");
    std::string output;
    ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", out, "--tabs", "--report-interval", "300", "--comment",
                      "Front of house\nRow 12", "--fahrenheit"},
                     &output))
        << output;
    ReportViewState v;
    v.tabSeparated = true;
    v.reportInterval = 300;
    v.comment = "Front of house\nRow 12";
    v.fahrenheit = true;
    EXPECT_EQ(Exported(v, false), rtest::ReadBytes(out));

    ASSERT_EQ(0, Run({dir.file("show.leq"), "--output=" + out}, &output)) << output;
    EXPECT_EQ(Exported(ReportViewState{}, false), rtest::ReadBytes(out));
}

TEST_F(CliExport, ZoomFollowsTheGraphsSelectionRules) {
    struct Case {
        const char* zoom;
        std::uint32_t start, end;
    } cases[] = {
        {"33:677.9", 30, 675},     // both bounds rounded down to 5 s
        {"2339:5000", 2320, 2340},  // the start at least 20 s before the end, the end inside the log
        {"603:604", 600, 610},      // the end at least one record interval after the start
    };
    for (const Case& c : cases) {
        const std::string out = dir.file("zoom.txt");
        std::string output;
        ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", out, "--zoom", c.zoom}, &output)) << output;
        ReportViewState v;
        v.zoomActive = true;
        v.zoomStart = c.start;
        v.zoomEnd = c.end;
        EXPECT_EQ(Exported(v, true), rtest::ReadBytes(out)) << c.zoom;
        EXPECT_NE(Exported(ReportViewState{}, false), rtest::ReadBytes(out)) << c.zoom;
    }
}

TEST_F(CliExport, BadLogsAndPathsFailWithOneLineAndNoFile) {
    const std::string good = dir.file("show.leq");
    const std::string bytes = rtest::ReadBytes(good);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    };
    std::string foreign = bytes;
    foreign[0] = 'X';
    struct Case {
        std::string log, out, needle;
    } cases[] = {
        {dir.file("missing.leq"), dir.file("a.txt"), "No such file"},
        {write("foreign.leq", foreign), dir.file("b.txt"), "not a log file"},
        {write("short.leq", bytes.substr(0, 40)), dir.file("c.txt"), "too short"},
        {write("truncated.leq", bytes.substr(0, 1000)), dir.file("d.txt"), "truncated"},
        {write("empty.leq", bytes.substr(0, 2084)), dir.file("e.txt"), "no data"},
        {good, dir.file("no/folder/f.txt"), "No such file"},
        {good, dir.path(), "cannot replace"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(1, Run({c.log, "-o", c.out}, &output)) << c.log;
        EXPECT_NE(std::string::npos, output.find(c.needle)) << output;
        EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
        if (c.out != dir.path()) {
            EXPECT_FALSE(Exists(c.out)) << c.out;
        }
    }
    // Nothing but the logs themselves is left in the folder.
    std::string listing;
    RunCommand({"ls", "-A", dir.path()}, &listing);
    EXPECT_EQ("empty.leq\nforeign.leq\nshort.leq\nshow.leq\ntruncated.leq\n", listing);
}

TEST_F(CliExport, UsageErrorsAndHelp) {
    const std::string leqFile = dir.file("show.leq");
    const std::vector<std::vector<std::string>> bad = {
        {leqFile},
        {"-o", dir.file("x.txt")},
        {leqFile, "-o", dir.file("x.txt"), "--zoom", "60"},
        {leqFile, "-o", dir.file("x.txt"), "--zoom", "60:30"},
        {leqFile, "-o", dir.file("x.txt"), "--zoom", "a:b"},
        {leqFile, "-o", dir.file("x.txt"), "--report-interval", "-5"},
        {leqFile, "-o", dir.file("x.txt"), "--bogus"},
    };
    for (const auto& args : bad) {
        std::string output;
        EXPECT_EQ(2, Run(args, &output)) << args.back();
        EXPECT_FALSE(Exists(dir.file("x.txt")));
    }
    std::string help;
    EXPECT_EQ(0, Run({"--help"}, &help));
    EXPECT_NE(std::string::npos, help.find("--report-interval SECONDS"));
}

}  // namespace
