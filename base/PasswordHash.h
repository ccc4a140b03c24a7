#pragma once
// The log-stop password is kept only as an Argon2id hash string.

#include <cstddef>
#include <string>

struct SettingsRecord;

// Initialises libsodium once per process; false when it cannot be used.
bool SodiumReady();

// True when the field holds a hash string rather than text of an older version.
bool IsPasswordHash(const char* field);

// Hashes `password` (UTF-8) into the record; an empty password clears it. False when hashing failed
// (the record is then unchanged).
bool SetStopPassword(SettingsRecord& record, const std::string& password);

// True when `entry` matches the stored hash. With no password set only an empty entry matches.
bool VerifyStopPassword(const SettingsRecord& record, const std::string& entry);

// Replaces a clear-text stop password (Windows-1252, from an older version) by its hash.
// True when the record was changed.
bool UpgradeClearStopPassword(SettingsRecord& record);

// Overwrites memory that held a secret, in a way the compiler cannot drop.
void SecureWipe(void* data, std::size_t size);
