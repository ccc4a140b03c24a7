// The harness gives every recorder run its own settings folder through the
// child's environment; an inherited value of the same name must not win.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

TEST(RecorderHarness, ExtraEnvironmentReplacesTheInheritedValue) {
    ASSERT_NE(std::getenv("KALVORA_SETTINGS_DIR"), nullptr);  // set by the test main
    testsupport::ChildProcess env;
    ASSERT_TRUE(env.Start({"env"}, {"KALVORA_SETTINGS_DIR=/nonexistent/run-own"}));
    ASSERT_TRUE(WIFEXITED(env.Wait(std::chrono::seconds(10))));
    const std::string& out = env.output();
    const auto first = out.find("KALVORA_SETTINGS_DIR=");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.compare(first, 42, "KALVORA_SETTINGS_DIR=/nonexistent/run-own\n"), 0) << out;
    EXPECT_EQ(out.find("KALVORA_SETTINGS_DIR=", first + 1), std::string::npos) << "listed twice:\n" << out;
}

}  // namespace
