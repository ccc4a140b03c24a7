// The snapshot, its JSON and metrics, and the server's limits, in process: a
// session fed with readings by hand, the server with short limits.

#include "remote/LiveFormat.h"
#include "remote/LiveServer.h"
#include "session/CMeasuringSession.h"
#include "tests/support/TestSupport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class LiveFeedTest : public ::testing::Test {
protected:
    LiveFeedTest() : m_session(Options()), m_feed(m_session, "FOH \"desk\"\n") {
        m_session.SetMillisecondClock([this] { return m_ms; });
        m_session.SetOnReading([this](const DeviceReading&) { m_feed.OnReading(); });
        m_session.PrepareStatistics();
    }
    static CMeasuringSession::Options Options() {
        CMeasuringSession::Options o;
        o.loadSettings = o.saveSettings = false;
        o.liveReadings = true;
        return o;
    }
    void Reading(double level) {
        DeviceReading r;
        r.splFast = level;
        r.splSlow = level;
        r.maxFast = r.maxSlow = level;
        r.leq10s = level;
        r.lcPeak = level + 20;
        m_ms += 250;
        CMutexLock lock(m_session.StatisticsLock());
        m_session.ProcessReading(r);
    }

    testsupport::ScopedSettingsDir m_settings;
    std::uint32_t m_ms = 0;
    CMeasuringSession m_session;
    remote::CLiveFeed m_feed;
};

TEST_F(LiveFeedTest, JsonAndMetricsOfTheSnapshot) {
    // Before the first reading: no levels, and no level metrics that would pass for zero.
    std::string json = remote::LiveJson(m_feed.Snapshot());
    EXPECT_NE(json.find("\"schema\":\"kalvora.live/1\""), std::string::npos);
    EXPECT_NE(json.find("\"have_readings\":false,\"levels\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"logger\":\"FOH \\\"desk\\\"\\u000a\""), std::string::npos) << json;
    EXPECT_EQ(remote::MetricsText(m_feed.Snapshot(), false).find("kalvora_level_db"), std::string::npos);

    Reading(81.26);
    const remote::LiveSnapshot s = m_feed.Snapshot();
    EXPECT_EQ(s.sequence, 1u);
    EXPECT_TRUE(s.deviceAnswering);
    json = remote::LiveJson(s);
    EXPECT_NE(json.find("\"level\":81.3"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ink\":\"level\""), std::string::npos) << json;
    const std::regex iso("\"time\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+0[12]:00\"");
    EXPECT_TRUE(std::regex_search(json, iso)) << json;

    const std::string text = remote::MetricsText(s, false);
    EXPECT_NE(text.find("kalvora_level_db{logger=\"FOH \\\"desk\\\"\\n\",weighting=\"A\",time_weighting=\"F\"} 81.3\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# TYPE kalvora_readings_total counter\n# HELP kalvora_readings_total "), std::string::npos) << text;
    EXPECT_EQ(text.find("# EOF"), std::string::npos);
    const std::string open = remote::MetricsText(s, true);
    EXPECT_NE(open.find("# TYPE kalvora_readings counter\n# HELP kalvora_readings "), std::string::npos) << open;
    EXPECT_NE(open.find("# UNIT kalvora_level_db db\n"), std::string::npos);
    EXPECT_EQ(open.substr(open.size() - 6), "# EOF\n");
    EXPECT_TRUE(remote::WantsOpenMetrics("application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5"));
    EXPECT_FALSE(remote::WantsOpenMetrics("text/plain"));
}

// A snapshot taken into one used before says what a fresh one says (its lists
// shrink with the items shown), and the JSON written into a used buffer too.
TEST_F(LiveFeedTest, ASnapshotIntoAUsedOneEqualsAFreshOne) {
    Reading(81.26);
    remote::LiveSnapshot used = m_feed.Snapshot(60);
    used.items.resize(40);  // as if more had been shown
    used.metrics.resize(3);
    used.history.resize(2);
    Reading(102.4);
    m_feed.Snapshot(used, 0);
    remote::LiveSnapshot fresh = m_feed.Snapshot(0);
    fresh.timeMs = used.timeMs;
    EXPECT_EQ(used.items.size(), fresh.items.size());
    EXPECT_TRUE(used.metrics.empty());
    EXPECT_TRUE(used.history.empty());
    const std::string json = remote::LiveJson(fresh);
    EXPECT_EQ(remote::LiveJson(used, std::string(5000, 'x')), json);
}

