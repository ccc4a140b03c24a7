// The socket calls against a listener of the test's own on loopback.

#include "base/PlatformSocket.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::ConnectResult;
using platform::SocketHandle;

// A loopback listener that accepts nothing by itself; backlog 0 lets one
// connection wait and makes the kernel drop the next ones' SYNs.
class Listener {
public:
    // The listener gets its port from the call, which fills m_port for the tests to connect to.
    Listener() { m_fd = testsupport::ListenOnLoopback(0, m_port); }
    ~Listener() { ::close(m_fd); }
    unsigned port() const { return m_port; }
    // Hands back a descriptor the caller must close, or -1 on failure.
    int Accept() { return ::accept(m_fd, nullptr, nullptr); }

private:
    int m_fd = -1;
    unsigned m_port = 0;
};

TEST(PlatformSocket, TalksAndSeesThePeerClose) {
    Listener listener;
    SocketHandle s = platform::kNoSocket;
    std::string reason;
    // The kernel completes the connection in the listener's queue before Accept is called, so one
    // thread can play both ends.
    ASSERT_EQ(platform::TcpConnect("127.0.0.1", listener.port(), 2000, s, reason), ConnectResult::Connected) << reason;
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    char buffer[16];
    EXPECT_EQ(platform::SocketReceive(s, buffer, sizeof buffer), 0);  // non-blocking: nothing yet
    EXPECT_FALSE(platform::SocketWait(s, platform::SocketReady::Read, 20));
    ASSERT_EQ(::send(peer, "220 hi\r\n", 8, 0), 8);
    EXPECT_TRUE(platform::SocketWait(s, platform::SocketReady::Read, 2000));
    EXPECT_EQ(platform::SocketReceive(s, buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "220 hi\r\n");
    EXPECT_EQ(platform::SocketSend(s, "QUIT\r\n", 6), 6);
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 6);

    ::close(peer);
    // The peer's close counts as readable, so the wait succeeds though no byte arrives; the
    // receive then answers -2, apart from the 0 that means nothing yet.
    EXPECT_TRUE(platform::SocketWait(s, platform::SocketReady::Read, 2000));
    EXPECT_EQ(platform::SocketReceive(s, buffer, sizeof buffer), -2);
    {
        platform::SocketWriteGuard guard;  // a write to the closed peer fails, no signal ends the test
        // The first write after the close may still succeed, as the kernel learns of it only from
        // the reset sent in reply. The loop gives that reset time to arrive, and only the write
        // after it is checked.
        for (int i = 0; i < 3; ++i)
            platform::SocketSend(s, "x", 1);
        EXPECT_EQ(platform::SocketSend(s, "x", 1), -1);
    }
    platform::SocketClose(s);
    EXPECT_EQ(s, platform::kNoSocket);
}

TEST(PlatformSocket, ConnectFailsWhenRefusedAndWithinItsTimeOut) {
    SocketHandle s = platform::kNoSocket;
    std::string reason;
    EXPECT_EQ(platform::TcpConnect("127.0.0.1", static_cast<unsigned>(testsupport::FreeTcpPort()), 2000, s, reason),
              ConnectResult::Failed);
    EXPECT_EQ(reason, "Connection refused");
    Listener full;
    SocketHandle waiting = platform::kNoSocket;
    // Never accepted, this connection stays in the queue and fills it, so the next connect gets no
    // answer at all.
    ASSERT_EQ(platform::TcpConnect("127.0.0.1", full.port(), 2000, waiting, reason), ConnectResult::Connected);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::TcpConnect("127.0.0.1", full.port(), 300, s, reason), ConnectResult::Failed);
    // The bound is loose for slow machines, yet far below the time the kernel itself would go on
    // repeating the SYN.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(reason, "Connection timed out");
    EXPECT_EQ(s, platform::kNoSocket);
    platform::SocketClose(waiting);
}

TEST(PlatformSocket, AddressTexts) {
    EXPECT_TRUE(platform::IsIpAddressText("127.0.0.1"));
    EXPECT_TRUE(platform::IsIpAddressText("::1"));
    EXPECT_FALSE(platform::IsIpAddressText("localhost"));
    // Three parts are a short form that some address parsers accept; here all four are required.
    EXPECT_FALSE(platform::IsIpAddressText("127.0.0"));
    EXPECT_FALSE(platform::LocalHostName().empty());
}

}  // namespace
