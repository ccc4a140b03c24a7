// The main of every test program: a pinned time zone, an offscreen Qt
// platform, the build's folders, and a settings folder of each test case's own
// that is removed afterwards, so tests never touch the user's settings and a
// case finds the same fresh settings whether it runs alone or after others.
// A case that leaves the process changed (environment, signal handlers,
// working folder, umask, resource limits) fails, as it would fail the cases
// run after it in the same process.

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a case may not leave changed, as text for a readable failure.
std::string ProcessState() {
    std::string state;
    for (const char* name : {"TZ", "QT_QPA_PLATFORM", "KALVORA_SETTINGS_DIR", "KALVORA_BIN_DIR", "HOME", "LANG"}) {
        const char* value = std::getenv(name);
        state += std::string(name) + "=" + (value ? value : "(unset)") + "\n";
    }
    // SIGPIPE is left out: libraries the programs use (Qt's printing among them)
    // ignore it for the whole process on first use, as they should.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGCHLD, SIGALRM, SIGUSR1}) {
        struct sigaction sa {};
        ::sigaction(number, nullptr, &sa);
        const char* how = sa.sa_handler == SIG_DFL ? "default" : sa.sa_handler == SIG_IGN ? "ignored" : "handled";
        state += std::string("signal ") + std::to_string(number) + " " + how + "\n";
    }
    sigset_t blocked;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        if (sigismember(&blocked, number))
            state += "signal " + std::to_string(number) + " blocked\n";
    char cwd[4096];
    state += std::string("folder ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    const mode_t mask = ::umask(0);
    ::umask(mask);
    state += "umask " + std::to_string(mask) + "\n";
    for (int resource : {RLIMIT_FSIZE, RLIMIT_AS, RLIMIT_NOFILE}) {
        rlimit limit{};
        ::getrlimit(resource, &limit);
        state += "limit " + std::to_string(resource) + " " + std::to_string(limit.rlim_cur) + "\n";
    }
    return state;
}

class ProcessGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const char* before = std::getenv("KALVORA_SETTINGS_DIR");
        m_settingsBefore = before ? before : "";
        m_settings = std::make_unique<testsupport::TempDir>();
        setenv("KALVORA_SETTINGS_DIR", m_settings->path().c_str(), 1);
        m_state = ProcessState();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_EQ(m_state, ProcessState()) << "the case left the process changed";
        setenv("KALVORA_SETTINGS_DIR", m_settingsBefore.c_str(), 1);
        m_settings.reset();
    }

    std::string m_settingsBefore, m_state;
    std::unique_ptr<testsupport::TempDir> m_settings;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Stockholm", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KALVORA_BIN_DIR", KALVORA_TEST_BIN_DIR, 0);
    setenv("KALVORA_SOURCE_DIR", KALVORA_TEST_SOURCE_DIR, 0);
    testsupport::TempDir settings;
    setenv("KALVORA_SETTINGS_DIR", settings.path().c_str(), 1);
    ::testing::InitGoogleMock(&argc, argv);
    // Ahead of the printer, so that a case the guard fails is shown as failed.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new ProcessGuard);
    if (printer)
        listeners.Append(printer);
    return RUN_ALL_TESTS();
}
