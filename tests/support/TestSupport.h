#pragma once
// Helpers shared by the tests of several subsystems.

#include "base/Prompt.h"

#include <chrono>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder, removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Points KALVORA_SETTINGS_DIR at a fresh folder for the object's lifetime.
class ScopedSettingsDir {
public:
    ScopedSettingsDir();
    ~ScopedSettingsDir();
    const std::string& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

// Sets TZ (and tzset) for the object's lifetime; the zone before comes back after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string m_old;
    bool m_hadOld = false;
};

// A UDP or TCP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();
int FreeTcpPort();
// A TCP socket listening on 127.0.0.1 at a port of the system's choice
// (stored in `port`); -1 when none could be made. The caller closes it.
int ListenOnLoopback(int backlog, unsigned& port);
// A TCP connection to 127.0.0.1:port; -1 when refused.
int ConnectToLoopback(int port);

// Where the project's programs were built (KALVORA_BIN_DIR from the test harness).
std::string BinDir();
std::string SourceDir();
bool HaveProgram(const std::string& name);  // on PATH
// The whole file as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// A child process this test started; stopped (by its id) when the object goes away.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path, or a name looked up on PATH) with stdout and stderr piped.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    // Reads output until a line containing `needle` arrives; false on time-out or exit.
    bool WaitForLine(const std::string& needle, std::chrono::milliseconds timeout);
    // Everything read from the child so far.
    const std::string& output() const { return m_output; }
    // Reads whatever is available now, without waiting.
    void Drain();
    // SIGTERM, a grace period, then SIGKILL. Returns the exit status as waitpid gave it.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    void Kill(int signal);
    // Waits for the child to exit by itself; -1 on time-out.
    int Wait(std::chrono::milliseconds timeout);
    int pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }

private:
    bool ReadSome(int timeoutMs);
    int m_pid = -1;
    int m_fd = -1;
    std::string m_output;
    std::size_t m_scanned = 0;
};

// Runs a command to completion and returns its exit code (-1 when it could not run),
// with its standard output and error in `output`.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Records every message and answers with queued answers (the first button when empty).
class RecordingPrompt : public IPrompt {
public:
    struct Message {
        std::string text;
        MsgIcon icon;
        MsgButtons buttons;
    };
    MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons) override;
    std::vector<Message> messages;
    std::vector<MsgAnswer> answers;
};

// Installs a prompt for the object's lifetime.
class ScopedPrompt {
public:
    explicit ScopedPrompt(IPrompt& p) { SetPrompt(&p); }
    ~ScopedPrompt() { SetPrompt(nullptr); }
};

// How often `needle` stands in `text` (overlapping finds count).
inline std::size_t Occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Lines of a command's output (line feeds).
inline int LineCount(const std::string& text) { return static_cast<int>(Occurrences(text, "\n")); }

// True when something (a file, a folder, a link to something) is at `path`.
inline bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The built kalvora-cli.
inline std::string CliPath() { return BinDir() + "/kalvora-cli"; }

}  // namespace testsupport
