/*
 * Supplies the live view's access token from the protected settings store or from a file the user
 * names. A stored token that cannot be loaded or has the wrong shape is replaced by a new one,
 * which is saved in its place. A named file is made with a new token when missing; otherwise its
 * first line is checked and used. Both paths initialise libsodium before they call NewToken.
 */
#include "remote/RemoteToken.h"

#include "base/ProtectedData.h"
#include "base/SettingsEntries.h"
#include "remote/LiveServer.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace remote {

namespace {

struct StoredTokenValue {
    std::string token;
};

const settings::EntryList<StoredTokenValue> kTokenEntries{
    kRemoteViewKey, settings::Reading::Each, {settings::Secret("Token", &StoredTokenValue::token)}};

bool Store(const std::string& token, std::string& error) {
    if (!protecteddata::CanProtect(token, &error))
        return false;
    if (!kTokenEntries.Save(StoredTokenValue{token})) {
        error = "the settings store cannot be written";
        return false;
    }
    return true;
}

bool Usable(const std::string& token) {
    return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool StoredToken(std::string& token, std::string& error) {
    StoredTokenValue stored;
    if (kTokenEntries.Load(stored) == 1 && Usable(stored.token)) {
        token = std::move(stored.token);
        return true;
    }
    return NewStoredToken(token, error);
}

bool NewStoredToken(std::string& token, std::string& error) {
    // sodium_init returns 1 when it has already run, so repeated calls pass and only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        error = "the random source cannot be had";
        return false;
    }
    token = NewToken();
    return Store(token, error);
}

bool TokenFromFile(const std::string& path, std::string& token, std::string& error) {
    if (sodium_init() < 0) {
        error = "the random source cannot be had";
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes this fail if another process created the file since the first open, instead
        // of overwriting its token.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot make the token file " + path + ": " + std::strerror(errno);
            return false;
        }
        token = NewToken();
        const std::string line = token + "\n";
        // A short write or a failed fsync removes the file again, so a later run does not read a
        // cut token.
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(path.c_str());
            error = "cannot write the token file " + path;
        }
        return ok;
    }
    if (fd < 0) {
        error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // fstat looks at the opened descriptor, so the file checked is the one read. Mode 0640 & 077
    // leaves 040 and is refused; 0600 leaves 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        ::close(fd);
        error = "the token file " + path + " may be read by others (chmod 600 it)";
        return false;
    }
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    sodium_memzero(buf, sizeof buf);
    const std::size_t end = text.find_first_of("\r\n");
    token = text.substr(0, end);
    sodium_memzero(text.data(), text.size());
    // A user's own token need not be 32 hex digits as in Usable. An empty file or a failed read
    // ends here too, with length 0.
    if (token.size() < 16 || token.find_first_of(" \t;&=\"") != std::string::npos) {
        token.clear();
        error = "the token file " + path + " holds no usable token (16 characters or more, no spaces)";
        return false;
    }
    return true;
}

}  // namespace remote
