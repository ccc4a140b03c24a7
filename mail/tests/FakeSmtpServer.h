/*
 * Plays a fixed script to a single client on a thread of its own. For each step the thread reads
 * client lines until one starts with the expected text, recording and passing over the others, and
 * then sends the step's chunks. After the last step it goes on recording lines until the client
 * closes or a read times out. Let the client finish before calling Finish(), which joins the
 * thread.
 */
#pragma once
// A scripted one-connection TCP server on loopback, for what a real mail
// server will not do (split, slow, silent or odd replies).

#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct FakeStep {
    std::string expect;               // a client line starting with this comes first ("" = none)
    std::vector<std::string> chunks;  // then these are sent, one write each
    int gapMs = 0;                    // pause before each chunk
};

class FakeSmtpServer {
public:
    explicit FakeSmtpServer(std::vector<FakeStep> script) : m_script(std::move(script)) {
        // Listening starts before the thread does, so port() is valid and a client can connect as
        // soon as the constructor returns.
        m_listen = testsupport::ListenOnLoopback(1, m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeSmtpServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    unsigned port() const { return m_port; }

    // Waits for the client to close and returns every line it sent.
    std::vector<std::string> Finish() {
        // Ends only the wait for a connection. A client already accepted is still served, so a
        // test whose client never connects does not hang here.
        m_finishing = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    bool peerClosed() const { return m_peerClosed; }

private:
    bool ReadLine(int fd, std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (auto at = m_pending.find("\r\n"); at != std::string::npos) {
                line = m_pending.substr(0, at);
                m_pending.erase(0, at + 2);
                std::lock_guard<std::mutex> g(m_mutex);
                m_lines.push_back(line);
                return true;
            }
            // Reached at least every 50 ms because of the poll below, which lets the destructor
            // stop a silent session. The ten seconds run for one line, not for the whole script.
            if (m_stop || std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_peerClosed = true;
                return false;
            }
            m_pending.append(buf, static_cast<std::size_t>(n));
        }
    }

    void Serve() {
        pollfd p{m_listen, POLLIN, 0};
        while (::poll(&p, 1, 50) == 0)
            if (m_stop || m_finishing)
                return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        for (const FakeStep& step : m_script) {
            std::string line;
            while (!step.expect.empty()) {
                if (!ReadLine(fd, line))
                    goto done;
                if (line.rfind(step.expect, 0) == 0)
                    break;
            }
            for (const std::string& c : step.chunks) {
                if (step.gapMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.gapMs));
                // A client that gave up ends the script.
                if (m_stop || ::send(fd, c.data(), c.size(), MSG_NOSIGNAL) < 0)
                    goto done;
            }
        }
        // Lines after the script are recorded too, and reading on is what lets peerClosed() become
        // true.
        for (std::string line; ReadLine(fd, line);) {
        }
    done:
        ::close(fd);
    }

    std::vector<FakeStep> m_script;
    int m_listen = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Bytes received beyond the last line handed out, since one read may bring several lines. Only
    // the serving thread uses it, so it needs no lock.
    std::string m_pending;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_peerClosed{false};
};
