/*
 * Stores, checks and upgrades the stop password in a SettingsRecord using libsodium's password
 * hashing. The field has three states: empty for no password, a hash string, or clear text, which
 * UpgradeClearStopPassword converts through SetStopPassword.
 */
#include "base/PasswordHash.h"

#include "base/Codepage.h"
#include "base/SettingsRecord.h"

#include <sodium.h>

#include <cstring>

// The size includes the terminating zero, so a complete hash string fits the field.
static_assert(crypto_pwhash_STRBYTES <= SettingsRecord::kHashSize);

bool SodiumReady() {
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The
    // static keeps the first answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool IsPasswordHash(const char* field) { return std::strncmp(field, "$argon2", 7) == 0; }

bool SetStopPassword(SettingsRecord& record, const std::string& password) {
    if (password.empty()) {
        sodium_memzero(record.stopPasswordHash, sizeof record.stopPasswordHash);
        return true;
    }
    if (!SodiumReady())
        return false;
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    // Clearing first removes the tail of a longer earlier text.
    std::memset(record.stopPasswordHash, 0, sizeof record.stopPasswordHash);
    std::memcpy(record.stopPasswordHash, hash, strnlen(hash, sizeof hash - 1));
    return true;
}

bool VerifyStopPassword(const SettingsRecord& record, const std::string& entry) {
    const std::size_t n = strnlen(record.stopPasswordHash, sizeof record.stopPasswordHash);
    if (n == 0)
        return entry.empty();
    // Clear text never matches, even if equal; it must be upgraded first.
    if (!IsPasswordHash(record.stopPasswordHash) || !SodiumReady())
        return false;
    const std::string hash(record.stopPasswordHash, n);
    return crypto_pwhash_str_verify(hash.c_str(), entry.data(), entry.size()) == 0;
}

bool UpgradeClearStopPassword(SettingsRecord& record) {
    const std::size_t n = strnlen(record.stopPasswordHash, sizeof record.stopPasswordHash);
    if (n == 0 || IsPasswordHash(record.stopPasswordHash))
        return false;
    // Older versions kept the text in the program's 8-bit code page; entries arrive as UTF-8.
    std::string clear = Cp1252ToUtf8(std::string_view(record.stopPasswordHash, n));
    // If hashing fails, the clear text stays in the record and false tells the caller nothing
    // changed.
    const bool ok = SetStopPassword(record, clear);
    sodium_memzero(clear.data(), clear.size());
    return ok;
}

void SecureWipe(void* data, std::size_t size) {
    sodium_memzero(data, size);
}
