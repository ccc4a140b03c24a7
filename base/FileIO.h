#pragma once
// Files that a crash or a full disk never leaves half written: every write is
// complete or reported, and synced before it counts. The platform's calls live
// in FileIO_posix.cpp alone, so another platform replaces that file only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace fileio {

bool Exists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
// The same file (device and inode), also through links or another spelling of the path.
bool SameFile(const std::string& a, const std::string& b);
bool Remove(const std::string& path);
// Makes the folder when it is missing; owner-only when `privateFolder`.
bool MakeFolder(const std::string& path, bool privateFolder);
// Whether a file can be made in `folder` (an existing folder we may write to);
// when not, `why` says so ("No such file or directory", "Read-only file system", ...).
bool CanCreateIn(const std::string& folder, std::string* why);
// Syncs the folder that holds `path`, so a rename in it outlives a crash (best effort).
void SyncFolderOf(const std::string& path);

// A test's stand-in for slow storage: every File::Sync first waits this long
// (0, the default, waits not at all). Process-wide; set it before the writes.
void SetSyncDelayForTests(unsigned milliseconds);

struct FileStatus {
    bool regular = false;
    bool ownedByUs = false;    // owned by the effective user
    bool ownerOnly = false;    // no access for group and others
    std::uint64_t size = 0;
};

class File {
public:
    enum class Mode {
        CreateTruncate,    // write; made, or emptied when it exists
        CreateNew,         // write; fails when it exists
        CreateNewPrivate,  // write; fails when it exists, never through a link, owner only
        ReadNoFollow,      // read; never through a link
    };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return m_fd >= 0; }
    // At the current position, all of it or false.
    bool WriteAll(const void* data, std::size_t size);
    bool WriteAt(const void* data, std::size_t size, std::uint64_t offset);
    // Exactly `size` bytes from the current position.
    bool ReadAll(void* data, std::size_t size);
    bool Truncate(std::uint64_t size);
    bool Sync();
    bool Status(FileStatus& out);
    // False when closing reported an error (for example a delayed write failure).
    bool Close();

    // Why the last call failed ("No space left on device", ...).
    std::string ErrorText() const;
    bool FailedBecauseExists() const;
    bool FailedBecauseMissing() const;

private:
    friend class AtomicFile;
    bool Fail();
    int m_fd = -1;
    int m_error = 0;
};

// A file that appears whole under its name or not at all: written to a
// temporary file of our own beside the target (so the rename stays on one file
// system), synced, renamed over the target, and the folder synced. Dropped
// without Commit (a failure, an exception), the temporary file is removed; so
// it is when SIGINT, SIGTERM or SIGHUP ends the process (status 128 + the
// signal) unless the program handles them itself. A file-size limit is a write
// error. Only a regular file is replaced (a symbolic link by a file of its
// own), and the new file keeps its rights and, where allowed, its owner.
class AtomicFile {
public:
    explicit AtomicFile(std::string tempPrefix = ".kalvora-") : m_prefix(std::move(tempPrefix)) {}
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Errors read "cannot create PATH: reason", "cannot write PATH: reason",
    // "cannot replace PATH: reason".
    bool Create(const std::string& target, std::string* error);
    bool Write(const void* data, std::size_t size, std::string* error);
    bool Write(const std::string& data, std::string* error) { return Write(data.data(), data.size(), error); }
    bool Commit(std::string* error);
    void Discard();
    const std::string& TempPath() const { return m_temp; }

private:
    std::string m_prefix;
    std::string m_target;
    std::string m_temp;
    int m_slot = -1;  // where the signal handler finds m_temp
    File m_file;
};

}  // namespace fileio
