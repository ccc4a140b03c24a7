// How a list of entries reads: on its own per value, as a chain that stops at
// the first value it cannot use, units taken all or none, optional links;
// numbered items and protected secrets.
#include "base/SettingsEntries.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr const char* kEntriesKey = "Software\\Velmark\\Kalvora Beta\\Settings\\EntriesTest";

// The defaults 1 to 4 differ from the stored 10 to 40, so each field tells whether it was read or
// left alone.
struct EntryGroup {
    int a = 1, b = 2, c = 3, d = 4;
};

// Names not in the map stay absent, which is how a case makes a value missing. A failed ASSERT
// here leaves only this helper; the calling test runs on.
void StoreValues(const std::map<std::string, std::string>& values) {
    GRegistry reg;
    ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, kEntriesKey, true));
    for (const auto& [name, text] : values)
        ASSERT_TRUE(reg.WriteText(name.c_str(), text));
}

TEST(SettingsEntries, ReadingFollowsTheList) {
    using settings::Int;
    struct Case {
        const char* what;
        settings::Reading reading;
        // unitBC ties B and C together with Together; optionalB wraps the entry for B alone in
        // Optional.
        bool unitBC, optionalB;
        std::map<std::string, std::string> stored;
        // What Load returns. It counts values that could be read, even those of a unit that is
        // then dropped: with A 10, B 20, no C and D 40, reading each gives 3 (A, B and D), though
        // b goes back to its default 2. A missing optional value is not counted.
        int read;
        EntryGroup expected;
    };
    const Case cases[] = {
        {"each: a value out of range keeps its default", settings::Reading::Each, false, false,
         {{"A", "10"}, {"B", "99"}, {"C", "30"}, {"D", "40"}}, 3, {10, 2, 30, 40}},
        {"chain: stops at the first value it cannot use", settings::Reading::Chain, false, false,
         {{"A", "10"}, {"B", "99"}, {"C", "30"}, {"D", "40"}}, 1, {10, 2, 3, 4}},
        {"chain: a missing value stops it too", settings::Reading::Chain, false, false,
         {{"A", "10"}, {"C", "30"}}, 1, {10, 2, 3, 4}},
        {"an optional link is read past", settings::Reading::Chain, false, true,
         {{"A", "10"}, {"C", "30"}, {"D", "40"}}, 3, {10, 2, 30, 40}},
        {"a unit broken in its middle is dropped", settings::Reading::Chain, true, false,
         {{"A", "10"}, {"B", "20"}, {"D", "40"}}, 2, {10, 2, 3, 4}},
        {"each: a broken unit is dropped, the rest read", settings::Reading::Each, true, false,
         {{"A", "10"}, {"B", "20"}, {"D", "40"}}, 3, {10, 2, 3, 40}},
        {"a whole unit is taken", settings::Reading::Chain, true, false,
         {{"A", "10"}, {"B", "20"}, {"C", "30"}, {"D", "40"}}, 4, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        // Each case must start without the values of the one before: the third relies on B being
        // absent, and the second has just stored it.
        const testsupport::ScopedSettingsDir dir;
        StoreValues(c.stored);
        // The range ends at 50, so the stored 99 is a value that is present but cannot be used.
        settings::Entry<EntryGroup> b = Int("B", &EntryGroup::b, 0, 50);
        if (c.optionalB)
            b = settings::Optional(b);
        std::vector<settings::Entry<EntryGroup>> bc = {b, Int("C", &EntryGroup::c, 0, 50)};
        if (c.unitBC)
            bc = settings::Together(bc);
        // Join makes one list of the three parts in the order A, B, C, D. A chain depends on that
        // order: stopping at B also leaves C and D unread.
        const settings::EntryList<EntryGroup> list{
            kEntriesKey, c.reading, settings::Join<EntryGroup>({{Int("A", &EntryGroup::a, 0, 50)}, bc, {Int("D", &EntryGroup::d, 0, 50)}})};
        EntryGroup g;
        EXPECT_EQ(list.Load(g), c.read) << c.what;
        EXPECT_EQ(g.a, c.expected.a) << c.what;
        EXPECT_EQ(g.b, c.expected.b) << c.what;
        EXPECT_EQ(g.c, c.expected.c) << c.what;
        EXPECT_EQ(g.d, c.expected.d) << c.what;
    }
}

struct Pair {
    int x = 0, y = 0;
};
struct Pairs {
    std::vector<Pair> items;
};

TEST(SettingsEntries, NumberedItemsAreReadWholeFromTheFirstUntilOneIsNot) {
    using settings::Int;
    // Numbered takes the vector to fill, the most items it may hold (3) and a function that builds
    // the entries of one item from its number as text. The numbers have four digits and start at
    // 0000, so the first item is X0000 with Y0000.
    const settings::EntryList<Pairs> list{
        kEntriesKey, settings::Reading::Chain,
        {settings::Numbered(&Pairs::items, 3, [](const std::string& n) {
            return std::vector<settings::Entry<Pair>>{Int("X" + n, &Pair::x, 0, 9), Int("Y" + n, &Pair::y, 0, 9)};
        })}};
    struct Case {
        const char* what;
        std::map<std::string, std::string> stored;
        std::vector<int> xs;
    };
    // In the second case Y0001 is missing, so reading ends there and the whole item 0002 behind it
    // is not taken. In the third the very first item fails, Y0000 being 10 with a most of 9, and
    // the list stays empty.
    const Case cases[] = {
        {"all whole", {{"X0000", "1"}, {"Y0000", "1"}, {"X0001", "2"}, {"Y0001", "2"}}, {1, 2}},
        {"an item short of a value ends the list", {{"X0000", "1"}, {"Y0000", "1"}, {"X0001", "2"}, {"X0002", "3"}, {"Y0002", "3"}}, {1}},
        {"so does one out of range", {{"X0000", "1"}, {"Y0000", "10"}, {"X0001", "2"}, {"Y0001", "2"}}, {}},
        {"no more than the most",
         {{"X0000", "1"}, {"Y0000", "1"}, {"X0001", "2"}, {"Y0001", "2"}, {"X0002", "3"}, {"Y0002", "3"}, {"X0003", "4"}, {"Y0003", "4"}},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const testsupport::ScopedSettingsDir dir;
        StoreValues(c.stored);
        Pairs p;
        // The numbered list counts as one entry however many items it yields, even none.
        EXPECT_EQ(list.Load(p), 1) << c.what;
        std::vector<int> xs;
        for (const Pair& item : p.items)
            xs.push_back(item.x);
        EXPECT_EQ(xs, c.xs) << c.what;
    }

    // Saved over a longer list, a shorter one reads back as saved.
    const testsupport::ScopedSettingsDir dir;
    ASSERT_TRUE(list.Save(Pairs{{{1, 1}, {2, 2}, {3, 3}}}));
    // If X0001 and Y0001 from the first save could still be read, the list would come back with 4
    // followed by the old 2 and 3.
    ASSERT_TRUE(list.Save(Pairs{{{4, 4}}}));
    Pairs p;
    list.Load(p);
    // Stops the test here on an empty list, before items[0] is touched.
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].x, 4);
}

