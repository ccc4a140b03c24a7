// The installed tree (cmake --install into a prefix of its own, done by the
// install_tree fixture): the files are there, the desktop tools accept them,
// and the installed programs run from the prefix alone.

#include "log/tests/LeqTestFiles.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kPrefix = KALVORA_INSTALL_PREFIX;
const std::string kLogType = "application/x-kalvora-leq";

std::string Installed(const std::string& relative) { return kPrefix + "/" + relative; }

std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The README's "Installing" section, up to the next section of the same level.
std::string ReadmeInstalling() {
    const std::string readme = ReadText(testsupport::SourceDir() + "/README.md");
    const auto start = readme.find("\n## Installing\n");
    if (start == std::string::npos)
        return {};
    const auto end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The programs see only the prefix: no build folder on PATH, no display.
std::vector<std::string> Clean(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                               "PATH=" + Installed("bin") + ":/usr/bin:/bin"});
    return argv;
}

TEST(InstalledTree, HoldsEveryFileAndNothingOutsideThePrefix) {
    std::vector<std::string> want = {
        "bin/kalvora", "bin/kalvora-cli", "bin/kalvora-devsim",
        "share/applications/kalvora.desktop", "share/mime/packages/kalvora.xml",
        "share/icons/hicolor/scalable/apps/kalvora.svg",
        "share/man/man1/kalvora.1.gz", "share/man/man1/kalvora-cli.1.gz", "share/man/man1/kalvora-devsim.1.gz",
        "lib/systemd/system/kalvora-record@.service", "lib/sysusers.d/kalvora.conf",
        "share/doc/kalvora/examples/record.conf",
        "share/doc/kalvora/copyright",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        want.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/kalvora.png");
    for (const std::string& f : want)
        EXPECT_TRUE(fs::is_regular_file(Installed(f))) << f;
    for (const char* p : {"bin/kalvora", "bin/kalvora-cli", "bin/kalvora-devsim"})
        EXPECT_NE(fs::status(Installed(p)).permissions() & fs::perms::others_exec, fs::perms::none) << p;

    std::ifstream manifest(KALVORA_INSTALL_MANIFEST);
    ASSERT_TRUE(manifest) << "no install manifest";
    int lines = 0;
    for (std::string line; std::getline(manifest, line); ++lines)
        EXPECT_EQ(line.rfind(kPrefix + "/", 0), 0u) << line;
    EXPECT_GE(lines, static_cast<int>(want.size()));
}

TEST(InstalledTree, ProgramsRunFromThePrefixWithoutADisplay) {
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(Clean({"kalvora-cli", "--help"}), &out), 0) << out;
    EXPECT_NE(out.find("Usage: kalvora-cli COMMAND"), std::string::npos) << out;
    // kalvora answers --help and --version before it needs a display.
    EXPECT_EQ(testsupport::RunCommand(Clean({"kalvora", "--help"}), &out), 0) << out;
    EXPECT_NE(out.find("Usage: kalvora "), std::string::npos) << out;
    for (const std::string program : {"kalvora", "kalvora-cli", "kalvora-devsim"}) {
        EXPECT_EQ(testsupport::RunCommand(Clean({program, "--version"}), &out), 0) << out;
        EXPECT_EQ(out, program + " " KALVORA_VERSION "\n");
    }
}

TEST(InstalledTree, DesktopEntryIsValid) {
    std::string out;
    EXPECT_EQ(testsupport::RunCommand({"desktop-file-validate", Installed("share/applications/kalvora.desktop")}, &out), 0)
        << out;
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
}

