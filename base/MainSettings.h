#pragma once
// The main settings record with its companions, loaded from and saved to the
// settings key RegKey::Settings.

#include "base/EmailNotificationRecord.h"
#include "base/SettingsRecord.h"

#include <string>

struct MainSettings {
    static constexpr std::size_t kMaxPrintComment = 4095;

    int weightingIndex = 0;  // 0 A, 2 C, 6 Z
    SettingsRecord record;
    std::string printComment;
    bool fahrenheit = false;
    bool tabSeparatedExport = false;
    EmailNotificationRecord email;
};

// Value names under RegKey::Settings.
namespace MainSettingsValue {
inline constexpr const char* Weighting = "SPL Weighting";
inline constexpr const char* Settings = "Settings";
inline constexpr const char* PrintComment = "Print Comment";
inline constexpr const char* Fahrenheit = "Fahrenheit";
inline constexpr const char* TabSeparated = "Tab Separated Log Export";
inline constexpr const char* Email = "Email Notification";
inline constexpr const char* EmailPassword = "Email Password";  // protected form of the SMTP password
}  // namespace MainSettingsValue

// Reads the chain of values in order and stops at the first one that cannot be
// read; everything not read keeps its current (default) value. A stop password
// still held as clear text is replaced by its hash and written back at once.
// Returns true when the whole chain was read.
bool LoadMainSettings(MainSettings& settings);

// Writes every value; the SMTP password only in protected form. True when all writes succeeded.
bool SaveMainSettings(const MainSettings& settings);
