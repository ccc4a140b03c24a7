// The shipped fleet set-up (res/fleet/) as Prometheus reads it: the
// configuration checks, and the rules test drives every alert.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

std::string Fleet(const std::string& name) { return testsupport::SourceDir() + "/res/fleet/" + name; }

TEST(FleetConfig, PromtoolChecksTheConfigurationAndEveryAlertFiresInTheRulesTest) {
    if (!testsupport::HaveProgram("promtool"))
        GTEST_SKIP() << "promtool (prometheus) is not installed";
    // The configuration as installed: the rules and the token file beside it.
    testsupport::TempDir dir;
    for (const char* name : {"prometheus.yml", "kalvora-alerts.yml"})
        ASSERT_EQ(testsupport::RunCommand({"cp", Fleet(name), dir.file(name)}), 0);
    std::ofstream(dir.file("kalvora.token")) << "0123456789abcdef0123456789abcdef\n";
    ::chmod(dir.file("kalvora.token").c_str(), 0600);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand({"promtool", "check", "config", dir.file("prometheus.yml")}, &out), 0) << out;
    EXPECT_NE(out.find("SUCCESS: 1 rule files found"), std::string::npos) << out;

    EXPECT_EQ(testsupport::RunCommand({"promtool", "test", "rules", Fleet("kalvora-alerts.test.yml")}, &out), 0) << out;
    // Every alert of the rules is driven by the test file.
    std::ifstream rules(Fleet("kalvora-alerts.yml")), tests(Fleet("kalvora-alerts.test.yml"));
    const std::string r((std::istreambuf_iterator<char>(rules)), {}), t((std::istreambuf_iterator<char>(tests)), {});
    std::size_t alerts = 0;
    for (std::size_t at = r.find("- alert: "); at != std::string::npos; at = r.find("- alert: ", at + 1)) {
        const std::string name = r.substr(at + 9, r.find('\n', at) - at - 9);
        ++alerts;
        EXPECT_NE(t.find("alertname: " + name + "\n        exp_alerts:\n          - exp_labels"), std::string::npos) << name;
    }
    EXPECT_EQ(alerts, 5u);
}

}  // namespace
