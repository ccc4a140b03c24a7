/*
 * Gives tests temporary folders, scoped environment changes, loopback sockets, child processes and
 * a prompt that records messages. The scoped objects save the old environment value when
 * constructed and put it back when destroyed. ChildProcess joins the child's output and error in
 * one non-blocking pipe; waiting for a line and waiting for the exit both empty that pipe into one
 * buffer through ReadSome. RunCommand strings start, wait and stop together for commands that run
 * to an end.
 */
#include "tests/support/TestSupport.h"

#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kalvora-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp writes the chosen name over the X's, hence the writable, terminated copy. If it
    // fails the path stays empty, and the destructor then removes nothing.
    if (mkdtemp(buf.data()))
        m_path = buf.data();
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(m_path, ec);
    }
}

ScopedSettingsDir::ScopedSettingsDir() {
    if (const char* old = std::getenv("KALVORA_SETTINGS_DIR")) {
        m_hadOld = true;
        // Copied at once, because the setenv below may invalidate the pointer getenv gave.
        m_old = old;
    }
    setenv("KALVORA_SETTINGS_DIR", m_dir.path().c_str(), 1);
}

ScopedSettingsDir::~ScopedSettingsDir() {
    // The flag tells a variable that was unset from one set to an empty text, so each comes back
    // as it was.
    if (m_hadOld)
        setenv("KALVORA_SETTINGS_DIR", m_old.c_str(), 1);
    else
        unsetenv("KALVORA_SETTINGS_DIR");
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
        m_hadOld = true;
        m_old = old;
    }
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_hadOld)
        setenv("TZ", m_old.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it last read, so it has to be told after TZ is put back.
    tzset();
}

// Binding to port 0 lets the system choose a port, and getsockname reads back which one. The
// socket is closed before returning, so the number is not reserved for the caller. Returns -1 when
// a step fails.
static int FreePort(int type) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

int ListenOnLoopback(int backlog, unsigned& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 from the zeroed address makes the system choose; `port` is written only once all
    // three calls have succeeded.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

int ConnectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string BinDir() {
    if (const char* d = std::getenv("KALVORA_BIN_DIR"); d && *d)
        return d;
    // Benchmarks and hand runs: the programs sit beside this executable.
    std::error_code ec;
    // The link names the running executable wherever the working folder is; if it can't be read,
    // the current folder is used.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

std::string SourceDir() {
    const char* d = std::getenv("KALVORA_SOURCE_DIR");
    return d ? d : ".";
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    // Administration tools often live in these folders, which an ordinary user's PATH may lack.
    p += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

ChildProcess::~ChildProcess() {
    // Stopping comes before closing the pipe, since the waiting inside Stop still drains it.
    if (m_pid > 0)
        Stop(std::chrono::milliseconds(500));
    if (m_fd >= 0)
        close(m_fd);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    if (argv.empty() || m_pid > 0)
        return false;
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of executed programs; the copies dup2
    // makes on 1 and 2 lack the flag and survive.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // An extra NAME=value replaces the inherited NAME: getenv takes the first match.
    auto overridden = [&](const char* entry) {
        for (const auto& e : extraEnv) {
            const auto eq = e.find('=');
            // The comparison includes the equals sign: for "TZ=UTC" it covers the three characters
            // "TZ=", so an inherited TZDIR stays.
            if (eq != std::string::npos && std::strncmp(entry, e.c_str(), eq + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!overridden(*e))
            env.emplace_back(*e);
    for (const auto& e : extraEnv)
        env.push_back(e);
    // These arrays only point into `argv` and `env`, which must stay unchanged until the exec.
    // They are built before the fork so that the child need not allocate, which could deadlock if
    // another thread held the heap's lock.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        if (argv[0].find('/') != std::string::npos)
            execve(cargv[0], cargv.data(), cenv.data());
        else
            execvpe(cargv[0], cargv.data(), cenv.data());
        // Reached only when the exec failed. _exit skips the exit handlers and buffered output
        // copied from the parent; 127 is the shell's code for a command not found.
        _exit(127);
    }
    // While the parent held a write end, reading would never reach end of file after the child's
    // exit.
    close(fds[1]);
    m_fd = fds[0];
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
    m_pid = pid;
    m_output.clear();
    m_scanned = 0;
    return true;
}

// The result says whether reading again makes sense, not whether anything arrived: a time-out also
// gives true. False means the pipe is at its end, already closed, or failed.
bool ChildProcess::ReadSome(int timeoutMs) {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buf[4096];
    const ssize_t n = read(m_fd, buf, sizeof buf);
    if (n > 0) {
        m_output.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n == 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return errno == EAGAIN || errno == EINTR;
}

void ChildProcess::Drain() {
    while (m_fd >= 0) {
        const std::size_t before = m_output.size();
        // ReadSome is also true when nothing was waiting, so an output that did not grow is what
        // ends the loop.
        if (!ReadSome(0) || m_output.size() == before)
            break;
    }
}

bool ChildProcess::WaitForLine(const std::string& needle, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Steps back by the needle's length so that one split between two reads is found: with 12
        // bytes scanned and a needle of 5, the search starts at 7.
        const std::size_t at = m_output.find(needle, m_scanned > needle.size() ? m_scanned - needle.size() : 0);
        if (at != std::string::npos) {
            m_scanned = at + needle.size();
            return true;
        }
        m_scanned = m_output.size();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Waits in slices of at most 100 ms, and never longer than the time left.
        if (!ReadSome(static_cast<int>(std::min<long long>(left.count(), 100))))
            return m_output.find(needle, m_scanned) != std::string::npos;
    }
}

void ChildProcess::Kill(int sig) {
    if (m_pid > 0)
        kill(m_pid, sig);
}

// Polls instead of blocking, so that it can keep draining: a child writing to a full pipe would
// otherwise stall and never exit. On a time-out the child stays owned and `m_pid` stays positive,
// so the caller can wait again or stop it.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Once reaped, the id may be given to another process, so it must not be signalled
            // again. The drain after it collects the child's last output.
            m_pid = -1;
            Drain();
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    int status = Wait(grace);
    // The positive id shows that -1 was a time-out with the child still there, which is when
    // SIGKILL follows.
    if (status == -1 && m_pid > 0) {
        kill(m_pid, SIGKILL);
        status = Wait(std::chrono::seconds(5));
    }
    return status;
}

int RunCommand(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout) {
    ChildProcess p;
    if (!p.Start(argv))
        return -1;
    const int status = p.Wait(timeout);
    // Copied before the time-out check, so a command that ran too long still leaves what it had
    // printed.
    if (output)
        *output = p.output();
    if (status == -1) {
        p.Stop();
        return -1;
    }
    // A command ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Queued answers are used up in order, one per message. With none left, questions with a Yes
// button get Yes and the others Ok.
MsgAnswer RecordingPrompt::Show(const std::string& text, MsgIcon icon, MsgButtons buttons) {
    messages.push_back({text, icon, buttons});
    if (!answers.empty()) {
        const MsgAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
}

}  // namespace testsupport
