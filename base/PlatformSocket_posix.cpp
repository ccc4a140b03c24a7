/*
 * Makes IPv4 TCP connections within a time limit and moves bytes over them without blocking.
 * TcpConnect leaves the socket in non-blocking mode, so SocketReceive and SocketSend return 0 when
 * they would have to wait, and a caller can use SocketWait before trying again. SocketClose resets
 * the handle to kNoSocket, so closing it twice does no harm. SocketWriteGuard stands apart from
 * these: it keeps SIGPIPE blocked on its thread while it lives.
 */
#include "base/PlatformSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int Fd(SocketHandle s) { return static_cast<int>(s); }

bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

}  // namespace

// The host is tried as a numeric address first and looked up by name only when that fails. On any
// result but Connected, `socket` stays kNoSocket and no descriptor is left open; `reason` is
// filled only for Failed.
ConnectResult TcpConnect(const std::string& host, unsigned port, unsigned timeoutMs, SocketHandle& socket,
                         std::string& reason) {
    socket = kNoSocket;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ConnectResult::NoSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints{}, *found = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            ::close(fd);
            return ConnectResult::HostNotFound;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Poll until the connection is made, refused or out of time.
            using clock = std::chrono::steady_clock;
            const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
            // Stands as the result unless poll reports the socket ready.
            error = ETIMEDOUT;
            for (;;) {
                // Worked out again on each pass, so an interrupted poll does not restart the full
                // time: with 5000 ms allowed and a signal after 2000, the next poll gets at most
                // 3000.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
                if (left.count() <= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int r = ::poll(&p, 1, static_cast<int>(left.count()));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r > 0) {
                    // Ready means only that the attempt has ended; SO_ERROR tells how, with 0 for
                    // a connection made.
                    socklen_t len = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                        error = errno;
                }
                break;
            }
        }
    }
    if (error != 0) {
        reason = std::strerror(error);
        ::close(fd);
        return ConnectResult::Failed;
    }
    socket = fd;
    return ConnectResult::Connected;
}

long SocketReceive(SocketHandle socket, char* buffer, std::size_t capacity) {
    // recv with no room could also return 0, which is taken for the peer's close below.
    if (capacity == 0)
        return 0;
    const ssize_t n = ::recv(Fd(socket), buffer, capacity, 0);
    if (n > 0)
        return static_cast<long>(n);
    if (n == 0)
        return -2;
    return WouldBlock(errno) ? 0 : -1;
}

long SocketSend(SocketHandle socket, const char* data, std::size_t length) {
    // Without the flag, a connection closed by the peer would raise SIGPIPE; with it the call
    // fails with EPIPE and gives -1.
    const ssize_t n = ::send(Fd(socket), data, length, MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<long>(n);
    return WouldBlock(errno) ? 0 : -1;
}

bool SocketWait(SocketHandle socket, SocketReady what, unsigned timeoutMs) {
    pollfd p{Fd(socket), static_cast<short>(what == SocketReady::Read ? POLLIN : POLLOUT), 0};
    // An error or hang-up counts as ready too, so the next receive or send reports it.
    return ::poll(&p, 1, static_cast<int>(timeoutMs)) > 0;
}

void SocketClose(SocketHandle& socket) {
    if (socket != kNoSocket)
        ::close(Fd(socket));
    socket = kNoSocket;
}

std::string LocalHostName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        return "localhost";
    return host;
}

bool IsIpAddressText(const std::string& host) {
    unsigned char ip[16];
    return inet_pton(AF_INET, host.c_str(), ip) == 1 || inet_pton(AF_INET6, host.c_str(), ip) == 1;
}

// SIGPIPE blocked on this thread; one that arrived meanwhile is taken away
// before the old mask comes back, unless it was pending before.
struct SocketWriteGuard::State {
    sigset_t set;
    sigset_t old;
    bool wasPending = false;
};

SocketWriteGuard::SocketWriteGuard() : m_state(std::make_unique<State>()) {
    sigemptyset(&m_state->set);
    sigaddset(&m_state->set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Must be asked before the block, to tell an earlier signal from one raised under the guard.
    m_state->wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_state->set, &m_state->old);
}

SocketWriteGuard::~SocketWriteGuard() {
    if (!m_state->wasPending) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            // A zero timeout takes the pending signal without waiting.
            timespec zero{};
            sigtimedwait(&m_state->set, nullptr, &zero);
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_state->old, nullptr);
}

}  // namespace platform
