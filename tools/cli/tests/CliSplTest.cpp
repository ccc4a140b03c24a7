// kalvora-cli spl, run as the built program against the simulator.
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Width and height from a PNG's header; false when the file is no PNG.
bool PngSize(const std::string& path, unsigned& w, unsigned& h) {
    // A file that cannot be opened reads as an empty string and fails the length check below, so a
    // missing picture also returns false, with w and h left untouched.
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return false;
    // PNG stores numbers big-endian. The 8-byte signature, the chunk length and the chunk type (4
    // bytes each) put the width at offset 16 and the height at 20, hence the minimum of 24 bytes.
    // The bytes 00 00 03 20 give 3 * 256 + 32 = 800. Without the uint8_t cast a byte from 0x80 up
    // could be sign-extended and spoil the higher bits.
    const auto u32 = [&b](std::size_t o) {
        return (unsigned(std::uint8_t(b[o])) << 24) | (unsigned(std::uint8_t(b[o + 1])) << 16) |
               (unsigned(std::uint8_t(b[o + 2])) << 8) | unsigned(std::uint8_t(b[o + 3]));
    };
    w = u32(16);
    h = u32(20);
    return true;
}

}  // namespace

TEST(CliSpl, WritesThePictureAndTellsStaleFromLive) {
    testsupport::ChildProcess sim;
    int port = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim, port, {"--scenario", "club", "--seed", "3"}));
    TempDir dir;
    const std::string device = "127.0.0.1:" + std::to_string(port);
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "spl", "--device", device, "-o", dir.file("live.png"), "--seconds", "2", "--size",
                          "800x450", "--scheme", "darkblue"},
                         &out),
              0)
        << out;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(PngSize(dir.file("live.png"), w, h));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 450u);
    // The simulator keeps sending here, so the stale notice must be absent; the second half of the
    // test expects it.
    EXPECT_EQ(out.find("NO DATA"), std::string::npos) << out;

    // The device falls silent after a second: the picture shows the stale state.
    testsupport::ChildProcess quiet;
    int quietPort = 0;
    ASSERT_TRUE(testsupport::StartDevSim(quiet, quietPort, {"--outage", "1:60"}));
    // Five seconds outlast the one second of readings, so the run ends inside the outage. Having
    // had a reading at all still makes it a success, with exit code 0.
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "spl", "--device", "127.0.0.1:" + std::to_string(quietPort), "-o",
                          dir.file("stale.png"), "--seconds", "5"},
                         &out, std::chrono::seconds(60)),
              0)
        << out;
    EXPECT_NE(out.find("NO DATA"), std::string::npos) << out;
    ASSERT_TRUE(PngSize(dir.file("stale.png"), w, h));
    // No --size was given, so this checks the default width.
    EXPECT_EQ(w, 1280u);
}

// With no reading at all the exit code is 1, yet the picture is written; wrong arguments give 2.
TEST(CliSpl, NoReadingStillWritesThePictureAndUsageErrors) {
    TempDir dir;
    const int port = testsupport::FreeUdpPort();
    std::string out;
    const std::string device = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "spl", "--device", device, "-o", dir.file("none.png"), "--seconds", "1"}, &out,
                         std::chrono::seconds(60)),
              1)
        << out;
    EXPECT_NE(out.find("no reading from " + device), std::string::npos) << out;
    unsigned w = 0, h = 0;
    EXPECT_TRUE(PngSize(dir.file("none.png"), w, h));
    // In turn: no device, no output file, a size without a height, an unknown scheme, a duration
    // of zero and an unknown option. The device never answers, so the code 2 also tells a refused
    // argument from a missing reading, which gives 1.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"spl", "-o", dir.file("x.png")},
             {"spl", "--device", device},
             {"spl", "--device", device, "-o", dir.file("x.png"), "--size", "800"},
             {"spl", "--device", device, "-o", dir.file("x.png"), "--scheme", "red"},
             {"spl", "--device", device, "-o", dir.file("x.png"), "--seconds", "0"},
             {"spl", "--bogus"}}) {
        std::vector<std::string> argv{testsupport::CliPath()};
        argv.insert(argv.end(), bad.begin(), bad.end());
        EXPECT_EQ(RunCommand(argv, &out), 2) << bad.back() << "\n" << out;
    }
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "spl", "--help"}, &out), 0);
    EXPECT_NE(out.find("--scheme"), std::string::npos);
}
