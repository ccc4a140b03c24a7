#include "base/MainSettings.h"

#include "base/SettingsEntries.h"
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

using M = MainSettings;
namespace V = MainSettingsValue;

// The record holding the SMTP password without it; the password has a value of its own.
settings::Entry<M> EmailEntry() {
    return settings::Record<M, EmailNotificationRecord::kSize>(
        V::Email, [](const std::uint8_t* b, std::size_t n, M& s) { return s.email.Deserialize(b, n); },
        [](const M& s, std::uint8_t* out) {
            EmailNotificationRecord stored = s.email;
            sodium_memzero(stored.password, sizeof stored.password);
            std::uint8_t image[EmailNotificationRecord::kSize];
            stored.Serialize(image);
            std::memcpy(out, image, sizeof image);
        });
}

// Never ends the chain: a password that does not decrypt is an empty one.
// An all-zero form never decrypts, so it stands for "no password" (and for one
// that could not be protected: better lost than stored in the clear).
settings::Entry<M> EmailPasswordEntry() {
    return {V::EmailPassword,
            [](GRegistry& reg, M& s) {
                RestoreEmailPassword(reg, s.email);
                return true;
            },
            [](GRegistry& reg, const M& s) {
                std::vector<std::uint8_t> blob(protecteddata::kProtectedSize, 0);
                const std::size_t pwLen = strnlen(s.email.password, sizeof s.email.password);
                bool protectedOk = true;
                if (pwLen > 0)
                    protectedOk = protecteddata::Protect(std::string(s.email.password, pwLen), blob);
                if (!protectedOk)
                    blob.assign(protecteddata::kProtectedSize, 0);
                return reg.WriteRecord(V::EmailPassword, blob.data(), blob.size()) && protectedOk;
            }};
}

settings::Entry<M> SettingsRecordEntry() {
    return settings::Record<M, SettingsRecord::kStoredSize>(
        V::Settings,
        [](const std::uint8_t* b, std::size_t n, M& s) {
            SettingsRecord record;
            if (!record.Deserialize(b, n))
                return false;
            s.record = record;
            return true;
        },
        [](const M& s, std::uint8_t* out) {
            std::uint8_t buf[SettingsRecord::kStoredSize];
            s.record.Serialize(buf);
            std::memcpy(out, buf, sizeof buf);
        });
}

settings::Entry<M> PrintCommentEntry() {
    return {V::PrintComment,
            [](GRegistry& reg, M& s) {
                char comment[M::kMaxPrintComment + 1] = {};
                if (!reg.ReadText(V::PrintComment, comment, sizeof comment))
                    return false;
                s.printComment = comment;
                return true;
            },
            [](GRegistry& reg, const M& s) {
                return reg.WriteText(V::PrintComment, s.printComment.substr(0, M::kMaxPrintComment));
            }};
}

const settings::EntryList<M> kMainEntries{
    RegKey::Settings, settings::Reading::Chain,
    {
        settings::IntOr(V::Weighting, &M::weightingIndex, 0, kMaxWeightingIndex, 0),
        SettingsRecordEntry(),
        PrintCommentEntry(),
        settings::Bool(V::Fahrenheit, &M::fahrenheit),
        settings::Bool(V::TabSeparated, &M::tabSeparatedExport),
        EmailEntry(),
        EmailPasswordEntry(),
    }};

constexpr int kRecordEntry = 2;  // entries read up to and with the settings record

// The settings record alone, for writing it back at once.
const settings::EntryList<M> kRecordEntries{RegKey::Settings, settings::Reading::Chain, {SettingsRecordEntry()}};

}  // namespace

bool LoadMainSettings(MainSettings& s) {
    const int read = kMainEntries.Load(s);
    if (read >= kRecordEntry && UpgradeClearStopPassword(s.record))
        kRecordEntries.Save(s);  // the clear text must not stay on disk
    return read == static_cast<int>(kMainEntries.entries.size());
}

bool SaveMainSettings(const MainSettings& s) { return kMainEntries.Save(s); }
