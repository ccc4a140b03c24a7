/*
 * Carries a quit signal from its handler to an event loop through a pipe, and ties a child's life
 * to its parent's. OnSignal writes the signal's number as one byte, and TakeQuitSignal empties the
 * pipe outside the handler. The pipe must exist before the handlers are set and outlive them.
 */
#include "base/ProcessPlatform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[3];

void OnSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe already holds a request; nothing more is needed.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int InstallQuitSignals() {
    // Installing twice is refused, since it would save OnSignal itself as the previous handler.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &sa, &g_previous[i]);
    return g_pipe[0];
}

void RemoveQuitSignals() {
    if (g_pipe[0] < 0)
        return;
    // Handlers go back first, so none writes to a closed pipe.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int TakeQuitSignal() {
    char bytes[16];
    int last = 0;
    ssize_t n;
    // The pipe is non-blocking, so an empty one ends the loop.
    while (g_pipe[0] >= 0 && (n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        last = static_cast<unsigned char>(bytes[n - 1]);
    return last;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

void EndWithParent(int parentId) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != static_cast<pid_t>(parentId))
        ::_exit(1);  // gone before the line above took effect
}

}  // namespace platform
