// 50 WebSocket clients on the live view of kalvora-cli record --serve reading
// the simulator, for 60 s (or argv[1] clients, argv[2] seconds): the
// recorder's CPU over that time (the whole process, so an upper bound of the
// server's share) and the time from a reading to a client, from the
// snapshot's reading_time_ms. Targets: 5 % of one core, 250 ms.

#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// utime + stime of a process, in clock ticks.
long long CpuTicks(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

struct Client : std::enable_shared_from_this<Client> {
    explicit Client(asio::io_context& ioc) : ws(ioc) {}
    void Run(const tcp::endpoint& at) {
        beast::get_lowest_layer(ws).connect(at);
        ws.handshake("127.0.0.1", "/ws");
        Read();
    }
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->closed = true;
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer.data());
            self->buffer.consume(self->buffer.size());
            const std::size_t at = text.find("\"reading_time_ms\":");
            if (at != std::string::npos) {
                const long long reading = std::stoll(text.substr(at + 18));
                const std::size_t built = text.find("\"time_ms\":");
                if (reading > 0 && built != std::string::npos) {
                    self->latencies.push_back(static_cast<double>(NowMs() - reading));
                    self->serverShare.push_back(static_cast<double>(std::stoll(text.substr(built + 10)) - reading));
                }
            }
            self->Read();
        });
    }
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::vector<double> latencies;
    std::vector<double> serverShare;  // from the reading to the snapshot's making
    bool closed = false;
};

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    testsupport::ScopedSettingsDir settings;
    testsupport::TempDir dir;
    testsupport::ChildProcess sim, cli;
    int simPort = 0;
    if (!testsupport::StartDevSim(sim, simPort, {"--scenario", "club"})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    if (!cli.Start({testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(simPort), "-o",
                    dir.file("bench.leq"), "--serve", "0", "--quiet"}) ||
        !cli.WaitForLine("Log file:", std::chrono::seconds(20))) {
        std::fprintf(stderr, "the recorder did not start:\n%s\n", cli.output().c_str());
        return 1;
    }
    const std::string& out = cli.output();
    const int port = std::stoi(out.substr(out.find("http://127.0.0.1:") + 17));
    asio::io_context ioc;
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    std::vector<std::shared_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_shared<Client>(ioc));
        all.back()->Run(at);
    }
    const long long ticksBefore = CpuTicks(cli.pid());
    const auto start = std::chrono::steady_clock::now();
    ioc.run_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(CpuTicks(cli.pid()) - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::vector<double> l, w;
    int closed = 0;
    for (const auto& c : all) {
        l.insert(l.end(), c->latencies.begin(), c->latencies.end());
        w.insert(w.end(), c->serverShare.begin(), c->serverShare.end());
        closed += c->closed ? 1 : 0;
    }
    std::sort(l.begin(), l.end());
    std::sort(w.begin(), w.end());
    const auto q = [&](double f) { return l.empty() ? 0.0 : l[static_cast<std::size_t>(f * (l.size() - 1))]; };
    const auto qw = [&](double f) { return w.empty() ? 0.0 : w[static_cast<std::size_t>(f * (w.size() - 1))]; };
    std::printf("%d clients for %.0f s: %zu messages, %d clients dropped\n", clients, wall, l.size(), closed);
    std::printf("recorder CPU: %.2f %% of one core (the whole process: reading, log and server)\n", 100.0 * cpu / wall);
    std::printf("reading to client: median %.0f ms, 95 %% %.0f ms, max %.0f ms\n", q(0.5), q(0.95), q(1.0));
    std::printf("  of which reading to the snapshot: median %.0f ms, 95 %% %.0f ms, max %.0f ms\n", qw(0.5), qw(0.95),
                qw(1.0));
    cli.Stop();
    sim.Stop();
    return 0;
}
