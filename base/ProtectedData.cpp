#include "base/ProtectedData.h"

#include "base/GRegistry.h"
#include "base/PasswordHash.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(crypto_secretbox_KEYBYTES == 32);
static_assert(protecteddata::kProtectedSize ==
              crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + protecteddata::kPlainSize);

namespace protecteddata {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

bool ReadAll(int fd, unsigned char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* buf, std::size_t n) {
    std::size_t put = 0;
    while (put < n) {
        const ssize_t r = ::write(fd, buf + put, n - put);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        put += static_cast<std::size_t>(r);
    }
    return true;
}

// Reads an existing key file; refuses one that is not ours alone or not exactly a key.
// Returns 1 on success, 0 when it does not exist, -1 when it is refused.
int ReadKey(const std::string& path, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        SetError(error, "Cannot open the key file " + path + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    int result = -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        SetError(error, "The key file " + path + " is not a regular file");
    else if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        SetError(error, "The key file " + path + " may be read by others; it is not used");
    else if (st.st_size != static_cast<off_t>(sizeof key))
        SetError(error, "The key file " + path + " has the wrong size; it is not used");
    else if (!ReadAll(fd, key, sizeof key))
        SetError(error, "Cannot read the key file " + path);
    else
        result = 1;
    ::close(fd);
    if (result != 1)
        sodium_memzero(key, sizeof key);
    return result;
}

bool LoadOrCreateKey(bool create, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string* error) {
    if (!SodiumReady()) {
        SetError(error, "The cryptographic library cannot be initialised");
        return false;
    }
    const std::string path = KeyFilePath();
    const int r = ReadKey(path, key, error);
    if (r != 0)
        return r > 0;
    if (!create) {
        SetError(error, "There is no key file " + path);
        return false;
    }
    const std::string dir = GRegistry::SettingsDirectory();
    ::mkdir(dir.c_str(), 0700);  // may exist already
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)  // another process made it a moment ago
            return ReadKey(path, key, error) > 0;
        SetError(error, "Cannot create the key file " + path + ": " + std::strerror(errno));
        return false;
    }
    crypto_secretbox_keygen(key);
    const bool ok = WriteAll(fd, key, sizeof key) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());  // a short key file would be refused for ever
        sodium_memzero(key, sizeof key);
        SetError(error, "Cannot write the key file " + path);
    }
    return ok;
}

}  // namespace

std::string KeyFilePath() { return GRegistry::SettingsDirectory() + "/Kalvora.key"; }

bool Protect(const std::string& secret, std::vector<std::uint8_t>& out, std::string* error) {
    out.clear();
    if (secret.size() >= kPlainSize) {
        SetError(error, "The secret is too long");
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(true, key, error))
        return false;
    unsigned char plain[kPlainSize] = {};
    std::memcpy(plain, secret.data(), secret.size());
    out.resize(kProtectedSize);
    unsigned char* nonce = out.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const int rc = crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, plain, sizeof plain, nonce, key);
    sodium_memzero(plain, sizeof plain);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        out.clear();
        SetError(error, "Encryption failed");
        return false;
    }
    return true;
}

bool Unprotect(const std::uint8_t* data, std::size_t size, std::string& secret, std::string* error) {
    secret.clear();
    if (data == nullptr || size != kProtectedSize) {
        SetError(error, "The protected form has the wrong size");
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadOrCreateKey(false, key, error))
        return false;
    unsigned char plain[kPlainSize];
    const int rc = crypto_secretbox_open_easy(plain, data + crypto_secretbox_NONCEBYTES,
                                              size - crypto_secretbox_NONCEBYTES, data, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        SetError(error, "The protected form does not decrypt with this user's key");
        return false;
    }
    secret.assign(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kPlainSize - 1));
    sodium_memzero(plain, sizeof plain);
    return true;
}

}  // namespace protecteddata