// The content type the desktop reports for a file, with the prefix's MIME database.
std::string ContentType(const std::string& file, const std::string& dataHome) {
    std::string out;
    const std::vector<std::string> env = {"env", "XDG_DATA_HOME=" + dataHome,
                                          "XDG_DATA_DIRS=" + Installed("share") + ":/usr/share"};
    std::vector<std::string> argv = env;
    if (testsupport::HaveProgram("gio"))
        argv.insert(argv.end(), {"gio", "info", "-a", "standard::content-type", file});
    else
        argv.insert(argv.end(), {"mimetype", "-b", file});
    if (testsupport::RunCommand(argv, &out) != 0)
        return "(failed: " + out + ")";
    const auto key = out.find("standard::content-type: ");
    if (key != std::string::npos)
        out = out.substr(key + std::strlen("standard::content-type: "));
    return out.substr(0, out.find('\n'));
}

TEST(InstalledTree, LogsAreKnownByTheirNameAndByTheirContent) {
    if (!testsupport::HaveProgram("gio") && !testsupport::HaveProgram("mimetype"))
        GTEST_SKIP() << "neither gio (libglib2.0-bin) nor mimetype (libfile-mimeinfo-perl) is installed";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"update-mime-database", Installed("share/mime")}, &out), 0) << out;

    testsupport::TempDir dir;
    const std::string dataHome = dir.file("data-home");  // keeps the user's own database out
    fs::create_directory(dataHome);

    // A log recorded by the installed recorder from the installed simulator...
    testsupport::ChildProcess sim;
    const std::string port = std::to_string(testsupport::FreeUdpPort());
    ASSERT_TRUE(sim.Start({Installed("bin/kalvora-devsim"), "--port", port}));
    ASSERT_TRUE(sim.WaitForLine("listening on udp:", 10s)) << sim.output();
    const std::string recorded = dir.file("recorded.leq");
    testsupport::ChildProcess recorder;
    ASSERT_TRUE(recorder.Start(
        {Installed("bin/kalvora-cli"), "record", "--device", "127.0.0.1:" + port, "-o", recorded, "--quiet"}));
    ASSERT_TRUE(recorder.WaitForLine("Log file: ", 10s)) << recorder.output();
    recorder.Stop();  // SIGTERM completes the log, as the recorder unit stops it
    ASSERT_TRUE(fs::is_regular_file(recorded)) << recorder.output();
    std::vector<std::string> logs = {recorded};
    // ... and one of every older layout the program reads.
    LogHeader header;
    LogInfoBlock info;
    const std::vector<LogRecord> records = {leqtest::Rec(10, 80, 80), leqtest::Rec(20, 82, 81)};
    for (std::uint32_t magic : {leq::kMagicCurrent, leq::kMagic41, leq::kMagic40, leq::kMagic39, leq::kMagic38}) {
        char name[32];
        std::snprintf(name, sizeof name, "layout-%08x.leq", magic);
        leqtest::WriteFile(dir.file(name), leqtest::MakeImage(magic, header, info, records));
        logs.push_back(dir.file(name));
    }
    for (const std::string& log : logs) {
        EXPECT_EQ(ContentType(log, dataHome), kLogType) << log;
        const std::string bare = log.substr(0, log.size() - 4);  // without ".leq": the magic number decides
        fs::copy_file(log, bare);
        EXPECT_EQ(ContentType(bare, dataHome), kLogType) << bare;
    }
    std::ofstream(dir.file("notes")) << "not a log\n";
    EXPECT_NE(ContentType(dir.file("notes"), dataHome), kLogType);
}