struct Secrets {
    std::string secret = "unset";
};

TEST(SettingsEntries, ASecretIsKeptProtectedAndReadOnlyWhenItDecrypts) {
    const testsupport::ScopedSettingsDir dir;
    const settings::EntryList<Secrets> list{kEntriesKey, settings::Reading::Each,
                                            {settings::Secret("Secret", &Secrets::secret)}};
    ASSERT_TRUE(list.Save(Secrets{"open sesame"}));
    Secrets read;
    EXPECT_EQ(list.Load(read), 1);
    EXPECT_EQ(read.secret, "open sesame");
    // Searches the raw file for one word of the secret, so text left readable only in part is
    // found too.
    EXPECT_EQ(testsupport::ReadWholeFile(GRegistry::SettingsFile()).find("sesame"), std::string::npos);

    // A refused Save must also leave the stored value alone: the Load after it still finds the
    // first secret.
    EXPECT_FALSE(list.Save(Secrets{std::string(protecteddata::kPlainSize, 's')}));  // too long
    Secrets kept;
    list.Load(kept);
    EXPECT_EQ(kept.secret, "open sesame");

    ASSERT_EQ(std::remove(protecteddata::KeyFilePath().c_str()), 0);  // as good as another user's key
    Secrets unread;
    // A secret that does not decrypt is not counted, and the field keeps what it held before.
    EXPECT_EQ(list.Load(unread), 0);
    EXPECT_EQ(unread.secret, "unset");
}

}  // namespace
