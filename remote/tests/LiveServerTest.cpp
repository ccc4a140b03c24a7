// Hostile and ordinary requests against kalvora-cli record --serve reading the
// simulator: each gets its status, the server stays up, and the log written
// meanwhile has no gap.

#include "log/CLeqData.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;


// Sends `request` as it stands and reads until the server closes or 3 s pass.
std::string Exchange(int port, const std::string& request) {
    const int fd = testsupport::ConnectToLoopback(port);
    if (fd < 0)
        return "no connection";
    (void)!::write(fd, request.data(), request.size());
    std::string out;
    char buf[4096];
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.find("\r\n\r\n") != std::string::npos && out.find("Connection: close") == std::string::npos &&
            request.find("Connection: close") == std::string::npos)
            break;
    }
    ::close(fd);
    return out;
}

std::string Status(const std::string& response) { return response.substr(0, 12); }

class LiveServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_levelFile = m_dir.file("level");
        SetLevel(94.0);
        ASSERT_TRUE(testsupport::StartDevSim(m_sim, m_simPort, {"--scenario", "calibrator", "--level-file", m_levelFile}))
            << m_sim.output();
        {
            std::ofstream token(m_dir.file("token"));
            token << m_token << "\n";
        }
        ::chmod(m_dir.file("token").c_str(), 0600);
        m_log = m_dir.file("live.leq");
        ASSERT_TRUE(m_cli.Start({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(m_simPort),
                                 "-o", m_log, "--serve", "127.0.0.1:0", "--token-file", m_dir.file("token"),
                                 "--logger-name", "Stage \"left\""}));
        ASSERT_TRUE(m_cli.WaitForLine("Log file:", 20s)) << m_cli.output();
        const std::string& out = m_cli.output();
        const std::size_t at = out.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << out;
        m_port = std::stoi(out.substr(at + 17));
    }

    std::string Get(const std::string& target, const std::string& headers = {}) {
        return Exchange(m_port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    }
    std::string Bearer() const { return "Authorization: Bearer " + m_token + "\r\n"; }
    void SetLevel(double db) {
        const std::string part = m_levelFile + ".new";
        {
            std::ofstream f(part);
            f << db << "\n";
        }
        std::rename(part.c_str(), m_levelFile.c_str());
    }
    // A number after `key` in a JSON text (NaN when it is not there).
    static double NumberAfter(const std::string& text, const std::string& key) {
        const std::size_t at = text.find(key);
        return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + key.size());
    }

    testsupport::TempDir m_dir;
    testsupport::ScopedSettingsDir m_settings;
    testsupport::ChildProcess m_sim, m_cli;
    int m_simPort = 0, m_port = 0;
    std::string m_token = "0123456789abcdef0123456789abcdef";
    std::string m_log, m_levelFile;
};

