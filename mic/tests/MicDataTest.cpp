/*
 * Checks the name rules, the microphone database file and the registry list of microphones through
 * their public calls. The round trip and truncation tests write into a fresh TempDir, let the
 * database object go out of scope, and then judge the raw bytes or another object opened on a
 * file, so what passes has really been on disk. The list test fills numbered registry values under
 * a ScopedSettingsDir and then has a new loader read them.
 */
#include "mic/MicData.h"

#include "base/GRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <ctime>
#include <fstream>
#include <iterator>

using testsupport::ScopedSettingsDir;
using testsupport::TempDir;

namespace {

// The empty braces build the end-of-stream iterator. A file that cannot be opened gives an empty
// vector, which the size check in the round trip then catches.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// Folders in both slash styles and the last extension are cut: "a.b.c" keeps "a.b", the dot in
// "dir.x/name" belongs to the folder, and ".cal" leaves nothing.
TEST(MicNames, BaseNameAndCase) {
    struct Case {
        const char* in;
        const char* base;
    } cases[] = {{"C:\\mics\\M40.cal", "M40"}, {"/home/u/M40.cal", "M40"}, {"a.b.c", "a.b"},
                 {"plain", "plain"},           {"dir.x/name", "name"},     {".cal", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(MicBaseName(c.in), c.base) << c.in;
    EXPECT_TRUE(MicNamesEqual("Mic-A", "mIC-a"));
    EXPECT_FALSE(MicNamesEqual("Mic-A", "Mic-B"));
}

TEST(MicCalDatabase, UpdateFindAndRoundTrip) {
    TempDir dir;
    const std::string file = dir.file("Microphones.db");
    // Taken before the first Update, so the date an Update stamps cannot be earlier.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    {
        CMicCalDatabase db(file);
        EXPECT_TRUE(db.Records().empty());
        // Stored as "M40-1234". The next call differs in case and has no extension, yet hits the
        // same record and leaves the stored spelling alone.
        db.Update("C:\\cal\\M40-1234.cal", 0.05, 1, "2026-01-10");
        db.Update("m40-1234", 0.051, 2, std::nullopt);  // same entry, keeps its verified date
        db.Update("a.b.c", 0.02, 0, "x");
        ASSERT_EQ(db.Records().size(), 2u);
        MicRecord r;
        ASSERT_TRUE(db.Find("/x/M40-1234.wav", r));
        EXPECT_EQ(r.Name(), "M40-1234");
        EXPECT_EQ(r.sensitivity, 0.051);
        EXPECT_EQ(r.micClass, 2u);
        EXPECT_EQ(r.VerifiedDate(), "2026-01-10");
        EXPECT_GE(r.calibrationDate, before);
        ASSERT_TRUE(db.Find("A.B.cal", r));  // stored as "a.b"
        EXPECT_FALSE(db.Find("a.b", r));      // looks for "a"
        EXPECT_FALSE(db.Find("", r));
        EXPECT_FALSE(db.Find(".cal", r));

        db.Update("A.b.x", 0.03, 1, "");  // an empty text empties the stored one
        ASSERT_EQ(db.Records().size(), 2u);
        ASSERT_TRUE(db.Find("a.b.c", r));
        EXPECT_EQ(r.VerifiedDate(), "");
    }
    const auto image = Bytes(file);
    // Two records of 532 bytes behind 8 leading bytes make 1072.
    ASSERT_EQ(image.size(), 8u + 2 * MicRecord::kSize);
    EXPECT_EQ(static_cast<unsigned char>(image[0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(image[3]), 0x12);
    EXPECT_EQ(image[4], 2);

    CMicCalDatabase again(file);
    ASSERT_EQ(again.Records().size(), 2u);
    MicRecord r;
    ASSERT_TRUE(again.Find("M40-1234", r));
    // Compared without a tolerance: the value has to survive the file exactly.
    EXPECT_EQ(r.sensitivity, 0.051);
    EXPECT_EQ(r.reserved, 0u);
}

TEST(MicCalDatabase, TruncatedOrForeignFiles) {
    TempDir dir;
    const std::string file = dir.file("Microphones.db");
    {
        CMicCalDatabase db(file);
        for (int i = 0; i < 3; ++i)
            db.Update("mic" + std::to_string(i), 0.01 * (i + 1), 1, "v");
    }
    auto image = Bytes(file);
    // A cut inside a record drops that record: 8 + 2 * 532 + 300 = 1372 bytes still give 2, while
    // 539 bytes are one short of the first record and give 0. Lengths under 8 end before the first
    // record could begin.
    struct Case {
        std::size_t keep;
        std::size_t records;
    } cases[] = {{8 + 3 * 532, 3}, {8 + 2 * 532 + 300, 2}, {8 + 531, 0}, {6, 0}, {3, 0}, {0, 0}};
    for (const Case& c : cases) {
        {
            // The inner scope closes the stream, so the bytes are flushed before the database
            // opens the file.
            std::ofstream f(dir.file("cut.db"), std::ios::binary | std::ios::trunc);
            f.write(image.data(), std::streamsize(c.keep));
        }
        CMicCalDatabase db(dir.file("cut.db"));
        EXPECT_EQ(db.Records().size(), c.records) << c.keep;
    }
    {
        std::ofstream f(dir.file("foreign.db"), std::ios::binary | std::ios::trunc);
        f << "not a microphone database at all";
    }
    CMicCalDatabase foreign(dir.file("foreign.db"));
    EXPECT_TRUE(foreign.Records().empty());
}

TEST(MicCalDatabase, SaveReplacesTheFileWhole) {
    TempDir dir;
    const std::string file = dir.file("Microphones.db");
    CMicCalDatabase db(file);
    db.Update("one", 0.01, 1, "v");
    EXPECT_TRUE(db.Save());
    std::vector<std::string> left;  // no temporary file stays behind
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Microphones.db"});
    // The unnamed stream closes at the end of this statement, so "plain" exists as a file before
    // the next path uses it as a folder.
    std::ofstream(dir.file("plain")) << "x";
    CMicCalDatabase nowhere(dir.file("plain") + "/Microphones.db");  // a file is no folder
    EXPECT_FALSE(nowhere.Save());
}

TEST(MicCalDatabase, InstanceLivesBesideTheSettings) {
    EXPECT_EQ(CMicCalDatabase::Instance().FilePath(), GRegistry::SettingsDirectory() + "/Microphones.db");
    // Both calls must give the same object, since the calibrator dialog falls back on it when it
    // is given no database.
    EXPECT_EQ(&CMicCalDatabase::Instance(), &CMicCalDatabase::Instance());
}

// A null text leaves its value out, which is how a gap is made, whereas "" writes an empty value.
// The index is padded to four digits, so entry 0 uses "Name0000".
void WriteEntry(GRegistry& reg, unsigned i, const char* name, const char* sens, const char* date, const char* verified) {
    char key[32];
    std::snprintf(key, sizeof key, "Name%04u", i);
    if (name)
        reg.WriteText(key, name);
    std::snprintf(key, sizeof key, "Sens%04u", i);
    if (sens)
        reg.WriteText(key, sens);
    std::snprintf(key, sizeof key, "Date%04u", i);
    if (date)
        reg.WriteText(key, date);
    std::snprintf(key, sizeof key, "VerifiedDate%04u", i);
    if (verified)
        reg.WriteText(key, verified);
}

TEST(MicCompLoader, ReadsTheListUntilTheFirstGap) {
    ScopedSettingsDir settings;
    EXPECT_TRUE(CMicCompLoader().Entries().empty());  // no key at all
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::MicCal, true));
        WriteEntry(reg, 0, "C:\\Mics\\Front.mic", "50.5", "1700000000", "2025-12-01");
        // Without a date entry 1 is incomplete and reading ends before it. Entries 2 and 3 show
        // that nothing behind the gap is picked up.
        WriteEntry(reg, 1, "Back", "40", nullptr, "2025-12-02");
        WriteEntry(reg, 2, "Side", "30", "1700000002", "");
        WriteEntry(reg, 3, "front", "20", "1", "dup");
    }
    CMicCompLoader list;
    ASSERT_EQ(list.Entries().size(), 1u);
    double sens = 0;
    std::uint32_t date = 0;
    std::string verified;
    ASSERT_TRUE(list.Find("FRONT.cal", sens, date, &verified));
    // The registry text "50.5" comes out divided by 1000.
    EXPECT_DOUBLE_EQ(sens, 0.0505);
    EXPECT_EQ(date, 1700000000u);
    EXPECT_EQ(verified, "2025-12-01");
    EXPECT_FALSE(list.Find("Back", sens, date));
    EXPECT_FALSE(list.Find("", sens, date));
}

}  // namespace
