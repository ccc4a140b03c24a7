// The shipped fleet set-up (res/fleet/) as Prometheus reads it: the
// configuration checks, the rules test drives every alert, and a real
// Prometheus with the shipped rules watches three recorders.

#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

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

namespace {

using namespace std::chrono_literals;

std::string Get(const std::string& url) {
    std::string out;
    testsupport::RunCommand({"curl", "-s", "--max-time", "5", url}, &out, 10s);
    return out;
}

// Three recorders against three simulators, scraped by a real Prometheus with
// the shipped rules: the three loggers are up, and a stopped simulator fires
// the device-silent alert for its logger only.
TEST(FleetConfig, PrometheusSeesThreeLoggersAndTellsADeviceSilent) {
    if (!testsupport::HaveProgram("prometheus") || !testsupport::HaveProgram("curl"))
        GTEST_SKIP() << "prometheus or curl is not installed";
    testsupport::TempDir dir;
    testsupport::ScopedSettingsDir settings;
    testsupport::ChildProcess sims[3], recorders[3];
    std::string targets;
    for (int i = 0; i < 3; ++i) {
        int simPort = 0;
        ASSERT_TRUE(testsupport::StartDevSim(sims[i], simPort, {"--scenario", "club"})) << sims[i].output();
        const std::string name = "stage" + std::to_string(i + 1);
        ASSERT_TRUE(recorders[i].Start({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(simPort),
                                        "-o", dir.file(name + ".leq"), "--serve", "127.0.0.1:0", "--logger-name", name}));
        ASSERT_TRUE(recorders[i].WaitForLine("Log file:", 20s)) << recorders[i].output();
        const std::string& out = recorders[i].output();
        const std::size_t at = out.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << out;
        targets += std::string(targets.empty() ? "" : ", ") + "\"127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 17))) + "\"";
    }
    ASSERT_EQ(testsupport::RunCommand({"cp", Fleet("kalvora-alerts.yml"), dir.file("kalvora-alerts.yml")}), 0);
    // The shipped job on loopback (no token there) and a quicker pace.
    std::ofstream(dir.file("prometheus.yml")) << "global: {scrape_interval: 1s, evaluation_interval: 1s}\n"
                                                 "rule_files: [kalvora-alerts.yml]\n"
                                                 "scrape_configs:\n  - job_name: kalvora\n    static_configs:\n"
                                                 "      - targets: [" << targets << "]\n";
    const int port = testsupport::FreeTcpPort();
    const std::string api = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/";
    testsupport::ChildProcess prometheus;
    ASSERT_TRUE(prometheus.Start({"prometheus", "--config.file=" + dir.file("prometheus.yml"),
                                  "--storage.tsdb.path=" + dir.file("tsdb"),
                                  "--web.listen-address=127.0.0.1:" + std::to_string(port)}));
    const auto waitFor = [&](const std::string& url, const std::vector<std::string>& needles, auto timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::string body;
        while (std::chrono::steady_clock::now() < until) {
            prometheus.Drain();
            body = Get(url);
            bool all = true;
            for (const std::string& n : needles)
                all = all && body.find(n) != std::string::npos;
            if (all)
                return body;
            std::this_thread::sleep_for(500ms);
        }
        return "not seen: " + body;
    };
    const std::string up = waitFor(api + "query?query=kalvora_device_up",
                                   {"\"logger\":\"stage1\"", "\"logger\":\"stage2\"", "\"logger\":\"stage3\""}, 30s);
    EXPECT_EQ(up.rfind("not seen", 0), std::string::npos) << up;

    sims[1].Stop();
    const std::string alerts = waitFor(api + "alerts", {"\"alertname\":\"KalvoraDeviceSilent\"", "\"state\":\"firing\""}, 60s);
    ASSERT_EQ(alerts.rfind("not seen", 0), std::string::npos) << alerts;
    EXPECT_NE(alerts.find("\"logger\":\"stage2\""), std::string::npos) << alerts;
    EXPECT_EQ(alerts.find("\"logger\":\"stage1\""), std::string::npos) << alerts;
    EXPECT_EQ(alerts.find("\"logger\":\"stage3\""), std::string::npos) << alerts;
}

}  // namespace
