/*
 * Checks the byte images that SettingsRecord and EmailNotificationRecord write and read back. The
 * tests serialize a record, often change bytes of the image, deserialize it and then look at the
 * fields or compare whole images. An image of the wrong size, or a settings image with the wrong
 * marker, is refused and leaves the record as it was. In an accepted image, unusable values are
 * replaced and texts are cut to fit their fields. Offsets are written as plain numbers, so a
 * change to the stored layout fails here.
 */
#include "base/EmailNotificationRecord.h"
#include "base/SettingsRecord.h"
#include "base/tests/RecordImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Reads four bytes with the lowest first, whatever the machine's byte order or the pointer's
// alignment: 01 00 00 F0 gives 0xF0000001. Each byte is widened before the shift, since as an int
// a high byte shifted by 24 would not fit.
std::uint32_t U32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

TEST(SettingsRecordTest, DefaultImageStartsWithMarkerAndParsesBack) {
    const auto img = Image(SettingsRecord{});
    EXPECT_EQ(U32At(img.data()), 0xF0000001u);
    SettingsRecord r;
    // Set to something other than the default, so the equal images below prove that Deserialize
    // replaced it.
    r.readingRate = 1;
    ASSERT_TRUE(r.Deserialize(img.data(), img.size()));
    EXPECT_EQ(Image(r), img);
    EXPECT_EQ(r.micSensitivity[0], 1.0);
    EXPECT_EQ(r.micSensitivity[1], 0.0);
    EXPECT_TRUE(r.repeatSchedule());
}

TEST(SettingsRecordTest, WrongSizeOrMarkerLeavesRecordUntouched) {
    SettingsRecord other;
    other.readingRate = 500;
    auto img = Image(other);
    SettingsRecord r;
    EXPECT_FALSE(r.Deserialize(img.data(), img.size() - 1));
    // The size is right this time and only the marker's lowest byte differs, so the marker alone
    // must cause the refusal.
    img[0] = 0x02;
    EXPECT_FALSE(r.Deserialize(img.data(), img.size()));
    // The image carries a readingRate of 500, which would show here if a refused image were read
    // in part.
    EXPECT_EQ(Image(r), Image(SettingsRecord{}));
}

// Older versions stored zeros for settings they did not have yet.
TEST(SettingsRecordTest, StoredZerosBecomeDefaults) {
    // zero puts the old value into a record that is otherwise at its defaults; check looks at the
    // record read back from its image.
    struct Case {
        const char* name;
        void (*zero)(SettingsRecord&);
        bool (*check)(const SettingsRecord&);
    };
    // The last case covers two fields at once: a zero repeatInterval becomes 900 and also sends
    // the stored start time of 3600 back to 43200.
    const Case cases[] = {
        {"restart period", [](SettingsRecord& r) { r.logRestartPeriod = 0; },
         [](const SettingsRecord& r) { return r.logRestartPeriod == 86400; }},
        {"LCpeak level", [](SettingsRecord& r) { r.lcPeakWarningLevel = 0.0; },
         [](const SettingsRecord& r) { return r.lcPeakWarningLevel == 135.0; }},
        {"period length", [](SettingsRecord& r) { r.periodLength = 0; },
         [](const SettingsRecord& r) { return r.periodLength == 900; }},
        {"repeat interval", [](SettingsRecord& r) { r.scheduledStartTime = 3600; r.repeatInterval = 0; },
         [](const SettingsRecord& r) { return r.scheduledStartTime == 43200 && r.repeatInterval == 900; }},
    };
    for (const Case& c : cases) {
        SettingsRecord stored;
        c.zero(stored);
        const auto img = Image(stored);
        SettingsRecord r;
        ASSERT_TRUE(r.Deserialize(img.data(), img.size())) << c.name;
        EXPECT_TRUE(c.check(r)) << c.name;
    }
}

TEST(SettingsRecordTest, ImpossibleValuesAndUnterminatedTextsAreRepaired) {
    SettingsRecord stored;
    stored.readingRate = 0;
    stored.channelIndex = 4000;
    stored.micClass[3] = -7;
    // NaN makes every ordered comparison false, so a test such as "not above zero means default"
    // has to be phrased with care to catch it.
    stored.logInterval = std::numeric_limits<double>::quiet_NaN();
    stored.leqWarningLevel = std::numeric_limits<double>::infinity();
    stored.scheduledStartTime = 90000;
    stored.userPeriod = 0;
    auto img = Image(stored);
    // The titles follow the 4-byte marker as 16 fields of 260 bytes, 4160 in all, so the last one
    // runs from 3904 to 4163. Filling one byte more leaves no zero at its end or just after it.
    std::memset(img.data() + 4, 'x', 4160 + 1);  // every channel title and one byte beyond
    // Two names of 260 bytes and a hash of 128 lie side by side from 4500 to 5147, again without a
    // single terminator.
    std::memset(img.data() + 4500, 'y', 260 * 2 + 128);  // both file names and the hash

    SettingsRecord r;
    // Bad fields do not refuse the image; they are mended one by one and the call still succeeds.
    ASSERT_TRUE(r.Deserialize(img.data(), img.size()));
    EXPECT_EQ(r.readingRate, 250u);
    EXPECT_EQ(r.channelIndex, 0u);
    EXPECT_EQ(r.micClass[3], 0);
    EXPECT_EQ(r.logInterval, 10.0);
    EXPECT_EQ(r.leqWarningLevel, 100.0);
    EXPECT_EQ(r.scheduledStartTime, 43200u);
    EXPECT_EQ(r.userPeriod, 60u);
    // The last byte of each field becomes the terminator, which leaves 259 characters of 260 and
    // 127 of 128.
    EXPECT_EQ(std::strlen(r.channelTitle[15]), 259u);
    EXPECT_EQ(std::strlen(r.logFileName), 259u);
    EXPECT_EQ(std::strlen(r.workingLogFileName), 259u);
    EXPECT_EQ(std::strlen(r.stopPasswordHash), 127u);
}

