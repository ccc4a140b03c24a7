#include "base/GRegistry.h"
#include "base/MainSettings.h"
#include "base/tests/RecordImages.h"
#include "base/PasswordHash.h"
#include "base/ProtectedData.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kSmtpPassword = "Tr0ub4dor&3-smtp";

MainSettings NonDefault() {
    MainSettings s;
    s.weightingIndex = 6;
    SettingsRecord& r = s.record;
    for (int c = 0; c < SettingsRecord::kChannels; ++c) {
        std::snprintf(r.channelTitle[c], sizeof r.channelTitle[c], "Kanal %d", c);
        r.micClass[c] = static_cast<std::int16_t>(1 + c % 2);
        r.micSensitivity[c] = 0.05 + c * 0.001;
        r.fieldCalibration[c] = -0.25 * c - 0.1;
    }
    r.deviceAddress = 0x7F000001;
    r.deviceSerial = 123456;
    r.readingRate = 125;
    r.fastTimeWeighting = false;
    r.lmaxReadingTime = 2.5;
    r.leqWarningLevel = 96.5;
    r.lmaxWarningLevel = 110.25;
    r.lcPeakWarningLevel = 130.75;
    std::strcpy(r.logFileName, "/data/club.leq");
    std::strcpy(r.workingLogFileName, "/data/club - Gig(2).leq");
    EXPECT_TRUE(SetStopPassword(r, "stopp"));
    r.logInterval = 20.0;
    r.requirePassword = true;
    r.requireCalibration = true;
    r.leqCorrection = 1.5;
    r.levelCorrection = -2.5;
    r.uncertainty = 0.7;
    r.channelIndex = 1;
    r.hideCorrected = true;
    r.periodLength = 300;
    r.reportInterval = 600;
    r.userPeriod = 120;
    r.peakCountPeriod = 30;
    r.optionFlags = SettingsRecord::kOptionOpenSplWindow;
    r.logRestartPeriod = 7200;
    r.scheduledStartTime = 3600;
    r.repeatInterval = 1800;
    r.scheduleArmed = true;
    r.appendEvent = true;
    r.appendStartDate = true;
    s.printComment = "Mätning på klubben\r\nrad två";
    s.fahrenheit = true;
    s.tabSeparatedExport = true;
    EmailNotificationRecord& e = s.email;
    std::strcpy(e.server, "127.0.0.1");
    e.port = 2525;
    e.requiresAuth = true;
    std::strcpy(e.user, "logger");
    std::strcpy(e.password, kSmtpPassword);
    e.enabled = true;
    e.onlyWhenFinished = false;
    e.interval = 1800;
    std::strcpy(e.to, "a@example.se");
    std::strcpy(e.from, "b@example.se");
    std::strcpy(e.replyTo, "c@example.se");
    std::strcpy(e.subject, "Log");
    std::strcpy(e.message, "See attachment");
    e.attachLog = false;
    e.tlsMode = EmailNotificationRecord::kTlsNever;
    e.requireTls = true;
    return s;
}

void ExpectSame(const MainSettings& a, const MainSettings& b) {
    EXPECT_EQ(a.weightingIndex, b.weightingIndex);
    EXPECT_EQ(Image(a.record), Image(b.record));
    EXPECT_EQ(a.printComment, b.printComment);
    EXPECT_EQ(a.fahrenheit, b.fahrenheit);
    EXPECT_EQ(a.tabSeparatedExport, b.tabSeparatedExport);
    EXPECT_EQ(Image(a.email), Image(b.email));
}

class MainSettingsTest : public ::testing::Test {
protected:
    testsupport::ScopedSettingsDir dir;

    void WriteSettingsValue(const void* bytes, std::size_t size) {
        GRegistry w;
        ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true));
        ASSERT_TRUE(w.WriteRecord("Settings", bytes, size));
    }
    static std::string KeyFile() { return protecteddata::KeyFilePath(); }
};

