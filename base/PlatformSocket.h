#pragma once
// TCP sockets with time-outs: the only place that speaks to the system's
// socket calls, so that another platform replaces the one source file behind it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class ConnectResult { Connected, NoSocket, HostNotFound, Failed };

// Resolves `host` (a dotted IPv4 text is taken as it is, a name gives its first
// IPv4 address), connects within `timeoutMs` and leaves the socket non-blocking.
// On Failed, `reason` says why in the system's words.
ConnectResult TcpConnect(const std::string& host, unsigned port, unsigned timeoutMs, SocketHandle& socket,
                         std::string& reason);

// >0 bytes read, 0 nothing there yet, -1 error, -2 closed by the peer.
long SocketReceive(SocketHandle socket, char* buffer, std::size_t capacity);
// >0 bytes taken, 0 no room now, -1 error (a closed peer never raises a signal).
long SocketSend(SocketHandle socket, const char* data, std::size_t length);

enum class SocketReady { Read, Write };
// Waits at most `timeoutMs` until the socket can be read or written; true when it can.
bool SocketWait(SocketHandle socket, SocketReady what, unsigned timeoutMs);
// Closes the socket (when open) and marks it closed.
void SocketClose(SocketHandle& socket);

// This computer's host name, or "localhost" when it has none.
std::string LocalHostName();
// True for an IPv4 or IPv6 address text (no name look-up).
bool IsIpAddressText(const std::string& host);

// While one exists on a thread, a write by a library that uses the system's
// plain write on a socket whose peer went away fails instead of ending the process.
class SocketWriteGuard {
public:
    SocketWriteGuard();
    ~SocketWriteGuard();
    SocketWriteGuard(const SocketWriteGuard&) = delete;
    SocketWriteGuard& operator=(const SocketWriteGuard&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
