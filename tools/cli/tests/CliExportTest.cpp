/*
 * Runs the built program's commands that write a file from a log and checks the bytes, the exit
 * status, the single error line and what is left in the folder. The fixture stores one log on disk
 * and keeps the same log loaded, so ExportText can produce in-process the text that the program's
 * output must equal byte for byte. The tests of refusals, limits and signals compare a folder
 * listing at the end, which shows forgotten temporary files, hidden ones too. A table of writers
 * takes the output rules beyond export to plot and report.
 */
#include "report/ExportText.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

#include "base/Codepage.h"

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::RunCommand;

namespace {

class CliExport : public ::testing::Test {
protected:
    void SetUp() override {
        LogInfoBlock info = rtest::MakeInfo(0);
        rtest::SetBritish(info, 900);
        // Writes the log and loads it back, so log and show.leq have the same content; without
        // that the byte comparisons would mean nothing. The last record is at 2340 s, which the
        // zoom cases rely on.
        rtest::StoreAndLoad(log, dir.file("show.leq"), rtest::MakeHeader(), info,
                            rtest::MakeRecords(10, 2340, 10, 1.5));
    }
    // Adds the program and the export command, so callers give only what follows them. Without an
    // output pointer just the status is of interest.
    int Run(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), {testsupport::BinDir() + "/kalvora-cli", "export"});
        return RunCommand(args, output);
    }
    // The reference for the program's output: the same log written by a direct call of ExportText
    // into a folder of its own. EXPECT is used because ASSERT returns without a value, which a
    // function returning a string can't do.
    std::string Exported(const ReportViewState& v, bool zoomOnly) {
        testsupport::TempDir tmp;
        testsupport::RecordingPrompt prompt;
        // Must come after prompt, which it refers to: locals are destroyed in reverse order, so
        // the prompt is still there when scoped goes.
        testsupport::ScopedPrompt scoped(prompt);
        EXPECT_TRUE(ExportText(log, v, tmp.file("x.txt"), zoomOnly, v.reportInterval, v.tabSeparated));
        return rtest::ReadBytes(tmp.file("x.txt"));
    }
    testsupport::TempDir dir;
    CLeqData log;
};

// Each option of the command line must have the same effect as the matching field of the view
// state. The line break in the comment has to survive both ways.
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

    // The second run writes over the first one's file with no options given, so it checks the
    // defaults, the --output= spelling and the replacement of an existing output together.
    ASSERT_EQ(0, Run({dir.file("show.leq"), "--output=" + out}, &output)) << output;
    EXPECT_EQ(Exported(ReportViewState{}, false), rtest::ReadBytes(out));
}

TEST_F(CliExport, ZoomFollowsTheGraphsSelectionRules) {
    struct Case {
        const char* zoom;
        // Expected bounds after adjustment. 2339:5000 ends at the log's 2340, and the start moves
        // back to 2320. 603:604 rounds to 600 on both sides, so the end goes up by one record to
        // 610. That zoom is only 10 s long, so the 20 s rule counts from the end of the log, not
        // of the zoom.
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
        // Guards the comparison above: if a zoom were ignored on both sides, the two texts would
        // agree and still be wrong.
        EXPECT_NE(Exported(ReportViewState{}, false), rtest::ReadBytes(out)) << c.zoom;
    }
}

TEST_F(CliExport, BadLogsAndPathsFailWithOneLineAndNoFile) {
    const std::string good = dir.file("show.leq");
    const std::string bytes = rtest::ReadBytes(good);
    // Writes a file and returns its path, so the table can create its inputs in place. The stream
    // is a temporary that closes at the end of its statement, so the bytes are on disk before the
    // command runs.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.file(name);
    };
    // A single changed byte at the very start, with the rest intact, must be enough to reject the
    // file.
    std::string foreign = bytes;
    foreign[0] = 'X';
    struct Case {
        // The cuts mark the stages of reading a log. The records begin at byte 2084: 40 bytes are
        // too short, 1000 end inside the part before the records, and exactly 2084 is a complete
        // log with no data.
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
        // The folder case is left out because that path exists before the run anyway.
        if (c.out != dir.path()) {
            EXPECT_FALSE(testsupport::PathExists(c.out)) << c.out;
        }
    }
    // Nothing but the logs themselves is left in the folder.
    std::string listing;
    RunCommand({"ls", "-A", dir.path()}, &listing);
    // Five logs and no more. -A lists names that begin with a dot as well, so a hidden temporary
    // file would show.
    EXPECT_EQ("empty.leq\nforeign.leq\nshort.leq\nshow.leq\ntruncated.leq\n", listing);
}

