/*
 * Runs the text export against real temporary folders and checks the bytes written, what is left
 * in the folder after a failure and which messages the user gets. The fixture stores a log in one
 * folder, loads it back and exports into another, so a listing of the second folder shows any
 * leftover. Expected text comes from a report writer that fills a string from the same log and
 * view. A recording prompt takes the place of message boxes, so the tests can tell the messages of
 * ExportText from the one ExportLog adds on top.
 */
#include "report/ExportText.h"
#include "base/Codepage.h"
#include "log/SameFile.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

namespace {

// Names in a folder without the two dot entries. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

class ExportTextTest : public ::testing::Test {
protected:
    // Builds a log under the given guideline and passes it through a stored file. Only the British
    // and Swedish cases get guideline parameters; another number is stored as it is, which lets a
    // test use one such as 7. The default end of 2340 s at 10 s steps makes 234 records. The 1.5
    // is the Leq correction MakeHeader puts in the header, so session Leq and header agree.
    void Load(std::uint32_t guideline, std::uint32_t lastElapsed = 2340) {
        LogInfoBlock info = rtest::MakeInfo(0);
        if (guideline == leq::kGuidelineBritish)
            rtest::SetBritish(info, 900);
        else if (guideline == leq::kGuidelineSwedish)
            rtest::SetSwedish(info, 0);
        else
            info.guideline = guideline;
        rtest::StoreAndLoad(log, logs.file("show.leq"), rtest::MakeHeader(), info,
                            rtest::MakeRecords(10, lastElapsed, 10, 1.5));
    }
    std::string Expected(IPrintLog& w, bool zoomOnly, unsigned interval, bool tabs) {
        std::string s;
        // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_TRUE(w.WriteTextReport(s, zoomOnly, interval, tabs));
        return s;
    }