// The reading wake: readable with the first reading at or after the time asked
// for, once for each time asked, and never before.
TEST_F(LiveFeedTest, TheReadingWakeComesWithTheFirstReadingAtTheTimeAskedForAndOnce) {
    const int fd = m_feed.ReadingWakeFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(m_feed.ReadingWakeFd(), fd);
    const auto readable = [fd] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            return false;
        std::uint64_t n = 0;
        return ::read(fd, &n, sizeof n) == sizeof n && n == 1;
    };
    Reading(80);
    EXPECT_FALSE(readable()) << "nobody asked";
    m_feed.WakeAtReading(remote::CLiveFeed::SteadyNowMs() + 60000);
    Reading(80);
    EXPECT_FALSE(readable()) << "a reading before the time asked for";
    m_feed.WakeAtReading(remote::CLiveFeed::SteadyNowMs());
    EXPECT_FALSE(readable()) << "no reading yet";
    Reading(80);
    EXPECT_TRUE(readable());
    Reading(80);
    EXPECT_FALSE(readable()) << "once for each time asked";
    m_feed.WakeAtReading(0);
    m_feed.CancelReadingWake();
    Reading(80);
    EXPECT_FALSE(readable()) << "cancelled";
}

TEST_F(LiveFeedTest, TimesAreLocalWithTheirOffset) {
    EXPECT_EQ(remote::IsoLocalTime(1781942400), "2026-06-20T10:00:00+02:00");  // summer time
    EXPECT_EQ(remote::IsoLocalTime(1766224800, 7), "2025-12-20T11:00:00.007+01:00");
}

TEST_F(LiveFeedTest, TheHistoryFollowsTheRecordsAndStartsOverWithTheNextFile) {
    LogRecord r;
    for (std::uint32_t i = 1; i <= 400; ++i) {
        r.elapsed = i * 10;
        r.intervalLeq = static_cast<float>(i);
        m_feed.OnRecord(r, i);
    }
    EXPECT_EQ(m_feed.History(60).size(), 360u);  // an hour of ten-second records
    EXPECT_EQ(m_feed.History(1).size(), 6u);
    EXPECT_EQ(m_feed.History(1).back().record.elapsed, 4000u);
    EXPECT_EQ(m_feed.Snapshot(0).recordsTotal, 400u);
    m_feed.OnLogFile("/logs/next (1).leq");
    EXPECT_TRUE(m_feed.History(60).empty());
    m_feed.OnRecord(r, 1);
    const remote::LiveSnapshot s = m_feed.Snapshot();
    EXPECT_EQ(s.records, 1u);
    EXPECT_EQ(s.recordsTotal, 401u);
    EXPECT_NE(remote::LiveJson(s).find("\"file\":\"next (1).leq\""), std::string::npos);  // never the folder
}

// ---- the server's limits, with short times ----


// Whether the server closes `fd` within `within`.
bool ClosedWithin(int fd, std::chrono::milliseconds within) {
    char buf[4096];
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::read(fd, buf, sizeof buf) <= 0)
            return true;
    }
    return false;
}

const std::string kUpgrade = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