TEST(InstalledTree, EveryManualPageRenders) {
    std::set<std::string> pages;
    for (const auto& e : fs::directory_iterator(Installed("share/man/man1")))
        pages.insert(e.path().string());
    ASSERT_EQ(pages.size(), 3u);
    for (const std::string& page : pages) {
        std::string out;
        EXPECT_EQ(testsupport::RunCommand({"env", "MANWIDTH=80", "man", "--warnings", "-l", page}, &out), 0) << out;
        EXPECT_NE(out.find("NAME"), std::string::npos) << page;
        EXPECT_EQ(out.find("warning"), std::string::npos) << page << "\n" << out;
    }
    // The command-line tool's page has a section for each of its commands.
    std::string help, page;
    ASSERT_EQ(testsupport::RunCommand({Installed("bin/kalvora-cli"), "--help"}, &help), 0);
    ASSERT_EQ(testsupport::RunCommand({"env", "MANWIDTH=80", "man", "-l", Installed("share/man/man1/kalvora-cli.1.gz")},
                                      &page),
              0);
    const std::regex command(R"(\n  ([a-z]+) )");
    int commands = 0;
    for (std::sregex_iterator i(help.begin(), help.end(), command), end; i != end; ++i, ++commands)
        EXPECT_NE(page.find("kalvora-cli " + (*i)[1].str() + " "), std::string::npos) << (*i)[1];
    EXPECT_GE(commands, 6);
}

TEST(InstalledTree, RecorderUnitVerifies) {
    const std::string unit = ReadText(Installed("lib/systemd/system/kalvora-record@.service"));
    EXPECT_NE(unit.find("ExecStart=" + Installed("bin/kalvora-cli") + " record "), std::string::npos) << unit;
    if (!testsupport::HaveProgram("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed; the unit was not verified";
    // verify needs an instance; the man page it names is not in the system's manual yet.
    testsupport::TempDir dir;
    const std::string instance = dir.file("kalvora-record@check.service");
    fs::copy_file(Installed("lib/systemd/system/kalvora-record@.service"), instance);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand({"systemd-analyze", "verify", "--man=no", instance}, &out), 0) << out;
    EXPECT_EQ(out.find("kalvora-record@check.service:"), std::string::npos) << out;

    // Confined: an exposure of at most 3.0 ("OK").
    ASSERT_EQ(testsupport::RunCommand({"systemd-analyze", "security", "--offline=yes", "--no-pager", instance}, &out),
              0)
        << out;
    std::smatch level;
    ASSERT_TRUE(std::regex_search(out, level, std::regex(R"(Overall exposure level for \S+: ([0-9.]+) (\w+))")))
        << out;
    EXPECT_LE(std::stod(level[1].str()), 3.0) << out;
    EXPECT_EQ(level[2].str(), "OK") << out;
}

TEST(InstalledTree, ThePackageMakesTheRecordersUser) {
    // The unit runs as that user, with its home as its one writable folder.
    const std::string unit = ReadText(Installed("lib/systemd/system/kalvora-record@.service"));
    for (const char* line : {"\nUser=kalvora\n", "\nStateDirectory=kalvora ", "\nProtectSystem=strict\n",
                             "\nEnvironment=KALVORA_SETTINGS_DIR=/var/lib/kalvora/settings\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    if (!testsupport::HaveProgram("systemd-sysusers"))
        GTEST_SKIP() << "systemd-sysusers is not installed; the user was not made";
    // The package's configure step, into a system of its own.
    testsupport::TempDir root;
    fs::create_directories(root.path() + "/etc");
    fs::create_directories(root.path() + "/usr/lib/sysusers.d");
    fs::copy_file(Installed("lib/sysusers.d/kalvora.conf"), root.path() + "/usr/lib/sysusers.d/kalvora.conf");
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"env", "DPKG_ROOT=" + root.path(), "sh",
                                       testsupport::SourceDir() + "/res/debian/postinst", "configure"},
                                      &out),
              0)
        << out;
    const std::string passwd = ReadText(root.path() + "/etc/passwd");
    EXPECT_TRUE(std::regex_search(passwd, std::regex(R"((^|\n)kalvora:x:[0-9]+:[0-9]+:[^:]*:/var/lib/kalvora:/usr/sbin/nologin\n)")))
        << passwd;
    EXPECT_NE(ReadText(root.path() + "/etc/group").find("kalvora:x:"), std::string::npos);
    // Only the user: nothing else of the system was touched.
    std::string listing;
    testsupport::RunCommand({"ls", "-A", root.path()}, &listing);
    EXPECT_EQ("etc\nusr\n", listing);
}

