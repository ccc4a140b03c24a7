/*
 * Encrypts short secrets with a per-user key kept in a file. Protect and CanProtect go through
 * ProtectionKey, which may create the key file, while Unprotect only reads an existing one: a new
 * key could not open old data. The protected form is the nonce, then the MAC and the encrypted
 * padded text. Key buffers are filled by LoadOrCreateKey and wiped by whoever asked for them once
 * they are used.
 */
#include "base/ProtectedData.h"

#include "base/FileIO.h"
#include "base/GRegistry.h"
#include "base/PasswordHash.h"

#include <sodium.h>

#include <cstring>

static_assert(crypto_secretbox_KEYBYTES == 32);
// The header spells the nonce and MAC sizes as 24 and 16 to stay free of sodium; this ties them to
// the library's values.
static_assert(protecteddata::kProtectedSize ==
              crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + protecteddata::kPlainSize);

namespace protecteddata {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// Reads an existing key file; refuses one that is not ours alone or not exactly a key.
// Returns 1 on success, 0 when it does not exist, -1 when it is refused.
int ReadKey(const std::string& path, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string* error) {
    fileio::File file;
    if (!file.Open(path, fileio::File::Mode::ReadNoFollow)) {
        if (file.FailedBecauseMissing())
            return 0;
        SetError(error, "Cannot open the key file " + path + ": " + file.ErrorText());
        return -1;
    }
    // The checks use the opened file, not the path, so they hold for the very file that is read.
    fileio::FileStatus st;
    int result = -1;
    if (!file.Status(st) || !st.regular)
        SetError(error, "The key file " + path + " is not a regular file");
    else if (!st.ownedByUs || !st.ownerOnly)
        SetError(error, "The key file " + path + " may be read by others; it is not used");
    else if (st.size != sizeof key)
        SetError(error, "The key file " + path + " has the wrong size; it is not used");
    else if (!file.ReadAll(key, sizeof key))
        SetError(error, "Cannot read the key file " + path);
    else
        result = 1;
    file.Close();
    // A failed read may have left part of a key in the buffer.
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
    // Only 0, a missing file, goes on to creation; a refused key file is never replaced here.
    if (r != 0)
        return r > 0;
    if (!create) {
        SetError(error, "There is no key file " + path);
        return false;
    }
    const std::string dir = GRegistry::SettingsDirectory();
    fileio::MakeFolder(dir, true);  // may exist already
    fileio::File file;
    if (!file.Open(path, fileio::File::Mode::CreateNewPrivate)) {
        if (file.FailedBecauseExists())  // another process made it a moment ago
            return ReadKey(path, key, error) > 0;
        SetError(error, "Cannot create the key file " + path + ": " + file.ErrorText());
        return false;
    }
    crypto_secretbox_keygen(key);
    // The order matters: the key counts as stored only after it is written, synced and closed. A
    // failure skips the later steps, so the file may still be open below.
    const bool ok = file.WriteAll(key, sizeof key) && file.Sync() && file.Close();
    if (!ok) {
        file.Close();
        fileio::Remove(path);  // a short key file would be refused for ever
        sodium_memzero(key, sizeof key);
        SetError(error, "Cannot write the key file " + path);
    }
    return ok;
}

// What Protect needs before it encrypts: a secret short enough and the key.
bool ProtectionKey(const std::string& secret, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string* error) {
    // At most 127 bytes pass, which leaves at least one zero of padding to mark the end.
    if (secret.size() >= kPlainSize) {
        SetError(error, "The secret is too long");
        return false;
    }
    return LoadOrCreateKey(true, key, error);
}

}  // namespace

std::string KeyFilePath() { return GRegistry::SettingsDirectory() + "/Kalvora.key"; }

bool Protect(const std::string& secret, std::vector<std::uint8_t>& out, std::string* error) {
    out.clear();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ProtectionKey(secret, key, error))
        return false;
    unsigned char plain[kPlainSize] = {};
    std::memcpy(plain, secret.data(), secret.size());
    out.resize(kProtectedSize);
    unsigned char* nonce = out.data();
    // A fresh nonce for each call, as secretbox must not use one twice with the same key. It is
    // stored in the clear at the front.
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

bool CanProtect(const std::string& secret, std::string* error) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ProtectionKey(secret, key, error))
        return false;
    // Only whether a key can be had was asked, so the key itself is dropped.
    sodium_memzero(key, sizeof key);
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
    // Of the 168 bytes, the first 24 are the nonce and the other 144 the MAC and text. The MAC is
    // checked before anything is decrypted, so a changed byte or another key gives an error, not
    // garbage.
    const int rc = crypto_secretbox_open_easy(plain, data + crypto_secretbox_NONCEBYTES,
                                              size - crypto_secretbox_NONCEBYTES, data, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        SetError(error, "The protected form does not decrypt with this user's key");
        return false;
    }
    // The text ends at the first padding zero: a secret of 3 bytes was stored with 125 zeros after
    // it.
    secret.assign(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kPlainSize - 1));
    sodium_memzero(plain, sizeof plain);
    return true;
}

}  // namespace protecteddata
