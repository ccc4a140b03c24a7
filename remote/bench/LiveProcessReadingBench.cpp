// The session's ProcessReading, with the live feed's copy and its server
// running (first arg 1: two clients fetch /api/live all the time, so
// the copy meets a busy lock), against the same without the live view (0);
// the second arg: a log records.
// Target: the copy adds at most 0.2 us and no allocation per reading.

#include "remote/LiveServer.h"
#include "session/bench/SessionBench.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Fetches /api/live over one kept-alive connection until told to stop.
void Fetch(std::uint16_t port, const std::atomic<bool>& stop) {
    const int fd = testsupport::ConnectToLoopback(port);
    if (fd < 0)
        return;
    const std::string req = "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char buf[65536];
    while (!stop) {
        if (::write(fd, req.data(), req.size()) <= 0)
            break;
        // One response: read until its body has come (Content-Length).
        std::string got;
        std::size_t need = std::string::npos;
        while (got.size() < need) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            got.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = got.find("\r\n\r\n");
            const std::size_t len = got.find("Content-Length: ");
            if (end != std::string::npos && len != std::string::npos)
                need = end + 4 + std::stoul(got.substr(len + 16));
        }
    }
    ::close(fd);
}

void BM_ReadingPathWithLiveView(benchmark::State& state) {
    sessionbench::BenchSession bench;
    CMeasuringSession& session = bench.session;
    const bool logging = state.range(1) != 0;
    if (logging && !bench.StartLog(state))
        return;
    const bool serving = state.range(0) != 0;
    remote::CLiveFeed feed(session, "bench");
    std::optional<remote::CLiveServer> server;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    if (serving) {
        session.SetOnReading([&feed](const DeviceReading&) { feed.OnReading(); });
        server.emplace(feed, remote::ServerOptions{});
        std::string error;
        if (!server->Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int i = 0; i < 2; ++i)
            clients.emplace_back(Fetch, server->Port(), std::cref(stop));
    } else {
        session.SetOnReading([](const DeviceReading&) {});
    }

    bench.FeedReadings(state);
    stop = true;
    server.reset();  // its connections close, so the clients return
    for (std::thread& t : clients)
        t.join();
    if (logging)
        session.StopLog();
}

// {serving, logging}: the copy's cost is plain between the pairs without a log, whose
// time is not drowned by the log's disk writes.
BENCHMARK(BM_ReadingPathWithLiveView)
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Iterations(400000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