TEST_F(MainSettingsTest, EveryFieldSurvivesTheStore) {
    const MainSettings saved = NonDefault();
    ASSERT_TRUE(SaveMainSettings(saved));
    MainSettings loaded;
    ASSERT_TRUE(LoadMainSettings(loaded));
    ExpectSame(loaded, saved);
    EXPECT_TRUE(VerifyStopPassword(loaded.record, "stopp"));
}

TEST_F(MainSettingsTest, MissingKeyKeepsDefaults) {
    MainSettings s;
    EXPECT_FALSE(LoadMainSettings(s));
    ExpectSame(s, MainSettings{});
}

// A record that is not ours ends the chain: the later values keep their defaults.
TEST_F(MainSettingsTest, ForeignRecordStopsTheChain) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint8_t firstByte;
    };
    const Case cases[] = {{"one byte short", SettingsRecord::kStoredSize - 1, 0x01},
                          {"one byte long", SettingsRecord::kStoredSize + 1, 0x01},
                          {"other marker", SettingsRecord::kStoredSize, 0x02}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SaveMainSettings(NonDefault())) << c.name;
        std::vector<std::uint8_t> bytes(c.size, 0);
        const auto img = Image(NonDefault().record);
        std::memcpy(bytes.data(), img.data(), std::min(bytes.size(), img.size()));
        bytes[0] = c.firstByte;
        WriteSettingsValue(bytes.data(), bytes.size());

        MainSettings s;
        EXPECT_FALSE(LoadMainSettings(s)) << c.name;
        EXPECT_EQ(s.weightingIndex, 6) << c.name;  // read before the record
        MainSettings expected;
        expected.weightingIndex = 6;
        ExpectSame(s, expected);
    }
}

TEST_F(MainSettingsTest, StoredZerosAreReplacedOnLoad) {
    MainSettings saved = NonDefault();
    saved.record.logRestartPeriod = 0;
    saved.record.repeatInterval = 0;
    ASSERT_TRUE(SaveMainSettings(saved));
    MainSettings s;
    ASSERT_TRUE(LoadMainSettings(s));
    EXPECT_EQ(s.record.logRestartPeriod, 86400u);
    EXPECT_EQ(s.record.scheduledStartTime, 43200u);
    EXPECT_EQ(s.record.repeatInterval, 900u);
    EXPECT_TRUE(s.fahrenheit);  // the chain went on
}

