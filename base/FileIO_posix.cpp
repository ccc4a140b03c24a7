#include "base/FileIO.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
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
    const auto cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = folder + m_prefix + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++) + ".tmp";
        if (m_file.Open(m_temp, File::Mode::CreateNew))
            return true;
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
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        if (error)
            *error = "cannot replace " + m_target + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    m_temp.clear();
    SyncFolderOf(m_target);
    return true;
}

void AtomicFile::Discard() {
    m_file.Close();
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

}  // namespace fileio
