#include "base/FileIO.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

std::atomic<unsigned> g_tempCounter{0};
std::atomic<unsigned> g_syncDelayMs{0};

// Repeats a read or write of the bytes still left until all are done; a call
// that moves nothing fails (a full disk, an early end of file).
template <typename Op>
bool Whole(std::size_t size, Op op) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = op(done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// What an output's name shows: the file itself, or what a symbolic link names.
// False when nothing is there (a dangling link counts as nothing).
bool ShownFile(const std::string& path, struct stat& st) {
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) == 0;
}

// ---- Temporary files removed when a signal ends the process -------------------
// While a temporary file exists, SIGINT, SIGTERM and SIGHUP (left at their
// default by the program) remove it before the process ends with 128 + the
// signal, and SIGXFSZ is ignored so a file-size limit is a write error. The
// previous dispositions return with the last temporary file.

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 16;

struct TempSlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live path
    char path[PATH_MAX];
};
TempSlot g_slots[kSlots];

std::mutex g_guardLock;
int g_liveTemps = 0;
struct sigaction g_before[4];
bool g_changed[4] = {};

void RemoveTempsAndEnd(int number) {
    for (TempSlot& slot : g_slots) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
    ::_exit(128 + number);
}

bool IsOurs(const struct sigaction& sa, int index) {
    return index < 3 ? sa.sa_handler == RemoveTempsAndEnd : sa.sa_handler == SIG_IGN;
}

void GuardSignals() {
    std::lock_guard<std::mutex> lock(g_guardLock);
    if (g_liveTemps++ > 0)
        return;
    for (int i = 0; i < 4; ++i) {
        const int number = i < 3 ? kEndSignals[i] : SIGXFSZ;
        g_changed[i] = false;
        if (::sigaction(number, nullptr, &g_before[i]) != 0 || (g_before[i].sa_flags & SA_SIGINFO) ||
            g_before[i].sa_handler != SIG_DFL)
            continue;  // the program handles it itself
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = i < 3 ? RemoveTempsAndEnd : SIG_IGN;
        g_changed[i] = ::sigaction(number, &sa, nullptr) == 0;
    }
}

void UnguardSignals() {
    std::lock_guard<std::mutex> lock(g_guardLock);
    if (--g_liveTemps > 0)
        return;
    for (int i = 0; i < 4; ++i) {
        const int number = i < 3 ? kEndSignals[i] : SIGXFSZ;
        struct sigaction now {};
        if (g_changed[i] && ::sigaction(number, nullptr, &now) == 0 && IsOurs(now, i))
            ::sigaction(number, &g_before[i], nullptr);
        g_changed[i] = false;
    }
}

// Blocks the ending signals for its lifetime, so a temporary file is never
// made without being registered.
class BlockEndSignals {
public:
    BlockEndSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int number : kEndSignals)
            sigaddset(&set, number);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~BlockEndSignals() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

int RegisterTemp(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(2);
            GuardSignals();
            return i;
        }
    }
    return -1;
}

void UnregisterTemp(int slot) {
    if (slot < 0)
        return;
    g_slots[slot].state.store(0);
    UnguardSignals();
}

}  // namespace

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool MakeFolder(const std::string& path, bool privateFolder) {
    return ::mkdir(path.c_str(), privateFolder ? 0700 : 0777) == 0 || errno == EEXIST;
}

bool CanCreateIn(const std::string& folder, std::string* why) {
    struct stat st {};
    int error = 0;
    if (::stat(folder.c_str(), &st) != 0)
        error = errno;
    else if (!S_ISDIR(st.st_mode))
        error = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error && why)
        *why = std::strerror(error);
    return error == 0;
}

void SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- File -----------------------------------------------------------------------

bool File::Fail() {
    m_error = errno;
    return false;
}

bool File::Open(const std::string& path, Mode mode) {
    Close();
    int flags = O_CLOEXEC;
    mode_t perms = 0666;
    switch (mode) {
    case Mode::CreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; perms = 0644; break;
    case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Mode::CreateNewPrivate: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; perms = 0600; break;
    case Mode::ReadNoFollow: flags |= O_RDONLY | O_NOFOLLOW; break;
    }
    m_fd = ::open(path.c_str(), flags, perms);
    if (m_fd < 0)
        return Fail();
    m_error = 0;
    return true;
}