// The recorder as the unit runs it, by hand: a user of its own whose one
// writable folder is the state folder (settings inside it, logs named relative
// to it), and an output elsewhere refused at start with one line.
TEST(InstalledTree, TheRecorderRunsWithOnlyItsStateFolderWritable) {
    if (::geteuid() != 0 || !testsupport::HaveProgram("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run as a user of its own";
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
    testsupport::TempDir root;
    ASSERT_EQ(0, ::chmod(root.path().c_str(), 0755));
    const std::string state = root.path() + "/kalvora";
    constexpr int kUser = 61234;  // belongs to no one on the machine
    for (const std::string& folder : {state, state + "/settings"}) {
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_EQ(0, ::chown(folder.c_str(), kUser, kUser));
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0750));
    }
    const auto record = [&](const std::string& output, std::string& out) {
        return testsupport::RunCommand(
            {"env", "-i", "PATH=/usr/bin:/bin", "KALVORA_SETTINGS_DIR=" + state + "/settings", "setpriv",
             "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser), "--clear-groups",
             "--no-new-privs", "--inh-caps=-all", "--bounding-set=-all", "--", "sh", "-c",
             "cd \"$0\" && exec \"$@\"", state, Installed("bin/kalvora-cli"), "record", "--device",
             "127.0.0.1:" + std::to_string(port), "-o", output, "--seconds", "10", "--quiet"},
            &out, 60s);
    };
    std::string out;
    ASSERT_EQ(record("hall.leq", out), 0) << out;
    const std::string logFile = state + "/hall.leq";
    struct stat st {};
    ASSERT_EQ(::stat(logFile.c_str(), &st), 0) << out;
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kUser));
    EXPECT_GE(st.st_size, static_cast<off_t>(2084 + 39)) << "at least one record";

    EXPECT_EQ(record(root.path() + "/elsewhere.leq", out), 1) << out;
    EXPECT_EQ(out, "kalvora-cli record: " + root.path() + "/elsewhere.leq: cannot create the file: Permission denied\n");
    EXPECT_FALSE(fs::exists(root.path() + "/elsewhere.leq"));
}

TEST(InstalledTree, ReadmeInstallingSectionHoldsTrue) {
    const std::string section = ReadmeInstalling();
    ASSERT_FALSE(section.empty()) << "README.md has no \"## Installing\" section";
    // Every installed path it names is in the tree.
    const std::regex path(R"(`((?:bin|share|lib)/[^`* ]+)`)");
    int paths = 0;
    for (std::sregex_iterator i(section.begin(), section.end(), path), end; i != end; ++i, ++paths)
        EXPECT_TRUE(fs::exists(Installed((*i)[1].str()))) << (*i)[1];
    EXPECT_GE(paths, 5);
    // Every variable it names is one the unit reads, and the example sets (or the unit itself).
    const std::string unit = ReadText(Installed("lib/systemd/system/kalvora-record@.service"));
    const std::string example = ReadText(Installed("share/doc/kalvora/examples/record.conf"));
    const std::regex variable(R"(KALVORA_[A-Z_]+)");
    int variables = 0;
    for (std::sregex_iterator i(section.begin(), section.end(), variable), end; i != end; ++i, ++variables) {
        EXPECT_NE(unit.find((*i)[0].str()), std::string::npos) << (*i)[0];
        const bool setByUnit = unit.find("\nEnvironment=" + (*i)[0].str() + "=") != std::string::npos;
        EXPECT_TRUE(setByUnit || example.find((*i)[0].str() + "=") != std::string::npos) << (*i)[0];
    }
    EXPECT_GE(variables, 2);
    // It names the user and the folders the unit sets.
    for (const char* name : {"`kalvora`", "/var/lib/kalvora/settings", "ProtectSystem=strict"})
        EXPECT_NE(section.find(name), std::string::npos) << name;
}

}  // namespace