TEST_F(LiveServerTest, HostileRequestsGetTheirStatusAndTheLogHasNoGap) {
    const std::string ws = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const std::string host = "Host: 127.0.0.1\r\nConnection: close\r\n";
    const std::vector<Case> cases = {
        {"live with the token", "GET /api/live HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 200"},
        {"no token", "GET /api/live HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 401"},
        {"wrong token", "GET /metrics HTTP/1.1\r\n" + host + "Authorization: Bearer 0123456789abcdef0123456789abcdee\r\n\r\n",
         "HTTP/1.1 401"},
        {"wrong token in the query", "GET /?token=nope HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 401"},
        {"wrong cookie", "GET /api/live HTTP/1.1\r\n" + host + "Cookie: kalvora_token=x\r\n\r\n", "HTTP/1.1 401"},
        {"token once, then a cookie", "GET /?token=" + m_token + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 303"},
        {"the cookie", "GET /app.js HTTP/1.1\r\n" + host + "Cookie: a=b; kalvora_token=" + m_token + "\r\n\r\n",
         "HTTP/1.1 200"},
        {"HEAD", "HEAD /api/live HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 200"},
        {"oversized headers", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"unknown method", "BREW /api/live HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 405"},
        {"POST", "POST /api/live HTTP/1.1\r\n" + host + Bearer() + "Content-Length: 0\r\n\r\n", "HTTP/1.1 405"},
        {"path traversal", "GET /../../etc/passwd HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 404"},
        {"encoded traversal", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 404"},
        {"garbage", "\x01\x02 nonsense\r\n\r\n", "HTTP/1.1 400"},
        {"minutes out of range", "GET /api/history?minutes=1441 HTTP/1.1\r\n" + host + Bearer() + "\r\n",
         "HTTP/1.1 400"},
        {"minutes not a number", "GET /api/history?minutes=1e3 HTTP/1.1\r\n" + host + Bearer() + "\r\n",
         "HTTP/1.1 400"},
        {"history", "GET /api/history?minutes=5 HTTP/1.1\r\n" + host + Bearer() + "\r\n", "HTTP/1.1 200"},
        {"websocket without a token", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ws + "\r\n", "HTTP/1.1 401"},
        {"websocket", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ws + Bearer() + "\r\n", "HTTP/1.1 101"},
    };
    for (const Case& c : cases) {
        const std::string response = Exchange(m_port, c.request);
        EXPECT_EQ(Status(response), c.status) << c.what << "\n" << response.substr(0, 400);
        const std::string status = c.status;
        if (status != "HTTP/1.1 101") {
            EXPECT_NE(response.find("X-Content-Type-Options: nosniff"), std::string::npos) << c.what;
        }
        if (std::string(c.what) == "token once, then a cookie") {
            EXPECT_NE(response.find("HttpOnly; SameSite=Strict"), std::string::npos) << response;
        }
        if (status != "HTTP/1.1 200" && status != "HTTP/1.1 303") {
            EXPECT_EQ(response.find(m_token), std::string::npos) << c.what;
        }
    }

    // A malformed WebSocket frame (unmasked, reserved bits) closes that client only.
    {
        const int fd = testsupport::ConnectToLoopback(m_port);
        ASSERT_GE(fd, 0);
        const std::string up = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ws + Bearer() + "\r\n";
        (void)!::write(fd, up.data(), up.size());
        std::this_thread::sleep_for(200ms);
        const char frame[] = "\xF1\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
        (void)!::write(fd, frame, sizeof frame - 1);
        std::this_thread::sleep_for(300ms);
        ::close(fd);
    }

    // A thousand connections at once, and a WebSocket client that never reads.
    struct RaisedFileLimit {
        rlimit saved{};
        RaisedFileLimit() {
            ::getrlimit(RLIMIT_NOFILE, &saved);
            rlimit more = saved;
            more.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(saved.rlim_max, 4096));
            ::setrlimit(RLIMIT_NOFILE, &more);
        }
        ~RaisedFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    } raised;
    std::vector<int> many;
    for (int i = 0; i < 1000; ++i)
        if (const int fd = testsupport::ConnectToLoopback(m_port); fd >= 0)
            many.push_back(fd);
    const int slow = testsupport::ConnectToLoopback(m_port);
    ASSERT_GE(slow, 0);
    {
        const std::string up = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n" + ws + Bearer() + "\r\n";
        int small = 1024;
        ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        (void)!::write(slow, up.data(), up.size());
    }
    for (const int fd : many)
        ::close(fd);
    EXPECT_EQ(Status(Get("/api/live", Bearer())), "HTTP/1.1 200");

    // Metrics in the classic text form pass promtool; OpenMetrics when asked.
    const std::string metrics = Get("/metrics", Bearer());
    const std::string body = metrics.substr(metrics.find("\r\n\r\n") + 4);
    EXPECT_NE(body.find("kalvora_leq_db{logger=\"Stage \\\"left\\\"\",weighting=\"A\",kind=\"session\"}"), std::string::npos)
        << body;
    if (testsupport::HaveProgram("promtool")) {
        {
            std::ofstream f(m_dir.file("metrics.txt"));
            f << body;
        }
        std::string out;
        EXPECT_EQ(testsupport::RunCommand({"/bin/sh", "-c", "promtool check metrics < '" + m_dir.file("metrics.txt") + "'"},
                                          &out),
                  0)
            << out << body;
    }
    const std::string open = Get("/metrics", Bearer() + "Accept: application/openmetrics-text; version=1.0.0\r\n");
    EXPECT_NE(open.find("application/openmetrics-text; version=1.0.0"), std::string::npos);
    EXPECT_NE(open.find("# UNIT kalvora_leq_db db"), std::string::npos);
    EXPECT_NE(open.find("# EOF\n"), std::string::npos);
    const std::string live = Get("/api/live", Bearer());
    EXPECT_NE(live.find("\"schema\":\"kalvora.live/1\""), std::string::npos) << live;
    EXPECT_NE(live.find("\"level\":94.0"), std::string::npos) << live;

    // Two records' time, then the log ends whole.
    std::this_thread::sleep_for(22s);
    ::close(slow);
    m_cli.Kill(SIGTERM);
    EXPECT_EQ(m_cli.Wait(15000ms), 0) << m_cli.output();
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(m_log, noData)) << log.getError();
    ASSERT_GE(log.RecordCount(), 2u) << m_cli.output();
    for (std::size_t i = 1; i < log.RecordCount(); ++i)
        EXPECT_EQ(log.records[i].elapsed - log.records[i - 1].elapsed, 10u) << "record " << i;
}

}  // namespace