TEST(SettingsRecordTest, RandomBytesBehindAValidMarkerNeverCrash) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> img(SettingsRecord::kStoredSize);
    for (int round = 0; round < 200; ++round) {
        for (auto& b : img)
            b = static_cast<std::uint8_t>(rng());
        // Without the marker, lowest byte first, the image would be turned away before its fields
        // were looked at.
        img[0] = 0x01, img[1] = 0x00, img[2] = 0x00, img[3] = 0xF0;
        SettingsRecord r;
        ASSERT_TRUE(r.Deserialize(img.data(), img.size()));
        EXPECT_LT(r.channelIndex, 16u);
        EXPECT_GT(r.readingRate, 0u);
        EXPECT_TRUE(std::isfinite(r.logInterval) && r.logInterval > 0);
        EXPECT_LT(std::strlen(r.logFileName), 260u);
    }
}

TEST(EmailNotificationRecordTest, FieldsSitAtTheirOffsets) {
    EmailNotificationRecord e;
    std::strcpy(e.server, "mail.example.se");
    // Four different bytes, so a wrong byte order or a shifted offset shows.
    e.port = 0x01020304;
    e.requiresAuth = true;
    std::strcpy(e.user, "kalle");
    std::strcpy(e.password, "pw");
    e.enabled = true;
    e.onlyWhenFinished = false;
    e.interval = 3600;
    std::strcpy(e.to, "to@example.se");
    std::strcpy(e.from, "from@example.se");
    std::strcpy(e.replyTo, "reply@example.se");
    std::strcpy(e.subject, "Logg");
    std::strcpy(e.message, "Hej");
    e.attachLog = false;
    e.tlsMode = EmailNotificationRecord::kTlsImplicit;
    e.requireTls = true;
    std::strcpy(e.caFile, "/etc/kalvora/ca.pem");

    std::uint8_t img[EmailNotificationRecord::kSize];
    // Any byte that Serialize does not write stays 0xAA and fails the checks for zero below.
    std::memset(img, 0xAA, sizeof img);
    e.Serialize(img);
    const auto text = [&](std::size_t off) { return std::string(reinterpret_cast<const char*>(img + off)); };
    EXPECT_EQ(text(0), "mail.example.se");
    EXPECT_EQ(U32At(img + 128), 0x01020304u);
    EXPECT_EQ(img[132], 1);
    EXPECT_EQ(text(133), "kalle");
    EXPECT_EQ(text(261), "pw");
    EXPECT_EQ(img[389], 1);
    EXPECT_EQ(img[390], 0);
    // A filler byte, written as zero, that brings the interval to offset 392, a multiple of four.
    EXPECT_EQ(img[391], 0);
    EXPECT_EQ(U32At(img + 392), 3600u);
    EXPECT_EQ(text(396), "to@example.se");
    EXPECT_EQ(text(524), "from@example.se");
    EXPECT_EQ(text(652), "reply@example.se");
    EXPECT_EQ(text(780), "Logg");
    EXPECT_EQ(text(908), "Hej");
    EXPECT_EQ(img[1932], 0);
    EXPECT_EQ(img[1933], 1);
    EXPECT_EQ(img[1934], 1);
    EXPECT_EQ(text(1935), "/etc/kalvora/ca.pem");
    // The path has 19 characters and a terminator, so from 1955 on the rest of its field must be
    // zeros.
    for (std::size_t i = 1935 + 20; i < sizeof img; ++i)
        ASSERT_EQ(img[i], 0) << i;

    EmailNotificationRecord back;
    ASSERT_TRUE(back.Deserialize(img, sizeof img));
    std::uint8_t again[EmailNotificationRecord::kSize];
    back.Serialize(again);
    // Comparing a second image covers all stored fields at once, including those without a check
    // of their own.
    EXPECT_EQ(std::memcmp(img, again, sizeof img), 0);
}

TEST(EmailNotificationRecordTest, DefaultsWrongSizeAndUnterminatedText) {
    std::uint8_t img[EmailNotificationRecord::kSize];
    EmailNotificationRecord{}.Serialize(img);
    EXPECT_EQ(U32At(img + 128), 25u);
    EXPECT_EQ(U32At(img + 392), 28800u);
    EXPECT_EQ(img[390], 1);
    EXPECT_EQ(img[1932], 1);

    EmailNotificationRecord e;
    EXPECT_FALSE(e.Deserialize(img, sizeof img - 1));
    // Fills the whole message field, 908 to 1931, so no terminator is left and the flag at 1932
    // stays as it was.
    std::memset(img + 908, 'm', 1024);
    img[1933] = 9;  // unknown TLS mode
    ASSERT_TRUE(e.Deserialize(img, sizeof img));
    EXPECT_EQ(std::strlen(e.message), 1023u);
    EXPECT_EQ(e.tlsMode, EmailNotificationRecord::kTlsStartTls);
}

}  // namespace
