// How a list of entries reads: on its own per value, as a chain that stops at
// the first value it cannot use, units taken all or none, optional links.
#include "base/SettingsEntries.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr const char* kEntriesKey = "Software\\Velmark\\Kalvora Beta\\Settings\\EntriesTest";

struct EntryGroup {
    int a = 1, b = 2, c = 3, d = 4;
};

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
        bool unitBC, optionalB;
        std::map<std::string, std::string> stored;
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
        const testsupport::ScopedSettingsDir dir;
        StoreValues(c.stored);
        settings::Entry<EntryGroup> b = Int("B", &EntryGroup::b, 0, 50);
        if (c.optionalB)
            b = settings::Optional(b);
        std::vector<settings::Entry<EntryGroup>> bc = {b, Int("C", &EntryGroup::c, 0, 50)};
        if (c.unitBC)
            bc = settings::Together(bc);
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

}  // namespace
