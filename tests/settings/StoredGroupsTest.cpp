// The groups kept under keys of their own (the microphone list, the log's
// default information, the live view's choices and token, the publishing
// choices) read what an earlier build stored: values it wrote, values another
// program left (out of range, unreadable, of the wrong kind) by the rules it
// had for them, and a settings folder it wrote (fixture/groups).

#include "base/GRegistry.h"
#include "base/ProtectedData.h"
#include "base/SettingsRecord.h"
#include "log/CLogFrameCore.h"
#include "log/LeqFormat.h"
#include "mic/MicData.h"
#include "remote/PublishingSettings.h"
#include "remote/RemoteToken.h"
#include "remote/RemoteViewSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace leq;

namespace {

// A value as another program or an earlier build left it: a text, or bytes.
struct Raw {
    std::string name;
    std::string value;
    // Chooses the kind of value stored, WriteRecord or WriteText. The readers tell the two apart,
    // so the same characters can be usable as a text and unreadable as bytes.
    bool bytes = false;
};

// The store holds these values and nothing else; the key file stays.
void StoreOnly(const char* key, const std::vector<Raw>& values) {
    // Protected forms in the case tables are made before this runs. They can still be decrypted
    // afterwards because only the settings file goes, not the key. A file that does not exist yet
    // is no error here.
    std::filesystem::remove(GRegistry::SettingsFile());
    GRegistry reg;
    ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, key, true));
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    for (const Raw& v : values)
        ASSERT_TRUE(v.bytes ? reg.WriteRecord(v.name.c_str(), v.value.data(), v.value.size())
                            : reg.WriteText(v.name.c_str(), v.value));
}