// Gives the input log as output under five names and expects a refusal each time, with the log's
// bytes unchanged.
TEST_F(CliExport, NeverWritesOverItsInputLog) {
    const std::string logFile = dir.file("show.leq");
    const std::string bytes = rtest::ReadBytes(logFile);
    ASSERT_EQ(0, ::symlink(logFile.c_str(), dir.file("link.leq").c_str()));
    // A hard link has a different name and no link to resolve, so comparing paths can't reveal it;
    // the files themselves must be compared.
    ASSERT_EQ(0, ::link(logFile.c_str(), dir.file("hard.leq").c_str()));
    // Every command that writes a file from a log.
    const std::vector<std::vector<std::string>> commands = {{"export"}, {"export", "--csv"}, {"plot"}, {"report"}};
    for (const std::vector<std::string>& command : commands) {
        for (const std::string& out : {logFile, dir.path() + "/./show.leq", dir.path() + "//show.leq",
                                       dir.file("link.leq"), dir.file("hard.leq")}) {
            std::vector<std::string> args = {testsupport::BinDir() + "/kalvora-cli"};
            args.insert(args.end(), command.begin(), command.end());
            args.insert(args.end(), {logFile, "-o", out});
            std::string output;
            // For plot the names end in .leq, which is no picture format and would otherwise be a
            // usage error with status 2. Expecting 1 and the message below means that the check
            // against the input comes first.
            EXPECT_EQ(1, RunCommand(args, &output)) << command.back() << " " << out;
            // front() is the command itself; back() would be --csv in the second row, which isn't
            // part of the prefix.
            EXPECT_EQ("kalvora-cli " + command.front() + ": the output is the input log\n", output) << out;
            EXPECT_EQ(bytes, rtest::ReadBytes(logFile)) << out;
        }
    }
    // The core refuses as well, for the desktop's Export Log.
    testsupport::RecordingPrompt prompt;
    testsupport::ScopedPrompt scoped(prompt);
    std::string error;
    // Calls ExportText directly, without the command line's own check in front of it. The hard
    // link is the hardest of the five names to recognise.
    EXPECT_FALSE(ExportText(log, ReportViewState{}, dir.file("hard.leq"), false, 0, false, &error));
    EXPECT_EQ(error, "the output is the input log");
    EXPECT_EQ(bytes, rtest::ReadBytes(logFile));
}

// Every command that writes a file from a log, with an output it may write.
struct Writer {
    // The command first, then its options: front() gives the name used in error lines, back()
    // tells export and export --csv apart in test messages.
    std::vector<std::string> command;
    // The extension matters, because plot chooses its format by it and refuses unknown ones.
    const char* output;
};
const Writer kWriters[] = {
    {{"export"}, "out.txt"}, {{"export", "--csv"}, "out.csv"}, {{"plot"}, "out.png"}, {{"report"}, "out.pdf"}};

// Builds the full argument list with the options before the log, so every writer can be started in
// the same way, directly or behind prlimit.
std::vector<std::string> WriterArgs(const Writer& w, const std::string& logFile, const std::string& out) {
    std::vector<std::string> args = {testsupport::CliPath()};
    args.insert(args.end(), w.command.begin(), w.command.end());
    args.insert(args.end(), {logFile, "-o", out});
    return args;
}

