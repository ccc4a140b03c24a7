#pragma once
// The live view's access token: kept protected in the settings store (the
// desktop's "Setup > Remote View…" and the recorder share it), or in a token
// file the user names.

#include <string>

namespace remote {

inline constexpr const char* kRemoteViewKey = "Software\\Velmark\\Kalvora Beta\\Settings\\Remote View";

// The stored token; a new one is made and stored when none is there. False
// with a reason when the protected store cannot be used.
bool StoredToken(std::string& token, std::string& error);
// Replaces the stored token by a new one ("New token").
bool NewStoredToken(std::string& token, std::string& error);

// The token of a token file (its first line); a missing file is made with a new
// token, readable by its owner only. A file that others may read is refused.
bool TokenFromFile(const std::string& path, std::string& token, std::string& error);

}  // namespace remote