std::string Bytes(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// EXPECT instead of ASSERT, because ASSERT needs a function that returns void. After a failure the
// caller gets whatever the blob holds.
std::string Protected(const std::string& secret) {
    std::vector<std::uint8_t> blob;
    EXPECT_TRUE(protecteddata::Protect(secret, blob));
    return Bytes(blob);
}

// ---- the microphone list -----------------------------------------------------

std::vector<Raw> MicItem(unsigned i, const std::string& name, const std::string& sens, const std::string& date,
                         const std::string& verified) {
    // Pads the index to four digits: 0 gives "Name0000" and 12 gives "Name0012". This holds up to
    // 99; 100 would come out with five digits.
    const std::string n = (i < 10 ? "000" : "00") + std::to_string(i);
    return {{"Name" + n, name}, {"Sens" + n, sens}, {"Date" + n, date}, {"VerifiedDate" + n, verified}};
}

// Keeps the order of the parts and does not look for duplicate names; a name given twice would
// simply be written twice.
std::vector<Raw> Joined(std::initializer_list<std::vector<Raw>> parts) {
    std::vector<Raw> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Fills the store by hand, value by value, and lets the list read it. This pins down how forgiving
// the reader is with single values and where it stops.
TEST(StoredGroups, TheMicrophoneListReadsAsItWasKept) {
    const testsupport::ScopedSettingsDir dir;
    struct Case {
        const char* what;
        std::vector<Raw> stored;
        std::vector<MicListEntry> expected;
    };
    const std::string longName(300, 'n'), longDate(256, 'v');
    // Item 1 is complete, but its name is flagged as bytes below. The list must therefore end
    // after item 0, just as if the name were missing.
    std::vector<Raw> itemOneAsBytes = MicItem(1, "Back", "40", "2", "");
    itemOneAsBytes[0].bytes = true;
    // Stored sensitivities are a thousand times the loaded ones: "50.5" becomes 0.0505. Numbers
    // stop at the first character that does not fit, so "12.5 mV" gives 0.0125 and "  42x" gives
    // 42. A decimal comma counts as a point ("0,5" gives 0.0005), text without a number gives 0,
    // and a date of "-1" wraps to 4294967295. In the second case item 2 lacks its date, so item 3
    // is not reached although it is complete.
    const Case cases[] = {
        {"the sensitivity is kept in mV/Pa, the date as seconds in text",
         MicItem(0, "C:\\Mics\\Front.mic", "50.5", "1700000000", "2025-12-01"),
         {{"C:\\Mics\\Front.mic", 0.0505, 1700000000u, "2025-12-01"}}},
        {"the first item short of a value ends the list",
         Joined({MicItem(0, "A", "1", "1", "a"), MicItem(1, "B", "2", "2", "b"),
                 {{"Name0002", "C"}, {"Sens0002", "3"}, {"VerifiedDate0002", "c"}}, MicItem(3, "D", "4", "4", "d")}),
         {{"A", 0.001, 1u, "a"}, {"B", 0.002, 2u, "b"}}},
        {"numbers are read as far as they go",
         Joined({MicItem(0, "A", "12.5 mV", "  42x", ""), MicItem(1, "B", "abc", "-1", ""), MicItem(2, "C", "0,5", "", "")}),
         {{"A", 0.0125, 42u, ""}, {"B", 0.0, 4294967295u, ""}, {"C", 0.0005, 0u, ""}}},
        {"texts longer than 255 bytes are cut", MicItem(0, longName, "1", "1", longDate),
         {{longName.substr(0, 255), 0.001, 1u, longDate.substr(0, 255)}}},
        {"a value kept as bytes cannot be read and ends the list",
         Joined({MicItem(0, "A", "1", "1", ""), itemOneAsBytes}), {{"A", 0.001, 1u, ""}}},
        {"a list that does not start at 0 is empty", MicItem(1, "B", "2", "2", "b"), {}},
    };
    for (const Case& c : cases) {
        StoreOnly(RegKey::MicCal, c.stored);
        // The list has no separate load step here, so it must be constructed after the store is
        // filled.
        const CMicCompLoader list;
        const std::vector<MicListEntry>& got = list.Entries();
        // Ends the test on a wrong count, as the loop below indexes both lists by the same number.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
            // The scaling from mV can leave a rounding error in the last bits, so the comparison
            // allows for a few of them.
            EXPECT_DOUBLE_EQ(got[i].sensitivity, c.expected[i].sensitivity) << c.what;
            EXPECT_EQ(got[i].date, c.expected[i].date) << c.what;
            EXPECT_EQ(got[i].verifiedDate, c.expected[i].verifiedDate) << c.what;
        }
    }
}

// ---- the log's default information -------------------------------------------

LogInfoBlock FilledInfo() {
    // Fields not set here keep the values of MakeDefaultInfo. The ones set let a test tell a block
    // that was read from one that fell back to the defaults.
    LogInfoBlock b = MakeDefaultInfo();
    SetTextField(b.engineer, "Kim");
    SetTextField(b.company, "Velmark Acoustics");
    SetTextField(b.event, "Night run");
    SetTextField(b.place, "Hall 2");
    b.temperature = 21.5;
    b.guideline = kGuidelineBritish;
    return b;
}

std::string InfoImage(const LogInfoBlock& b, std::size_t size = LogInfoBlock::kSize) {
    // The buffer has the full size while the block is encoded and is cut only afterwards, so a
    // short image is a true beginning of a whole one.
    std::vector<std::uint8_t> img(LogInfoBlock::kSize);
    EncodeInfo(b, img.data());
    img.resize(size);
    return Bytes(img);
}

// Shows that a stored block is taken whole or not at all: the version, the length and the kind of
// value must fit, or the defaults stand.
TEST(StoredGroups, TheDefaultInformationIsTakenOnlyAsABlockOfThisVersion) {
    const testsupport::ScopedSettingsDir dir;
    LogInfoBlock older = FilledInfo();
    // Only the version number differs from a usable block, so nothing else can be the reason for
    // passing it over.
    older.infoVersion = kInfoVersionOld;
    LogInfoBlock otherProgram = FilledInfo();
    SetTextField(otherProgram.programVersion, "Version 0.9");
    // The block stored under "Version 0.9" is expected back with kProgramVersion in that field:
    // loading keeps the user's entries but not the name of the program version that wrote them.
    LogInfoBlock taken = FilledInfo();
    SetTextField(taken.programVersion, kProgramVersion);
    struct Case {
        const char* what;
        Raw stored;
        bool read;
        LogInfoBlock expected;
    };
    const Case cases[] = {
        {"a block of this version, under the program's own version", {"LogInfo", InfoImage(otherProgram), true}, true, taken},
        {"a block of the older version is passed over", {"LogInfo", InfoImage(older), true}, false, MakeDefaultInfo()},
        {"a block a byte short is passed over", {"LogInfo", InfoImage(FilledInfo(), LogInfoBlock::kSize - 1), true}, false,
         MakeDefaultInfo()},
        {"a text is passed over", {"LogInfo", "Kim"}, false, MakeDefaultInfo()},
    };
    for (const Case& c : cases) {
        StoreOnly(RegKey::LogFrame, {c.stored});
        SettingsRecord settings{};
        CLogFrameCore log(settings);
        // No load has been asked for yet, so this checks what the constructor took from the store.
        EXPECT_TRUE(log.defaultInfo == c.expected) << c.what;
        // The running log's own information is compared only where a stored block was taken; for
        // the other cases this test leaves it open.
        if (c.read) {
            EXPECT_TRUE(log.info == c.expected) << c.what;
        }
        // Loading again tells by its result whether the stored block was usable, which the default
        // values alone would not show.
        EXPECT_EQ(log.LoadDefaultInfo(), c.read) << c.what;
    }
}

// ---- the live view's choices and token ---------------------------------------

RemoteViewSettings Viewed(bool enabled, const char* address, std::uint16_t port, const char* loggerName) {
    RemoteViewSettings s;
    s.enabled = enabled;
    s.address = address;
    s.port = port;
    s.loggerName = loggerName;
    return s;
}

// Unlike the information block, these values stand alone: one that cannot be used falls back to
// its default and leaves its neighbours as stored.
TEST(StoredGroups, TheLiveViewsChoicesAreReadEachOnItsOwn) {
    const testsupport::ScopedSettingsDir dir;
    using S = RemoteViewSettings;
    const RemoteViewSettings defaults;
    struct Case {
        const char* what;
        std::vector<Raw> stored;
        RemoteViewSettings expected;
    };
    const Case cases[] = {
        {"all usable",
         {{S::kEnabledValue, "true"}, {S::kAddressValue, "10.0.0.7"}, {S::kPortValue, "8181"}, {S::kLoggerNameValue, "Stage left"}},
         Viewed(true, "10.0.0.7", 8181, "Stage left")},
        {"none usable: each keeps its default",
         {{S::kEnabledValue, "yes"}, {S::kAddressValue, "stage.local"}, {S::kPortValue, "0"},
          {S::kLoggerNameValue, std::string(S::kMaxText + 1, 'x')}},
         defaults},
        {"one unusable value leaves the others",
         {{S::kEnabledValue, "TRUE"}, {S::kAddressValue, "::1"}, {S::kPortValue, "65536"},
          {S::kLoggerNameValue, std::string(S::kMaxText, 'x')}},
         Viewed(true, "::1", S::kPortDefault, std::string(S::kMaxText, 'x').c_str())},
        {"a port is read as far as its digits go", {{S::kPortValue, "8081x"}, {S::kAddressValue, "10.0.0.300"}},
         Viewed(false, "127.0.0.1", 8081, "")},
        {"values kept as bytes are unreadable",
         {{S::kEnabledValue, "true", true}, {S::kPortValue, "81", true}, {S::kLoggerNameValue, "x", true}}, defaults},
        {"a negative port", {{S::kPortValue, "-5"}}, defaults},
    };
    for (const Case& c : cases) {
        StoreOnly(remote::kRemoteViewKey, c.stored);
        EXPECT_EQ(RemoteViewSettings::Load(), c.expected) << c.what;
    }
}

bool LooksLikeAToken(const std::string& t) {
    // npos means that no character lies outside the set. Capital letters are not in it, so
    // "ABCDEF" fails.
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// StoredToken hands out a usable token in every case here. What differs is whether it is the
// stored one or a new one that takes its place.
TEST(StoredGroups, AStoredTokenIsKeptOnlyWhenItDecryptsToAUsableOne) {
    const testsupport::ScopedSettingsDir dir;
    const std::string good = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        std::vector<Raw> stored;
        bool kept;
    };
    // The second case decrypts properly and has 32 characters, but its letters are capitals, so it
    // is refused on its content. The next two fail earlier: one has the right size but no valid
    // content, the other lacks its first byte. The text case holds the good token itself,
    // unprotected, and must not be accepted. In the last the key exists, but without a token.
    const Case cases[] = {
        {"a usable token", {{"Token", Protected(good), true}}, true},
        {"one that is not 32 hex digits", {{"Token", Protected("0123456789ABCDEF0123456789ABCDEF"), true}}, false},
        {"bytes that do not decrypt", {{"Token", std::string(protecteddata::kProtectedSize, 'x'), true}}, false},
        {"a form of the wrong size", {{"Token", Protected(good).substr(1), true}}, false},
        {"a text", {{"Token", good}}, false},
        {"none", {{"Enabled", "true"}}, false},
    };
    for (const Case& c : cases) {
        StoreOnly(remote::kRemoteViewKey, c.stored);
        std::string token, error;
        // Success is expected even where nothing usable is stored, since a new token is then made.
        ASSERT_TRUE(remote::StoredToken(token, error)) << c.what << ": " << error;
        EXPECT_TRUE(LooksLikeAToken(token)) << c.what;
        EXPECT_EQ(token == good, c.kept) << c.what;
        std::string again;
        ASSERT_TRUE(remote::StoredToken(again, error)) << c.what;
        // A replacement that was only returned and not stored would come out different on the
        // second call.
        EXPECT_EQ(again, token) << c.what << ": a new token is stored";
    }
}

// ---- the publishing choices --------------------------------------------------

remote::PublishingSettings Choices() {
    // Every field gets a value, so one that was lost on the way shows up in a comparison.
    // Designated initialisers must follow the order in which the fields are declared.
    return {.enabled = true,
            .host = "broker.local",
            .port = 8883,
            .prefix = "kalvora/stage",
            .user = "stage1",
            .password = "correct horse",
            .caFile = "/etc/kalvora/ca.pem",
            .certFile = "/etc/kalvora/cert.pem",
            .keyFile = "/etc/kalvora/key.pem",
            .clientId = "desk-1"};
}

// The same rule as for the live view, with one value that is stored encrypted: a password that
// cannot be recovered becomes empty and the remaining choices stay in force.
TEST(StoredGroups, ThePublishingChoicesAreReadEachOnItsOwn) {
    const testsupport::ScopedSettingsDir dir;
    const remote::PublishingSettings full = Choices();
    remote::PublishingSettings noPassword = full;
    noPassword.password.clear();
    // Built from the defaults, so the last case also shows that values absent from the store keep
    // theirs.
    remote::PublishingSettings portOnly;
    portOnly.port = 65535;
    // The password is left out, so the cases below can add it in different forms while everything
    // else stays equal.
    const std::vector<Raw> texts = {{"Enabled", "true"},
                                    {"Host", "broker.local"},
                                    {"Port", "8883"},
                                    {"TopicPrefix", "kalvora/stage"},
                                    {"User", "stage1"},
                                    {"CaFile", "/etc/kalvora/ca.pem"},
                                    {"CertFile", "/etc/kalvora/cert.pem"},
                                    {"KeyFile", "/etc/kalvora/key.pem"},
                                    {"ClientId", "desk-1"}};
    struct Case {
        const char* what;
        std::vector<Raw> stored;
        remote::PublishingSettings expected;
    };
    // The zero-filled form has the right size and fails only when decrypted; the one with an added
    // "x" is a byte too long. A clear-text password is ignored even though it is the right one.
    // "on" is not taken as true, so that case ends with the defaults throughout.
    const Case cases[] = {
        {"all usable, the password protected", Joined({texts, {{"Password", Protected("correct horse"), true}}}), full},
        {"a password that does not decrypt is none",
         Joined({texts, {{"Password", std::string(protecteddata::kProtectedSize, '\0'), true}}}), noPassword},
        {"a password of the wrong size is none",
         Joined({texts, {{"Password", Protected("correct horse") + "x", true}}}), noPassword},
        {"a password in clear text is none", Joined({texts, {{"Password", "correct horse"}}}), noPassword},
        {"a port below 0 keeps the default", {{"Port", "-1"}, {"Enabled", "on"}}, remote::PublishingSettings{}},
        {"a port above 65535 keeps the default", {{"Port", "70000"}}, remote::PublishingSettings{}},
        {"the highest port", {{"Port", "65535"}}, portOnly},
    };
    for (const Case& c : cases) {
        StoreOnly(remote::kPublishingKey, c.stored);
        EXPECT_EQ(remote::LoadPublishingSettings(), c.expected) << c.what;
    }
}

// ---- a settings folder of an earlier build ------------------------------------

// The values fixture/groups was written from (the microphone list as another
// program keeps it); none is a default.
struct WrittenGroups {
    // The second microphone has an empty verified date. That value is stored but empty, which must
    // not end the list the way a missing one does.
    std::vector<MicListEntry> mics{{"C:\\Mics\\Front.mic", 0.0505, 1700000000u, "2025-12-01"},
                                   {"Back", 0.01225, 1700003600u, ""}};
    LogInfoBlock info = FilledInfo();
    RemoteViewSettings view = Viewed(true, "192.168.1.20", 8181, "Stage left");
    // Has to match what the protected form in the fixture decrypts to, which works only with the
    // fixture's own key.
    std::string token = "177bd12843965c2340af17029ee3f965";
    remote::PublishingSettings publishing = Choices();
};

// The fixture's key beside the settings, readable by its owner only as the key must be.
void TakeFixtureKey() {
    const std::string key = protecteddata::KeyFilePath();
    // Throws if a key file is already there, so this must run in a fresh settings folder, before
    // anything in it has made a key.
    std::filesystem::copy_file(KALVORA_GROUPS_FIXTURE "/Kalvora.key", key);
    // The copy takes over the mode of the fixture file, which depends on how the source tree was
    // checked out.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
}

// Reads real files through the same loaders the other tests use, so a change to the stored form
// shows here even if writer and reader were changed together.
TEST(StoredGroups, AFolderOfAnEarlierBuildReadsBackToItsValues) {
    const testsupport::ScopedSettingsDir dir;
    const WrittenGroups w;
    std::filesystem::copy_file(KALVORA_GROUPS_FIXTURE "/Kalvora.ini", GRegistry::SettingsFile());
    // Needed before the token and the password are read. With another key neither would decrypt:
    // the password would come back empty and the token would be replaced by a new one.
    TakeFixtureKey();

    const CMicCompLoader list;
    const std::vector<MicListEntry>& mics = list.Entries();
    ASSERT_EQ(mics.size(), w.mics.size());
    for (std::size_t i = 0; i < mics.size(); ++i) {
        EXPECT_EQ(mics[i].name, w.mics[i].name);
        EXPECT_DOUBLE_EQ(mics[i].sensitivity, w.mics[i].sensitivity);
        EXPECT_EQ(mics[i].date, w.mics[i].date);
        EXPECT_EQ(mics[i].verifiedDate, w.mics[i].verifiedDate);
    }

    SettingsRecord settings{};
    CLogFrameCore log(settings);
    EXPECT_TRUE(log.defaultInfo == w.info);

    EXPECT_EQ(RemoteViewSettings::Load(), w.view);
    std::string token, error;
    ASSERT_TRUE(remote::StoredToken(token, error)) << error;
    // StoredToken also succeeds when it had to make a new token, so only this comparison shows
    // that the fixture's token was read.
    EXPECT_EQ(token, w.token);
    EXPECT_EQ(remote::LoadPublishingSettings(), w.publishing);
}

// The same values written now give the same file, but for the protected
// forms: each is made with a fresh nonce.
TEST(StoredGroups, TheValuesAreWrittenAsAnEarlierBuildWroteThem) {
    const testsupport::ScopedSettingsDir dir;
    const WrittenGroups w;
    // Comes before the first save, because the copy fails once the folder has a key of its own.
    TakeFixtureKey();
    ASSERT_TRUE(CMicCompLoader::Save(w.mics));
    SettingsRecord settings{};
    {
        CLogFrameCore log(settings);
        log.defaultInfo = w.info;
        ASSERT_TRUE(log.SaveDefaultInfo());
    }
    ASSERT_TRUE(w.view.Save());
    std::string error;
    ASSERT_TRUE(remote::SavePublishingSettings(w.publishing, error)) << error;
    std::string token;
    // This token differs from the one in the fixture. That does no harm, as the token line is left
    // out of the comparison.
    ASSERT_TRUE(remote::NewStoredToken(token, error)) << error;
    // The backslash and the "=" tie the match to the whole name of a value. The other lines stay
    // in their order, so a changed order counts as a difference too. Adding the line ends again
    // makes a missing one at the end of the file irrelevant.
    const auto withoutProtected = [](const std::string& text) {
        std::istringstream in(text);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.find("\\Password=") == std::string::npos && line.find("\\Token=") == std::string::npos)
                kept += line + "\n";
        return kept;
    };
    const std::string now = testsupport::ReadWholeFile(GRegistry::SettingsFile());
    EXPECT_EQ(withoutProtected(now), withoutProtected(testsupport::ReadWholeFile(KALVORA_GROUPS_FIXTURE "/Kalvora.ini")));
    // Guards the filter itself: if it had found nothing to leave out, the comparison above would
    // say nothing about the protected values.
    EXPECT_NE(withoutProtected(now), now);
    // The password line was left out above, so it is checked by reading it back.
    EXPECT_EQ(remote::LoadPublishingSettings(), w.publishing);
}