TEST_F(CliExport, OutputsThatAreNotRegularFilesAreRefusedAndReplacedOnesKeepTheirRights) {
    const std::string logFile = dir.file("show.leq");
    testsupport::TempDir out;
    // Opening a FIFO for writing blocks until somebody reads from it, so the commands have to look
    // at the type before they open the output.
    ASSERT_EQ(0, ::mkfifo(out.file("fifo").c_str(), 0644));
    // The target is relative and so resolved in the link's own folder.
    ASSERT_EQ(0, ::symlink("fifo", out.file("to-fifo").c_str()));
    ASSERT_EQ(0, ::mkdir(out.file("folder").c_str(), 0755));
    // The device is added only when running as root and mknod succeeds, so a size of 4 later means
    // that it exists. to-fifo is refused for what it points at, while a link to a regular file is
    // replaced further down.
    std::vector<std::string> refused = {"fifo", "to-fifo", "folder"};
    // A character device with the numbers of /dev/null, made here (never the real one).
    if (::geteuid() == 0 && ::mknod(out.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused.push_back("null");
    for (const Writer& w : kWriters) {
        for (const std::string& name : refused) {
            std::string output;
            EXPECT_EQ(1, RunCommand(WriterArgs(w, logFile, out.file(name)), &output)) << w.command.back() << name;
            EXPECT_EQ(0u, output.find("kalvora-cli " + w.command.front() + ": ")) << output;
            // The message names the path as it was given, so for to-fifo it shows the link and not
            // the FIFO behind it.
            EXPECT_TRUE(output.ends_with("cannot replace " + out.file(name) + ": not a regular file\n")) << output;
            EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
        }
        struct stat st {};
        // lstat looks at the entry itself. With stat, a link replaced by something else of the
        // target's type would go unnoticed.
        EXPECT_TRUE(::lstat(out.file("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_TRUE(::lstat(out.file("to-fifo").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        if (refused.size() == 4) {
            EXPECT_TRUE(::lstat(out.file("null").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
        }

        // A replaced output keeps its rights; a link is replaced, its target left alone.
        const std::string kept = out.file(w.output);
        std::ofstream(kept) << "old";
        // 0640 differs from the 0644 that a new file gets under a usual umask of 022, so rights
        // that were not carried over show up.
        ASSERT_EQ(0, ::chmod(kept.c_str(), 0640));
        std::ofstream(out.file("target")) << "target";
        // The link's name carries the output's extension: plot takes its format from it.
        const std::string link = out.file(std::string("link") + std::strrchr(w.output, '.'));
        ASSERT_EQ(0, ::symlink("target", link.c_str()));
        for (const std::string& path : {kept, link}) {
            std::string output;
            EXPECT_EQ(0, RunCommand(WriterArgs(w, logFile, path), &output)) << output;
            // lstat again: for link this proves that the link itself has become a regular file,
            // and was not written through.
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << path;
            EXPECT_NE("old", rtest::ReadBytes(path));
        }
        EXPECT_TRUE(::stat(kept.c_str(), &st) == 0 && (st.st_mode & 0777) == 0640) << std::oct << st.st_mode;
        // Writing through the link would have changed this file instead.
        EXPECT_EQ("target", rtest::ReadBytes(out.file("target")));
        ::unlink(kept.c_str());
        ::unlink(link.c_str());
    }
    // Each round removes its own output and link, so what remains is the fixed set of entries plus
    // target. Anything else would be a leftover of some command.
    std::string listing;
    RunCommand({"ls", "-A", out.path()}, &listing);
    EXPECT_EQ(refused.size() == 4 ? "fifo\nfolder\nnull\ntarget\nto-fifo\n" : "fifo\nfolder\ntarget\nto-fifo\n",
              listing);
}

TEST_F(CliExport, AFileSizeLimitIsOneLineAndLeavesNothing) {
    for (const Writer& w : kWriters) {
        testsupport::TempDir out;
        const std::string target = out.file(w.output);
        std::ofstream(target) << "old";
        // The limit is 200 bytes per written file. Exceeding it raises SIGXFSZ, which kills a
        // process by default; a status of 1 with "File too large" requires the program to survive
        // the signal and report the failed write.
        std::vector<std::string> args = {"prlimit", "--fsize=200", "--"};
        const std::vector<std::string> command = WriterArgs(w, dir.file("show.leq"), target);
        args.insert(args.end(), command.begin(), command.end());
        std::string output;
        EXPECT_EQ(1, RunCommand(args, &output)) << w.command.back() << output;
        EXPECT_EQ(0u, output.find("kalvora-cli " + w.command.front() + ": ")) << output;
        EXPECT_TRUE(output.ends_with("cannot write " + target + ": File too large\n")) << output;
        EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
        // The old content must outlast the failure, so the new output can't be written directly
        // into the target.
        EXPECT_EQ("old", rtest::ReadBytes(target));
        std::string listing;
        RunCommand({"ls", "-A", out.path()}, &listing);
        EXPECT_EQ(std::string(w.output) + "\n", listing);
    }
}

TEST_F(CliExport, AnEndingSignalWhileExportingLeavesNoTemporaryFile) {
    // A log much longer than the fixture's, so that the export is still busy when the signal
    // arrives.
    CLeqData big;
    rtest::StoreAndLoad(big, dir.file("big.leq"), rtest::MakeHeader(), rtest::MakeInfo(0),
                        rtest::MakeRecords(10, 10 * 120960, 10, 1.5));
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // A fresh folder for each signal, so the first file created in it comes from the export.
        testsupport::TempDir out;
        int status = -1;
        // The signal goes the moment the temporary file appears; an export that
        // ended first (a loaded machine) is tried again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // The watch has to be in place before the program starts, or a quick export could
            // create its file unseen.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, out.path().c_str(), IN_CREATE), 0);
            testsupport::ChildProcess child;
            ASSERT_TRUE(child.Start({testsupport::CliPath(), "export", dir.file("big.leq"), "-o", out.file("x.txt")}));
            pollfd p{watch, POLLIN, 0};
            // Nothing is sent when no file appears within 20 s; the wait below then still collects
            // the child.
            if (::poll(&p, 1, 20000) == 1)
                child.Kill(number);
            ::close(watch);
            status = child.Wait(std::chrono::seconds(20));
            // Status 0 means that the export won the race: its finished output is removed and the
            // next attempt begins with an empty folder. Any other result is the one to judge. If
            // all ten attempts end with 0, the comparison below fails.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                break;
            ::unlink(out.file("x.txt").c_str());
        }
        // The program must catch the signal, tidy up and exit by itself; killed by the signal, it
        // would have no chance to delete the temporary file.
        ASSERT_TRUE(WIFEXITED(status)) << number << " " << status;
        // The shell's convention: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
        EXPECT_EQ(128 + number, WEXITSTATUS(status));
        std::string listing;
        RunCommand({"ls", "-A", out.path()}, &listing);
        EXPECT_EQ("", listing) << number;
    }
}

TEST_F(CliExport, Utf8KeepsCrLfAndHasNoByteOrderMark) {
    const std::string out = dir.file("utf8.txt");
    std::string output;
    ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", out, "--encoding", "utf-8"}, &output)) << output;
    const std::string utf8 = rtest::ReadBytes(out);
    const std::string cp1252 = Exported(ReportViewState{}, false);
    EXPECT_EQ(utf8, Cp1252ToUtf8(cp1252));
    // Shows that the log has characters outside ASCII. Without them both encodings give equal
    // bytes and the conversion would go untested.
    EXPECT_NE(utf8, cp1252);
    EXPECT_NE(utf8.find("G\xC3\xB6teborg\r\n"), std::string::npos);
    EXPECT_NE(utf8.find("\xC2\xB0"), std::string::npos);  // the degree sign
    EXPECT_NE(utf8.substr(0, 3), "\xEF\xBB\xBF");
    // Every LF needs a CR directly before it; i > 0 keeps the look back inside the string when the
    // text begins with an LF.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n') {
            ASSERT_TRUE(i > 0 && utf8[i - 1] == '\r') << i;
        }
    }

    // Naming the default encoding must give the same bytes as leaving the option out.
    ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", out, "--encoding", "windows-1252"}, &output)) << output;
    EXPECT_EQ(cp1252, rtest::ReadBytes(out));
    EXPECT_EQ(2, Run({dir.file("show.leq"), "-o", out, "--encoding", "latin-9"}, &output));
    EXPECT_NE(output.find("--encoding must be windows-1252 or utf-8"), std::string::npos) << output;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve a huge range of addresses at start, so under the limit below the program
// would fail before it read anything.
#define KALVORA_NO_ADDRESS_LIMIT 1
#endif

TEST_F(CliExport, RunningOutOfMemoryLeavesNoTemporaryFile) {
#ifdef KALVORA_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "an address space limit does not go with a sanitizer";
#else
    // A file whose size claims ten million records (sparse: the records read as zeros).
    const std::string bytes = rtest::ReadBytes(dir.file("show.leq"));
    const std::string huge = dir.file("huge.leq");
    {
        std::ofstream f(huge, std::ios::binary);
        // Copies only the part before the records, so the header is valid and the size of the file
        // is what suggests the many records.
        f.write(bytes.data(), 2084);
    }
    // 39 bytes per record: 2084 + 39 * 10000000 = 390002084 bytes. truncate extends the file
    // without writing data, so it takes hardly any disk space.
    ASSERT_EQ(0, ::truncate(huge.c_str(), off_t(2084) + off_t(39) * 10000000));
    const std::string out = dir.file("out.txt");
    std::string output;
    // The limit of 1.2 GB leaves room for the program to start but not to hold the loaded records.
    // The longer timeout allows for reading a large file before memory runs out.
    const int rc = RunCommand({"prlimit", "--as=1200000000", "--", testsupport::BinDir() + "/kalvora-cli", "export",
                               huge, "-o", out},
                              &output, std::chrono::seconds(120));
    EXPECT_EQ(1, rc) << output;
    EXPECT_NE(output.find("kalvora-cli export: "), std::string::npos) << output;
    EXPECT_NE(output.find("not enough memory"), std::string::npos) << output;
    EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
    EXPECT_FALSE(testsupport::PathExists(out));
    std::string listing;
    RunCommand({"ls", "-A", dir.path()}, &listing);
    // Just the two logs: neither the output nor a temporary file may remain after the failed
    // allocation.
    EXPECT_EQ("huge.leq\nshow.leq\n", listing);
#endif
}

TEST_F(CliExport, UsageErrorsAndHelp) {
    const std::string leqFile = dir.file("show.leq");
    // The log is valid in every row that names one, so the arguments alone are at fault: no
    // output, no log, a zoom without a colon, one that ends before it starts, one without numbers,
    // a negative interval and an unknown option.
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
        EXPECT_FALSE(testsupport::PathExists(dir.file("x.txt")));
    }
    std::string help;
    // Asking for help succeeds without a log or an output, although both are required otherwise.
    EXPECT_EQ(0, Run({"--help"}, &help));
    EXPECT_NE(std::string::npos, help.find("--report-interval SECONDS"));
}

}  // namespace