    testsupport::TempDir logs, out;
    RecordingPrompt prompt;
    // Must stay below prompt: it takes a reference to it, and members are destroyed in reverse
    // order, so it goes first.
    ScopedPrompt scoped{prompt};
    CLeqData log;
    ReportViewState view;
};

TEST_F(ExportTextTest, WritesTheGuidelinesReportAndNothingElse) {
    // Guideline 7 has no writer of its own and must fall back to the generic report, like 0.
    struct Case {
        std::uint32_t guideline;
        const char* firstLineAfterStars;
    } cases[] = {{0, "SPL/Leq Log"}, {2, "SPL/Leq Log"}, {3, "SPL/Leq Logg"}, {7, "SPL/Leq Log"}};
    for (const Case& c : cases) {
        Load(c.guideline);
        CReportWriters writers(log, view);
        // The casts give the branches one common type; the three writers are different classes.
        IPrintLog& expectedWriter = c.guideline == 2   ? static_cast<IPrintLog&>(writers.british)
                                    : c.guideline == 3 ? static_cast<IPrintLog&>(writers.spinfo)
                                                       : static_cast<IPrintLog&>(writers.generic);
        // The same name in each round, so from the second case on the export replaces an existing
        // file.
        const std::string path = out.file("show.txt");
        ASSERT_TRUE(ExportText(log, view, path, false, 300, true)) << c.guideline;
        const std::string bytes = rtest::ReadBytes(path);
        EXPECT_EQ(Expected(expectedWriter, false, 300, true), bytes) << c.guideline;
        EXPECT_EQ(c.firstLineAfterStars, rtest::Lines(bytes).at(1));
        EXPECT_EQ(std::vector<std::string>{"show.txt"}, FolderEntries(out.path()));
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ExportTextTest, ReportFailureLeavesNoFileAndKeepsAnEarlierOne) {
    LogInfoBlock info = rtest::MakeInfo(0);
    rtest::SetSwedish(info, 2);
    auto records = rtest::MakeRecords(10, 600, 10, 1.5);
    // A zero session Leq in a seated (arrangement 2) Swedish log makes the report itself fail,
    // before any question of disk or folder.
    for (auto& r : records)
        r.sessionLeq = 0;
    rtest::StoreAndLoad(log, logs.file("bad.leq"), rtest::MakeHeader(), info, records);

    const std::string fresh = out.file("fresh.txt");
    EXPECT_FALSE(ExportText(log, view, fresh, false, 0, false));
    const std::string earlier = out.file("earlier.txt");
    { std::ofstream(earlier) << "kept"; }
    // ExportLog reports twice here: first the message of the failed export, then its own. With the
    // one from the ExportText call above that makes three, the first two alike.
    EXPECT_FALSE(ExportLog(log, view, earlier, false));
    EXPECT_EQ("kept", rtest::ReadBytes(earlier));
    EXPECT_EQ(std::vector<std::string>{"earlier.txt"}, FolderEntries(out.path()));

    ASSERT_EQ(3u, prompt.messages.size());
    EXPECT_EQ("Failed to export the log!\n\nTip: Try to save on another drive.", prompt.messages[0].text);
    EXPECT_EQ(MsgIcon::Error, prompt.messages[0].icon);
    EXPECT_EQ(prompt.messages[0].text, prompt.messages[1].text);
    EXPECT_EQ("Failed to export logfile! ", prompt.messages[2].text);
}

// When the file cannot even be created, ExportText shows nothing and hands the system's reason
// back through the error string; the single message comes from ExportLog.
TEST_F(ExportTextTest, UncreatableFileGivesOnlyTheCommandsMessage) {
    Load(0);
    std::string error;
    EXPECT_FALSE(ExportText(log, view, out.file("no/such/folder/x.txt"), false, 0, false, &error));
    EXPECT_NE(std::string::npos, error.find("No such file or directory")) << error;
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(ExportLog(log, view, out.file("no/such/folder/x.txt"), false));
    ASSERT_EQ(1u, prompt.messages.size());
    EXPECT_EQ("Failed to export logfile! ", prompt.messages[0].text);
    EXPECT_TRUE(FolderEntries(out.path()).empty());
}

// About 2.3 MB of text: the table goes to the file in pieces while it is built.
constexpr std::uint32_t kLongLog = 400000;

TEST_F(ExportTextTest, WriteFailureRemovesThePartialFile) {
    // A file size limit makes the write fail half-way, as a full disk would:
    // at the end of a short report, and in one of the pieces of a long one.
    struct Case {
        std::uint32_t lastElapsed;
        rlim_t limit;
    } cases[] = {{2340, 4096}, {kLongLog, 1536 * 1024}};
    for (const Case& c : cases) {
        // Before the limit is lowered, because Load writes a log file too and the limit holds for
        // the whole process.
        Load(0, c.lastElapsed);
        // The prompt lives as long as the test, and one message is expected per case.
        prompt.messages.clear();
        // No SIGXFSZ handling here: the export's atomic file makes the limit a write error.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit goes down. The hard one stays, so the process may raise the soft
        // limit again without privileges. For the long log 1536 * 1024 is 1572864 bytes, well
        // inside its 2.3 MB of text.
        small.rlim_cur = c.limit;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
        std::string error;
        const bool ok = ExportText(log, view, out.file("full.txt"), false, 0, false, &error);
        // Restored before the first check, so that a failing one cannot leave later tests with the
        // small limit.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(ok) << c.lastElapsed;
        EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
        EXPECT_TRUE(FolderEntries(out.path()).empty());
        ASSERT_EQ(1u, prompt.messages.size());
        EXPECT_EQ(kExportFailedText, prompt.messages[0].text);
    }
}

TEST_F(ExportTextTest, ALongReportWrittenPieceByPieceHasTheBytesOfTheWholeText) {
    for (std::uint32_t guideline : {0u, 2u, 3u}) {
        Load(guideline, kLongLog);
        CReportWriters writers(log, view);
        // Built once in memory as Windows-1252; for the UTF-8 round the same text is converted as
        // a whole, so a character damaged where two pieces meet would show up.
        const std::string whole = Expected(writers.TextWriter(), false, 0, false);
        // Guards the test's purpose: at 2097152 bytes or less the report might no longer be long
        // enough to go out in pieces.
        ASSERT_GT(whole.size(), std::size_t(2) << 20);
        for (ExportEncoding encoding : {ExportEncoding::Windows1252, ExportEncoding::Utf8}) {
            view.exportEncoding = encoding;
            const std::string path = out.file("long.txt");
            ASSERT_TRUE(ExportText(log, view, path, false, 0, false)) << guideline;
            const std::string bytes = rtest::ReadBytes(path);
            // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both texts of over
            // 2 MB on a mismatch.
            EXPECT_TRUE(bytes == (encoding == ExportEncoding::Utf8 ? Cp1252ToUtf8(whole) : whole))
                << "guideline " << guideline << ", " << bytes.size() << " bytes against " << whole.size();
        }
        // The next guideline's expected text is built from this view, so it goes back to the
        // default first.
        view.exportEncoding = ExportEncoding::Windows1252;
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ExportTextTest, ZoomQuestionOnlyWhenZoomed) {
    EXPECT_EQ(ZoomExportChoice::WholeLog, AskZoomExport(false));
    EXPECT_TRUE(prompt.messages.empty());
    // Used up in order by the three calls below: Yes exports the zoomed area, No the whole log,
    // Cancel nothing. The call above, without a zoom, must not take one.
    prompt.answers = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    EXPECT_EQ(ZoomExportChoice::ZoomedOnly, AskZoomExport(true));
    EXPECT_EQ(ZoomExportChoice::WholeLog, AskZoomExport(true));
    EXPECT_EQ(ZoomExportChoice::Cancel, AskZoomExport(true));
    ASSERT_EQ(3u, prompt.messages.size());
    EXPECT_EQ("Do you only want to export the zoomed area?\n\nSelect No if you want to export the whole log.",
              prompt.messages[0].text);
    EXPECT_EQ(MsgIcon::Question, prompt.messages[0].icon);
    EXPECT_EQ(MsgButtons::YesNoCancel, prompt.messages[0].buttons);
}

// Only the last extension of the file name is replaced. A dot in a folder name does not count, and
// a name without an extension stays as it is, with no .txt added.
TEST_F(ExportTextTest, ProposedNameReplacesTheExtension) {
    EXPECT_EQ("/logs/show.txt", ProposedExportPath("/logs/show.leq"));
    EXPECT_EQ("/logs/show.2026.txt", ProposedExportPath("/logs/show.2026.leq"));
    EXPECT_EQ("/logs.old/show", ProposedExportPath("/logs.old/show"));
    EXPECT_EQ("show", ProposedExportPath("show"));
}

}  // namespace

TEST_F(ExportTextTest, NeverWritesOverTheLogItself) {
    Load(0);
    const std::string logPath = logs.file("show.leq");
    const std::string before = rtest::ReadBytes(logPath);
    ASSERT_EQ(0, ::symlink(logPath.c_str(), out.file("soft.txt").c_str()));
    ASSERT_EQ(0, ::link(logPath.c_str(), out.file("hard.txt").c_str()));
    // Four ways to name one file: its own path, a spelling with "/./", a symbolic link and a hard
    // link. Comparing path strings would catch only the first, and resolving links would still
    // miss the hard link, which is an equal name for the same inode.
    for (const std::string& target : {logPath, logs.path() + "/./show.leq", out.file("soft.txt"), out.file("hard.txt")}) {
        std::string error;
        EXPECT_FALSE(ExportText(log, view, target, false, 0, false, &error)) << target;
        EXPECT_EQ(error, kOutputIsInputText) << target;
        EXPECT_FALSE(ExportLog(log, view, target, false)) << target;
        EXPECT_EQ(rtest::ReadBytes(logPath), before) << target;
    }
    // Both links must survive as well: an export that replaced one by renaming a new file onto it
    // would leave the log's bytes intact and still be wrong.
    EXPECT_EQ(std::vector<std::string>({"hard.txt", "soft.txt"}), FolderEntries(out.path())) << "no temporary left";
    EXPECT_EQ(std::vector<std::string>{"show.leq"}, FolderEntries(logs.path()));
    // The command says it once per refusal; ExportText itself stays quiet.
    ASSERT_EQ(prompt.messages.size(), 4u);
    // Refusing the log as target has its own wording, not the general "Failed to export logfile!".
    EXPECT_EQ(prompt.messages.front().text, kExportOntoLogText);
}
