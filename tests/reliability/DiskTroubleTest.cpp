// Logging when the disk refuses the data: no crash, the records stay in
// memory, the user is told, and stopping finishes what the disk allows.

#include "log/CLogFrameCore.h"
#include "tests/reliability/Recorder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using reliability::RecorderRun;

// The prompt's text as the command-line tool prints it: one line.
std::string AsPrinted(std::string text) {
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return "kalvora-cli: error: " + text;
}

// A small tmpfs of the test's own, unmounted (only this mount point) when it goes away.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::string& at, const char* size) : m_at(at) {
        std::filesystem::create_directories(at);
        m_mounted = ::mount("kalvora-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~ScopedTmpfs() {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    int error() const { return m_error; }

private:
    std::string m_at;
    bool m_mounted = false;
    int m_error = 0;
};

// Fills the file system at `dir` to the last byte.
void FillUp(const std::string& dir) {
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    for (std::size_t n = 512; n > 0; n /= 2)  // the tail of the last page
        while (::write(fd, block.data(), n) > 0) {
        }
    ::close(fd);
}

TEST(DiskTrouble, LogOnAFullFileSystemDoesNotStartAndSaysWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs of its own";
    RecorderRun run;
    ScopedTmpfs disk(run.dir.file("disk"), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(disk.error());
    FillUp(run.dir.file("disk"));
    ASSERT_TRUE(run.StartDevice());

    const std::string target = run.dir.file("disk/full.leq");
    ASSERT_FALSE(run.StartRecorder({}, {}, target));
    const int status = run.recorder.Wait(20s);
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder did not end by itself:\n" << run.recorder.output();
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(run.recorder.output().find("No space left on device"), std::string::npos) << run.recorder.output();
    EXPECT_FALSE(std::filesystem::exists(target)) << "a partial log was left behind";
}

TEST(DiskTrouble, RecordsStayInMemoryWhenTheDiskRefusesThem) {
    if (!testsupport::HaveProgram("prlimit"))
        GTEST_SKIP() << "needs prlimit to cap the log's file size";
    // The cap makes writes past it fail as on a full disk (EFBIG) instead of
    // ending the process; the recorder inherits the ignored signal, and this
    // process has its own back afterwards.
    struct Restore {
        void (*before)(int);
        ~Restore() { std::signal(SIGXFSZ, before); }
    } restore{std::signal(SIGXFSZ, SIG_IGN)};
    const std::size_t oneRecord = LogHeader::kSize + LogInfoBlock::kSize + LogRecord::kSize;

    RecorderRun run;
    ASSERT_TRUE(run.StartDevice());
    ASSERT_TRUE(run.StartRecorder({}, {"prlimit", "--fsize=" + std::to_string(oneRecord), "--"}))
        << run.recorder.output();
    const std::string file = run.LogFile();
    ASSERT_TRUE(run.WaitForRecord(3, 45s)) << run.recorder.output();
    const int status = run.recorder.Stop(10s);
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder did not end cleanly:\n" << run.recorder.output();

    const std::string& out = run.recorder.output();
    // Told once per run of failures, not once per record.
    EXPECT_EQ(testsupport::Occurrences(out, AsPrinted(CLogFrameCore::kWriteFailedText)), 1u) << out;
    EXPECT_EQ(testsupport::Occurrences(out, AsPrinted(CLogFrameCore::kFinishFailedText)), 1u) << out;
    const auto printed = run.Printed();
    // The records stayed in memory, and the loss is a failure, not a success.
    EXPECT_NE(out.find("Log incomplete: " + run.LogFile() + ", 1 of " + std::to_string(printed.size()) +
                       " records on disk"),
              std::string::npos)
        << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;

    // What the disk took is intact: the first record, whole.
    EXPECT_EQ(std::filesystem::file_size(file), oneRecord);
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(file, noData)) << log.getError();
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.header.recordCount, 1u);  // the header counts what the file holds
    EXPECT_EQ(log.records[0].elapsed, printed.at(0).elapsed);
}

}  // namespace