TEST_F(MainSettingsTest, SmtpPasswordIsNeverStoredInTheClear) {
    ASSERT_TRUE(SaveMainSettings(NonDefault()));
    const std::string ini = FileBytes(GRegistry::SettingsFile());
    ASSERT_NE(ini.find("127.0.0.1"), std::string::npos);  // the record itself is there
    EXPECT_EQ(ini.find(kSmtpPassword), std::string::npos);
    EXPECT_EQ(ini.find("Tr0ub4dor"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    MainSettings s;
    ASSERT_TRUE(LoadMainSettings(s));
    EXPECT_STREQ(s.email.password, kSmtpPassword);
}

TEST_F(MainSettingsTest, NoPasswordNeedsNoKeyFile) {
    MainSettings saved = NonDefault();
    saved.email.password[0] = '\0';
    ASSERT_TRUE(SaveMainSettings(saved));
    struct stat st {};
    EXPECT_NE(::stat(KeyFile().c_str(), &st), 0);
    MainSettings s;
    ASSERT_TRUE(LoadMainSettings(s));
    EXPECT_STREQ(s.email.password, "");
}

// A key that is not this user's alone, not a key, or another user's yields an empty
// password on load; saving then stores no password rather than the clear text.
TEST_F(MainSettingsTest, UnusableKeyFileGivesEmptyPassword) {
    struct Case {
        const char* name;
        std::size_t size;
        mode_t mode;
    };
    const Case cases[] = {{"readable by others", 32, 0644}, {"too long", 33, 0600}, {"too short", 16, 0600},
                          {"other key", 32, 0600}};
    for (const Case& c : cases) {
        std::remove(KeyFile().c_str());
        ASSERT_TRUE(SaveMainSettings(NonDefault())) << c.name;
        {
            std::ofstream key(KeyFile(), std::ios::binary | std::ios::trunc);
            key << std::string(c.size, 'k');
        }
        ASSERT_EQ(::chmod(KeyFile().c_str(), c.mode), 0);

        MainSettings s;
        EXPECT_TRUE(LoadMainSettings(s)) << c.name;
        EXPECT_STREQ(s.email.password, "") << c.name;
        EXPECT_STREQ(s.email.server, "127.0.0.1") << c.name;

        const bool usableKey = c.size == 32 && c.mode == 0600;
        EXPECT_EQ(SaveMainSettings(NonDefault()), usableKey) << c.name;
        EXPECT_EQ(FileBytes(GRegistry::SettingsFile()).find(kSmtpPassword), std::string::npos) << c.name;
        EXPECT_EQ(FileBytes(KeyFile()), std::string(c.size, 'k')) << c.name;  // never replaced
    }
}

TEST_F(MainSettingsTest, CorruptProtectedFormGivesEmptyPassword) {
    ASSERT_TRUE(SaveMainSettings(NonDefault()));
    std::vector<std::uint8_t> blob(protecteddata::kProtectedSize);
    {
        GRegistry r;
        ASSERT_TRUE(r.Open(GRegistry::Root::CurrentUser, RegKey::Settings, false));
        ASSERT_TRUE(r.ReadRecord("Email Password", blob.data(), blob.size()));
    }
    blob[60] ^= 1;
    {
        GRegistry w;
        ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true));
        ASSERT_TRUE(w.WriteRecord("Email Password", blob.data(), blob.size()));
    }
    MainSettings s;
    ASSERT_TRUE(LoadMainSettings(s));
    EXPECT_STREQ(s.email.password, "");
}

TEST(StopPasswordTest, SetVerifyAndClear) {
    SettingsRecord r;
    EXPECT_TRUE(VerifyStopPassword(r, ""));
    EXPECT_FALSE(VerifyStopPassword(r, "x"));
    ASSERT_TRUE(SetStopPassword(r, "hemligt"));
    EXPECT_TRUE(IsPasswordHash(r.stopPasswordHash));
    EXPECT_EQ(std::string(r.stopPasswordHash).find("hemligt"), std::string::npos);
    EXPECT_TRUE(VerifyStopPassword(r, "hemligt"));
    for (const char* wrong : {"", "Hemligt", "hemlig", "hemligt "})
        EXPECT_FALSE(VerifyStopPassword(r, wrong)) << wrong;
    ASSERT_TRUE(SetStopPassword(r, ""));
    EXPECT_STREQ(r.stopPasswordHash, "");
}

TEST_F(MainSettingsTest, ClearTextStopPasswordIsHashedAndWrittenBack) {
    MainSettings saved = NonDefault();
    std::strcpy(saved.record.stopPasswordHash, "l\xE5s-1234");  // Windows-1252 text of an older version
    ASSERT_TRUE(SaveMainSettings(saved));
    ASSERT_NE(FileBytes(GRegistry::SettingsFile()).find("-1234"), std::string::npos);

    MainSettings s;
    ASSERT_TRUE(LoadMainSettings(s));
    EXPECT_TRUE(IsPasswordHash(s.record.stopPasswordHash));
    EXPECT_TRUE(VerifyStopPassword(s.record, "l\u00e5s-1234"));
    EXPECT_EQ(FileBytes(GRegistry::SettingsFile()).find("-1234"), std::string::npos);

    MainSettings again;
    ASSERT_TRUE(LoadMainSettings(again));
    EXPECT_STREQ(again.record.stopPasswordHash, s.record.stopPasswordHash);
}

}  // namespace