namespace {

// A real Prometheus scrapes the metrics every second (it asks for OpenMetrics
// first) and answers the same session Leq as /api/live; the level then follows
// the simulator's calibrator when it is turned down.
TEST_F(LiveServerTest, APrometheusScrapesTheLeqAndTheLevelFollowsTheSimulator) {
    if (!testsupport::HaveProgram("prometheus"))
        GTEST_SKIP() << "prometheus is not installed";
    const int promPort = testsupport::FreeTcpPort();
    {
        std::ofstream cfg(m_dir.file("prometheus.yml"));
        cfg << "global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\n"
               "scrape_configs:\n  - job_name: kalvora\n    authorization:\n      type: Bearer\n      credentials: "
            << m_token << "\n    static_configs:\n      - targets: ['127.0.0.1:" << m_port << "']\n";
    }
    testsupport::ChildProcess prom;
    ASSERT_TRUE(prom.Start({"prometheus", "--config.file=" + m_dir.file("prometheus.yml"),
                            "--storage.tsdb.path=" + m_dir.file("tsdb"),
                            "--web.listen-address=127.0.0.1:" + std::to_string(promPort)}));
    const auto ask = [&](const std::string& target) {
        return Exchange(promPort, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    };
    double scraped = std::nan("");
    const auto until = std::chrono::steady_clock::now() + 40s;
    while (std::isnan(scraped) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(500ms);
        const std::string answer = ask("/api/v1/query?query=kalvora_leq_db%7Bkind%3D%22session%22%7D");
        const std::size_t at = answer.find("\"value\":[");
        if (at != std::string::npos) {
            const std::size_t quote = answer.find(",\"", at);
            if (quote != std::string::npos)
                scraped = std::atof(answer.c_str() + quote + 2);
        }
    }
    const std::string targets = ask("/api/v1/targets");
    prom.Stop();
    ASSERT_FALSE(std::isnan(scraped)) << targets << prom.output();
    const double live = NumberAfter(Get("/api/live", Bearer()), "\"continuous\":");
    EXPECT_NEAR(scraped, live, 0.05);
    EXPECT_NE(targets.find("\"health\":\"up\""), std::string::npos) << targets;

    EXPECT_DOUBLE_EQ(NumberAfter(Get("/api/live", Bearer()), "\"level\":"), 94.0);
    SetLevel(80.0);
    double level = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (level != 80.0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        level = NumberAfter(Get("/api/live", Bearer()), "\"level\":");
    }
    EXPECT_DOUBLE_EQ(level, 80.0);
}

}  // namespace

namespace {

// Off loopback a token is required, and a token file others may read is refused, before anything listens.
TEST(LiveServerCli, RefusesToServeUnprotected) {
    testsupport::ScopedSettingsDir settings;
    testsupport::TempDir dir;
    std::string out;
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1:1", "-o", dir.file("a.leq"),
                                       "--serve", "192.168.1.20:8080"},
                                      &out),
              2);
    EXPECT_NE(out.find("needs an access token"), std::string::npos) << out;
    {
        std::ofstream f(dir.file("open.token"));
        f << "0123456789abcdef0123456789abcdef\n";
    }
    ::chmod(dir.file("open.token").c_str(), 0644);
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1:1", "-o", dir.file("a.leq"),
                                       "--serve", "127.0.0.1:0", "--token-file", dir.file("open.token")},
                                      &out),
              1);
    EXPECT_NE(out.find("may be read by others"), std::string::npos) << out;
    EXPECT_EQ(out.find("0123456789abcdef"), std::string::npos) << out;
    EXPECT_EQ(testsupport::RunCommand({testsupport::CliPath(), "record", "--device", "127.0.0.1:1", "-o", dir.file("a.leq"),
                                       "--token-file", dir.file("open.token")},
                                      &out),
              2);
}

}  // namespace