bool File::WriteAll(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    return Whole(size, [&](std::size_t done, std::size_t left) { return ::write(m_fd, p + done, left); }) || Fail();
}

bool File::WriteAt(const void* data, std::size_t size, std::uint64_t offset) {
    const auto* p = static_cast<const unsigned char*>(data);
    return Whole(size,
                 [&](std::size_t done, std::size_t left) {
                     return ::pwrite(m_fd, p + done, left, static_cast<off_t>(offset + done));
                 }) ||
           Fail();
}

bool File::ReadAll(void* data, std::size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    return Whole(size, [&](std::size_t done, std::size_t left) { return ::read(m_fd, p + done, left); }) || Fail();
}

bool File::Truncate(std::uint64_t size) { return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 || Fail(); }

void SetSyncDelayForTests(unsigned milliseconds) { g_syncDelayMs.store(milliseconds); }

bool File::Sync() {
    if (const unsigned delay = g_syncDelayMs.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return ::fsync(m_fd) == 0 || Fail();
}

bool File::Status(FileStatus& out) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return Fail();
    out.regular = S_ISREG(st.st_mode);
    out.ownedByUs = st.st_uid == ::geteuid();
    out.ownerOnly = (st.st_mode & 077) == 0;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool File::Close() {
    if (m_fd < 0)
        return true;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 || Fail();
}

std::string File::ErrorText() const { return std::strerror(m_error); }
bool File::FailedBecauseExists() const { return m_error == EEXIST; }
bool File::FailedBecauseMissing() const { return m_error == ENOENT; }

// ---- AtomicFile -----------------------------------------------------------------

bool AtomicFile::Create(const std::string& target, std::string* error) {
    Discard();
    m_target = target;
    // Only a regular file is replaced: a device node, a FIFO or a folder is
    // something else than an output. A symbolic link is replaced by the new
    // file and its target left alone.
    struct stat shown {};
    const bool replaces = ShownFile(target, shown);
    if (replaces && !S_ISREG(shown.st_mode)) {
        if (error)
            *error = "cannot replace " + target + ": not a regular file";
        return false;
    }
    const auto cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    BlockEndSignals blocked;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = folder + m_prefix + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++) + ".tmp";
        // Owner only until it has the replaced file's rights.
        if (m_file.Open(m_temp, replaces ? File::Mode::CreateNewPrivate : File::Mode::CreateNew)) {
            m_slot = RegisterTemp(m_temp);
            if (replaces) {
                // The owner where allowed (root), else the group where we may, else ours.
                if (::fchown(m_file.m_fd, shown.st_uid, shown.st_gid) != 0 &&
                    ::fchown(m_file.m_fd, static_cast<uid_t>(-1), shown.st_gid) != 0) {
                    // stays ours, in the replaced file's folder
                }
                // The permission bits only: set-user-ID and the like are not carried over.
                ::fchmod(m_file.m_fd, shown.st_mode & 0777);
            }
            return true;
        }
        if (!m_file.FailedBecauseExists())
            break;
    }
    m_temp.clear();
    if (error)
        *error = "cannot create " + target + ": " + m_file.ErrorText();
    return false;
}

bool AtomicFile::Write(const void* data, std::size_t size, std::string* error) {
    if (m_file.WriteAll(data, size))
        return true;
    if (error)
        *error = "cannot write " + m_target + ": " + m_file.ErrorText();
    return false;
}

bool AtomicFile::Commit(std::string* error) {
    if (!m_file.Sync() || !m_file.Close()) {
        if (error)
            *error = "cannot write " + m_target + ": " + m_file.ErrorText();
        Discard();
        return false;
    }
    struct stat shown {};
    if (ShownFile(m_target, shown) && !S_ISREG(shown.st_mode)) {
        if (error)
            *error = "cannot replace " + m_target + ": not a regular file";
        Discard();
        return false;
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        if (error)
            *error = "cannot replace " + m_target + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    m_temp.clear();
    UnregisterTemp(m_slot);
    m_slot = -1;
    SyncFolderOf(m_target);
    return true;
}

void AtomicFile::Discard() {
    m_file.Close();
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    UnregisterTemp(m_slot);
    m_slot = -1;
}

}  // namespace fileio
