#pragma once
// Per-user protection of small secrets (the SMTP password): secretbox with a
// random 32-byte key in a file beside the settings, readable by its owner only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace protecteddata {

// Secrets are padded to this many bytes so the stored form has one size and
// does not reveal the secret's length.
constexpr std::size_t kPlainSize = 128;
// nonce + MAC + padded secret
constexpr std::size_t kProtectedSize = 24 + 16 + kPlainSize;

// Path of the key file (in GRegistry::SettingsDirectory()).
std::string KeyFilePath();

// Encrypts `secret` (at most kPlainSize - 1 bytes). Creates the key file on first
// use. False when the key cannot be had (e.g. a key file of the wrong size or
// one that others may read) or the secret is too long.
bool Protect(const std::string& secret, std::vector<std::uint8_t>& out, std::string* error = nullptr);

// Whether Protect(secret) can succeed now: the secret is short enough and the
// key can be had (made on first use, as Protect makes it). False with the
// reason Protect would give; lets a caller refuse before it writes anything.
bool CanProtect(const std::string& secret, std::string* error = nullptr);

// Decrypts a protected form. False (and `secret` empty) when it does not
// decrypt: another user's key, corruption, wrong size, no usable key.
bool Unprotect(const std::uint8_t* data, std::size_t size, std::string& secret, std::string* error = nullptr);

}  // namespace protecteddata
