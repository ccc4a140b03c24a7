#pragma once
// The live view's HTTP and WebSocket server, on a thread of its own: it only
// reads the feed, so nothing can be changed through it. Boost.Beast parses
// and limits every request before the server looks at it.
//
// Routes: GET/HEAD /, the page's files, /api/live, /api/history?minutes=N
// (1 to 1440), /metrics and the WebSocket /ws (the snapshot after each
// reading, at most 4 a second, and each new record). Other paths 404, other
// methods 405.

#include "remote/LiveSnapshot.h"

#include <cstdint>
#include <memory>
#include <string>

namespace remote {

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless one is given
    std::uint16_t port = 0;              // 0: any free port
    // Required on an address other than loopback; also used on loopback when given.
    std::string token;
    // HTTPS with these PEM files when both are given.
    std::string certificateFile, keyFile;
    std::size_t maxWebSocketClients = 64;
    std::size_t maxConnections = 512;      // beyond it a new connection is closed at once
    std::size_t headerLimit = 8 * 1024;    // request line plus headers (431 beyond)
    unsigned idleSeconds = 10;
    unsigned pushIntervalMs = 250;  // 4 pushes in any 0.9 x 4 x this (the jitter of a reading let through)
    std::size_t maxQueuedMessages = 16;    // a client further behind is dropped
};

// Whether `address` is a loopback address (127.0.0.0/8, ::1, "localhost").
bool IsLoopbackAddress(const std::string& address);
// 128 random bits as 32 lower-case hex digits.
std::string NewToken();
// Equal texts, in a time that does not depend on where they differ.
bool TokensEqual(const std::string& a, const std::string& b);

class CLiveServer {
public:
    CLiveServer(const CLiveFeed& feed, ServerOptions options);
    ~CLiveServer();
    CLiveServer(const CLiveServer&) = delete;
    CLiveServer& operator=(const CLiveServer&) = delete;

    // Binds and starts the server's thread; false with a one-line reason.
    bool Start(std::string& error);
    void Stop();
    std::uint16_t Port() const;
    // "http://ADDRESS:PORT/" (without the token).
    std::string Url() const;
    std::size_t WebSocketClients() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace remote