TEST_F(LiveFeedTest, TheServerKeepsItsLimitsAndDropsAClientThatStopsReading) {
    remote::ServerOptions o;
    o.idleSeconds = 1;
    o.maxWebSocketClients = 2;
    o.pushIntervalMs = 0;
    remote::CLiveServer server(m_feed, o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::uint16_t port = server.Port();

    // A client that reads (and so answers the server's pings).
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        asio::io_context ioc;
        websocket::stream<beast::tcp_stream> ws(ioc);
        beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        ws.handshake("127.0.0.1", "/ws");
        beast::flat_buffer b;
        while (!stop) {
            beast::error_code ec;
            ws.read(b, ec);
            if (ec)
                return;
            b.consume(b.size());
            ++received;
        }
    });
    // One that upgrades and then never reads nor answers.
    const int silent = testsupport::ConnectToLoopback(port);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::write(silent, kUpgrade.data(), kUpgrade.size()), static_cast<ssize_t>(kUpgrade.size()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.WebSocketClients(), 2u);
    // A third is refused while two are there.
    const int third = testsupport::ConnectToLoopback(port);
    ASSERT_EQ(::write(third, kUpgrade.data(), kUpgrade.size()), static_cast<ssize_t>(kUpgrade.size()));
    char buf[64] = {};
    pollfd p{third, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 2000), 0);
    ASSERT_GT(::read(third, buf, sizeof buf - 1), 0);
    EXPECT_EQ(std::string(buf).substr(0, 12), "HTTP/1.1 503");
    ::close(third);

    // An HTTP connection that says nothing is closed after the idle time.
    const int idle = testsupport::ConnectToLoopback(port);
    EXPECT_TRUE(ClosedWithin(idle, 2500ms));
    ::close(idle);

    // Readings go on; the silent client is dropped, the reader keeps getting them.
    for (int i = 0; i < 40; ++i) {
        Reading(70.0 + i % 5);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(server.WebSocketClients(), 1u);
    const int before = received;
    for (int i = 0; i < 10; ++i) {
        Reading(80.0);
        std::this_thread::sleep_for(60ms);
    }
    EXPECT_GT(received.load(), before);
    stop = true;
    server.Stop();
    reader.join();
    ::close(silent);
}

// HTTPS with the user's certificate and key; the cookie is then Secure.
TEST_F(LiveFeedTest, ServesHttpsWithTheGivenCertificate) {
    testsupport::TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    ASSERT_EQ(testsupport::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                       "/CN=127.0.0.1", "-keyout", key, "-out", cert}),
              0);
    remote::ServerOptions o;
    o.certificateFile = cert;
    o.keyFile = key;
    o.token = "0123456789abcdef0123456789abcdef";
    remote::CLiveServer server(m_feed, o);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    EXPECT_EQ(server.Url().substr(0, 8), "https://");
    Reading(77.0);

    asio::io_context ioc;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.load_verify_file(cert);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
    beast::get_lowest_layer(stream).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
    stream.handshake(asio::ssl::stream_base::client);
    namespace http = beast::http;
    http::request<http::empty_body> req{http::verb::get, "/?token=" + o.token, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(stream, b, res);
    EXPECT_EQ(res.result_int(), 303);
    EXPECT_NE(std::string(res[http::field::set_cookie]).find("; Secure"), std::string::npos);
    http::request<http::empty_body> live{http::verb::get, "/api/live", 11};
    live.set(http::field::host, "127.0.0.1");
    live.set(http::field::authorization, "Bearer " + o.token);
    http::write(stream, live);
    http::response<http::string_body> got;
    http::read(stream, b, got);
    EXPECT_EQ(got.result_int(), 200);
    EXPECT_NE(got.body().find("\"level\":77.0"), std::string::npos) << got.body();
    server.Stop();

    remote::ServerOptions bad = o;
    bad.keyFile = dir.file("missing.pem");
    remote::CLiveServer refused(m_feed, bad);
    EXPECT_FALSE(refused.Start(error));
    EXPECT_NE(error.find("missing.pem"), std::string::npos) << error;
}

TEST(LiveServerToken, RequiredOffLoopbackAndComparedAsAWhole) {
    EXPECT_TRUE(remote::IsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(remote::IsLoopbackAddress("127.8.0.1"));
    EXPECT_TRUE(remote::IsLoopbackAddress("::1"));
    EXPECT_FALSE(remote::IsLoopbackAddress("0.0.0.0"));
    EXPECT_FALSE(remote::IsLoopbackAddress("192.168.1.20"));
    const std::string t = remote::NewToken();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_NE(t, remote::NewToken());
    EXPECT_TRUE(remote::TokensEqual(t, t));
    EXPECT_FALSE(remote::TokensEqual(t, t.substr(0, 31)));
    EXPECT_FALSE(remote::TokensEqual(t, t + "0"));
    EXPECT_FALSE(remote::TokensEqual(t, ""));
}

}  // namespace
