// The installed desktop program with a window (offscreen): its demo finds the
// simulator beside it in the prefix.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(InstalledTree, DemoFindsTheSimulatorBesideTheProgram) {
    testsupport::TempDir dir;
    const std::string picture = dir.file("demo.png");
    std::string out;
    const int rc = testsupport::RunCommand({"env", "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin",
                                            KALVORA_INSTALL_PREFIX "/bin/kalvora", "--demo", "--timing", "--grab", picture,
                                            "--grab-after", "2"},
                                           &out, 30s);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("first reading shown"), std::string::npos) << out;  // the simulator answered
    EXPECT_TRUE(fs::is_regular_file(picture)) << out;
}

}  // namespace
