#include "base/MainSettings.h"

#include "base/GRegistry.h"
#include "base/PasswordHash.h"
#include "base/ProtectedData.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxWeightingIndex = 8;

// Puts the SMTP password back from its protected form; anything that does not
// decrypt leaves the field empty.
void RestoreEmailPassword(GRegistry& reg, EmailNotificationRecord& email) {
    sodium_memzero(email.password, sizeof email.password);
    std::uint8_t blob[protecteddata::kProtectedSize];
    if (!reg.ReadRecord(MainSettingsValue::EmailPassword, blob, sizeof blob))
        return;
    std::string secret;
    if (protecteddata::Unprotect(blob, sizeof blob, secret)) {
        std::memcpy(email.password, secret.data(), std::min(secret.size(), sizeof email.password - 1));
        sodium_memzero(secret.data(), secret.size());
    }
}

bool WriteSettingsRecord(GRegistry& reg, const SettingsRecord& record) {
    std::uint8_t buf[SettingsRecord::kStoredSize];
    record.Serialize(buf);
    return reg.WriteRecord(MainSettingsValue::Settings, buf, sizeof buf);
}

// Returns true when the whole chain was read; `upgraded` tells whether the
// stored record held a clear-text stop password.
bool ReadChain(GRegistry& reg, MainSettings& s, bool& upgraded) {
    int weighting = 0;
    if (!reg.ReadInt(MainSettingsValue::Weighting, weighting))
        return false;
    s.weightingIndex = weighting >= 0 && weighting <= kMaxWeightingIndex ? weighting : 0;

    std::vector<std::uint8_t> buf(SettingsRecord::kStoredSize);
    if (!reg.ReadRecord(MainSettingsValue::Settings, buf.data(), buf.size()))
        return false;
    SettingsRecord record;
    if (!record.Deserialize(buf.data(), buf.size()))
        return false;
    upgraded = UpgradeClearStopPassword(record);
    s.record = record;

    char comment[MainSettings::kMaxPrintComment + 1] = {};
    if (!reg.ReadText(MainSettingsValue::PrintComment, comment, sizeof comment))
        return false;
    s.printComment = comment;

    if (!reg.ReadBool(MainSettingsValue::Fahrenheit, s.fahrenheit))
        return false;
    if (!reg.ReadBool(MainSettingsValue::TabSeparated, s.tabSeparatedExport))
        return false;

    std::vector<std::uint8_t> email(EmailNotificationRecord::kSize);
    if (!reg.ReadRecord(MainSettingsValue::Email, email.data(), email.size()))
        return false;
    if (!s.email.Deserialize(email.data(), email.size()))
        return false;
    RestoreEmailPassword(reg, s.email);
    return true;
}

}  // namespace

bool LoadMainSettings(MainSettings& s) {
    bool upgraded = false;
    bool complete = false;
    {
        GRegistry reg;
        if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, false))
            return false;
        complete = ReadChain(reg, s, upgraded);
    }
    if (upgraded) {
        // The clear text must not stay on disk.
        GRegistry w;
        if (w.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true))
            WriteSettingsRecord(w, s.record);
    }
    return complete;
}

bool SaveMainSettings(const MainSettings& s) {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true))
        return false;
    bool ok = reg.WriteInt(MainSettingsValue::Weighting, s.weightingIndex);
    ok = WriteSettingsRecord(reg, s.record) && ok;

    EmailNotificationRecord stored = s.email;
    sodium_memzero(stored.password, sizeof stored.password);
    std::uint8_t image[EmailNotificationRecord::kSize];
    stored.Serialize(image);
    ok = reg.WriteRecord(MainSettingsValue::Email, image, sizeof image) && ok;

    // An all-zero form never decrypts, so it stands for "no password" (and for
    // one that could not be protected: better lost than stored in the clear).
    std::vector<std::uint8_t> blob(protecteddata::kProtectedSize, 0);
    const std::size_t pwLen = strnlen(s.email.password, sizeof s.email.password);
    bool protectedOk = true;
    if (pwLen > 0)
        protectedOk = protecteddata::Protect(std::string(s.email.password, pwLen), blob);
    if (!protectedOk)
        blob.assign(protecteddata::kProtectedSize, 0);
    ok = reg.WriteRecord(MainSettingsValue::EmailPassword, blob.data(), blob.size()) && protectedOk && ok;

    std::string comment = s.printComment.substr(0, MainSettings::kMaxPrintComment);
    ok = reg.WriteText(MainSettingsValue::PrintComment, comment) && ok;
    ok = reg.WriteBool(MainSettingsValue::Fahrenheit, s.fahrenheit) && ok;
    ok = reg.WriteBool(MainSettingsValue::TabSeparated, s.tabSeparatedExport) && ok;
    return ok;
}