TEST(StoredGroups, WhatIsSavedLoadsBack) {
    const testsupport::ScopedSettingsDir dir;
    std::vector<MicListEntry> mics;
    // Twelve entries take the index into two digits. The last one is "Mic 11" with 0.012 and
    // "2026-01-21".
    for (unsigned i = 0; i < 12; ++i)
        mics.push_back({"Mic " + std::to_string(i), 0.001 * (i + 1), 1700000000u + i, "2026-01-" + std::to_string(i + 10)});
    // After three entries are saved over twelve, the old items 3 to 11 must not turn up again, and
    // saving none must leave an empty list.
    for (std::size_t n : {std::size_t{12}, std::size_t{3}, std::size_t{0}}) {  // a shorter list over a longer one
        ASSERT_TRUE(CMicCompLoader::Save({mics.begin(), mics.begin() + static_cast<std::ptrdiff_t>(n)}));
        const CMicCompLoader list;
        ASSERT_EQ(list.Entries().size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(list.Entries()[i].name, mics[i].name);
            EXPECT_DOUBLE_EQ(list.Entries()[i].sensitivity, mics[i].sensitivity);
            EXPECT_EQ(list.Entries()[i].date, mics[i].date);
            EXPECT_EQ(list.Entries()[i].verifiedDate, mics[i].verifiedDate);
        }
    }

    SettingsRecord settings{};
    LogInfoBlock info = FilledInfo();
    // Loading puts the current program version into the block, so the expected one must carry it
    // as well.
    SetTextField(info.programVersion, kProgramVersion);
    {
        CLogFrameCore log(settings);
        log.defaultInfo = info;
        ASSERT_TRUE(log.SaveDefaultInfo());
    }
    // A second object, made after the save, so its information comes from the store and not from
    // memory.
    CLogFrameCore log(settings);
    EXPECT_TRUE(log.defaultInfo == info);

    // The highest port and an IPv6 address, which has colons of its own, must survive the way
    // through the file.
    const RemoteViewSettings view = Viewed(true, "fe80::1", 65535, "Main stage");
    ASSERT_TRUE(view.Save());
    EXPECT_EQ(RemoteViewSettings::Load(), view);

    std::string token, error, again;
    ASSERT_TRUE(remote::NewStoredToken(token, error)) << error;
    ASSERT_TRUE(remote::StoredToken(again, error)) << error;
    EXPECT_EQ(again, token);
    EXPECT_EQ(RemoteViewSettings::Load(), view);  // the token beside the choices leaves them

    remote::PublishingSettings p;
    p.enabled = true;
    p.host = "10.0.0.5";
    p.port = 1;
    // One character below kPlainSize is the longest password that still fits; the next test shows
    // that kPlainSize itself is refused.
    p.password = std::string(protecteddata::kPlainSize - 1, 'p');
    p.clientId = "desk 2";
    ASSERT_TRUE(remote::SavePublishingSettings(p, error)) << error;
    EXPECT_EQ(remote::LoadPublishingSettings(), p);
}

// A password that cannot be protected leaves the stored choices as they were.
TEST(StoredGroups, PublishingChoicesWithAPasswordTooLongAreNotWrittenAtAll) {
    const testsupport::ScopedSettingsDir dir;
    remote::PublishingSettings p;
    p.host = "broker.local";
    p.password = "short";
    std::string error;
    ASSERT_TRUE(remote::SavePublishingSettings(p, error)) << error;
    remote::PublishingSettings tooLong = p;
    // The host differs too, so a save that wrote the plain values before failing on the password
    // would show as "other.local" at the end.
    tooLong.host = "other.local";
    tooLong.password = std::string(protecteddata::kPlainSize, 'p');
    EXPECT_FALSE(remote::SavePublishingSettings(tooLong, error));
    EXPECT_EQ(error, "The secret is too long");
    // Loads from the store again, so it proves that both the old host and the old password are
    // still there.
    EXPECT_EQ(remote::LoadPublishingSettings(), p);
}

}  // namespace
