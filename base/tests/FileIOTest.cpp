#include "base/FileIO.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Listing(const std::string& folder) {
    std::string out;
    testsupport::RunCommand({"ls", "-A", folder}, &out);
    return out;
}

bool WriteWhole(const std::string& target, const std::string& bytes, std::string* error) {
    fileio::AtomicFile file;
    return file.Create(target, error) && file.Write(bytes, error) && file.Commit(error);
}

mode_t ModeOf(const std::string& path, bool follow = false) {
    struct stat st {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st.st_mode;
}

TEST(AtomicFile, RefusesToReplaceWhatIsNotARegularFile) {
    testsupport::TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0644));
    ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
    ASSERT_EQ(0, ::symlink("fifo", dir.file("to-fifo").c_str()));
    std::vector<std::string> refused = {"fifo", "folder", "to-fifo"};
    // A character device like /dev/null, made here (never the real one).
    if (::geteuid() == 0 && ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused.push_back("null");
    const std::string before = Listing(dir.path());
    for (const std::string& name : refused) {
        std::string error;
        EXPECT_FALSE(WriteWhole(dir.file(name), "data", &error)) << name;
        EXPECT_EQ("cannot replace " + dir.file(name) + ": not a regular file", error);
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.file("fifo"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("to-fifo"))));
    if (refused.size() == 4) {
        EXPECT_TRUE(S_ISCHR(ModeOf(dir.file("null"))));
    }
    EXPECT_EQ(before, Listing(dir.path()));
}

TEST(AtomicFile, ALinkIsReplacedAndItsTargetLeftAlone) {
    testsupport::TempDir dir;
    Put(dir.file("target"), "old");
    ASSERT_EQ(0, ::chmod(dir.file("target").c_str(), 0640));
    ASSERT_EQ(0, ::symlink("target", dir.file("link").c_str()));
    ASSERT_EQ(0, ::symlink("nowhere", dir.file("dangling").c_str()));
    std::string error;
    ASSERT_TRUE(WriteWhole(dir.file("link"), "new", &error)) << error;
    ASSERT_TRUE(WriteWhole(dir.file("dangling"), "new", &error)) << error;
    EXPECT_EQ("old", Read(dir.file("target")));
    for (const char* name : {"link", "dangling"}) {
        EXPECT_TRUE(S_ISREG(ModeOf(dir.file(name)))) << name;
        EXPECT_EQ("new", Read(dir.file(name)));
    }
    // The rights of the file the link showed.
    EXPECT_EQ(0640u, ModeOf(dir.file("link")) & 07777);
    EXPECT_EQ("dangling\nlink\ntarget\n", Listing(dir.path()));
}

TEST(AtomicFile, AReplacedFileKeepsItsRightsAndGroup) {
    testsupport::TempDir dir;
    for (mode_t mode : {0640, 0600, 0664, 0444}) {
        const std::string path = dir.file("out");
        Put(path, "old");
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        struct stat before {};
        ::stat(path.c_str(), &before);
        std::string error;
        ASSERT_TRUE(WriteWhole(path, "new", &error)) << error;
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(mode, after.st_mode & 07777) << std::oct << mode;
        EXPECT_EQ(before.st_uid, after.st_uid);
        EXPECT_EQ(before.st_gid, after.st_gid);
        EXPECT_NE(before.st_ino, after.st_ino);  // replaced, not written over
        EXPECT_EQ("new", Read(path));
        ::unlink(path.c_str());
    }
    // As root, another user's file keeps its owner and group.
    if (::geteuid() == 0) {
        const std::string path = dir.file("theirs");
        Put(path, "old");
        ASSERT_EQ(0, ::chown(path.c_str(), 4321, 4322));
        std::string error;
        ASSERT_TRUE(WriteWhole(path, "new", &error)) << error;
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(4321u, after.st_uid);
        EXPECT_EQ(4322u, after.st_gid);
    }
    // A setuid bit is not carried over to the new contents.
    Put(dir.file("s"), "old");
    ASSERT_EQ(0, ::chmod(dir.file("s").c_str(), 04755));
    std::string error;
    ASSERT_TRUE(WriteWhole(dir.file("s"), "new", &error)) << error;
    EXPECT_EQ(0755u, ModeOf(dir.file("s")) & 07777);
}

// Runs `body` in a child and returns its wait status.
template <typename Body>
int InChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(AtomicFile, AnEndingSignalRemovesTheTemporaryFile) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        testsupport::TempDir dir;
        const int status = InChild([&] {
            fileio::AtomicFile a, b;
            if (!a.Create(dir.file("a"), nullptr) || !a.Write("part", nullptr) || !b.Create(dir.file("b"), nullptr))
                ::_exit(90);
            ::raise(number);
            ::_exit(91);
        });
        ASSERT_TRUE(WIFEXITED(status)) << number;
        EXPECT_EQ(128 + number, WEXITSTATUS(status));
        EXPECT_EQ("", Listing(dir.path())) << number;
    }
}

TEST(AtomicFile, LeavesTheProgramsOwnHandlersAndRestoresTheDefault) {
    testsupport::TempDir dir;
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        fileio::AtomicFile file;
        ASSERT_TRUE(file.Create(dir.file("x"), nullptr));
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(before.sa_handler, during.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
    ::sigaction(SIGXFSZ, nullptr, &after);
    EXPECT_EQ(SIG_DFL, after.sa_handler);

    // A program that handles the signal itself keeps doing so.
    const int status = InChild([&] {
        struct sigaction own {};
        sigemptyset(&own.sa_mask);
        own.sa_handler = [](int) { ::_exit(42); };
        ::sigaction(SIGTERM, &own, nullptr);
        fileio::AtomicFile file;
        if (!file.Create(dir.file("y"), nullptr))
            ::_exit(90);
        ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status));
}

TEST(AtomicFile, AFileSizeLimitIsAWriteError) {
    testsupport::TempDir dir;
    const int status = InChild([&] {
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        fileio::AtomicFile file;
        std::string error;
        if (!file.Create(dir.file("big"), &error))
            ::_exit(90);
        if (file.Write(std::string(4096, 'x'), &error))
            ::_exit(91);
        if (error != "cannot write " + dir.file("big") + ": File too large")
            ::_exit(92);
        file.Discard();
        ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("", Listing(dir.path()));
}

}  // namespace
