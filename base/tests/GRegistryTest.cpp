#include "base/GRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kKey = "Software\\Velmark\\Kalvora Beta\\Test";

class GRegistryTest : public ::testing::Test {
protected:
    testsupport::ScopedSettingsDir dir;

    void WriteText(const char* name, const std::string& text) {
        GRegistry w;
        ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, kKey, true));
        ASSERT_TRUE(w.WriteText(name, text));
    }
    GRegistry reader;
    void OpenReader() { ASSERT_TRUE(reader.Open(GRegistry::Root::CurrentUser, kKey, false)); }
};

TEST_F(GRegistryTest, MissingKeyFailsToOpenForReading) {
    GRegistry r;
    EXPECT_FALSE(r.Open(GRegistry::Root::CurrentUser, kKey, false));
    EXPECT_FALSE(r.IsOpen());
}

TEST_F(GRegistryTest, ModeRulesAndDoubleOpen) {
    GRegistry w;
    EXPECT_FALSE(w.Open(GRegistry::Root::CurrentUser, "", true));
    ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, kKey, true));
    EXPECT_FALSE(w.Open(GRegistry::Root::CurrentUser, kKey, true));  // already has a target
    ASSERT_TRUE(w.WriteInt("n", 5));
    int n = 0;
    EXPECT_FALSE(w.ReadInt("n", n));  // no reads in write mode
    w.Close();
    EXPECT_FALSE(w.WriteInt("n", 6));  // closed

    OpenReader();
    EXPECT_FALSE(reader.WriteInt("n", 7));  // no writes in read mode
    ASSERT_TRUE(reader.ReadInt("n", n));
    EXPECT_EQ(n, 5);
}

TEST_F(GRegistryTest, IntegerDoubleAndBoolTextEncodings) {
    struct IntCase { const char* text; int value; };
    for (const IntCase& c : {IntCase{"12abc", 12}, {"abc", 0}, {"-42", -42}, {"", 0}, {"99999999999", INT32_MAX}}) {
        WriteText("i", c.text);
        GRegistry r;
        ASSERT_TRUE(r.Open(GRegistry::Root::CurrentUser, kKey, false));
        int v = -1;
        EXPECT_TRUE(r.ReadInt("i", v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct DoubleCase { const char* text; double value; };
    for (const DoubleCase& c : {DoubleCase{"1,5", 1.5}, {"2.25dB", 2.25}, {"x", 0.0}, {"-0,5", -0.5}}) {
        WriteText("d", c.text);
        GRegistry r;
        ASSERT_TRUE(r.Open(GRegistry::Root::CurrentUser, kKey, false));
        double v = -1;
        EXPECT_TRUE(r.ReadDouble("d", v)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    struct BoolCase { const char* text; bool ok; bool value; };
    for (const BoolCase& c : {BoolCase{"TRUE", true, true}, {"False", true, false}, {"yes", false, false}, {"1", false, false}}) {
        WriteText("b", c.text);
        GRegistry r;
        ASSERT_TRUE(r.Open(GRegistry::Root::CurrentUser, kKey, false));
        bool v = false;
        EXPECT_EQ(r.ReadBool("b", v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(GRegistryTest, WrittenValuesRoundTrip) {
    {
        GRegistry w;
        ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, kKey, true));
        EXPECT_TRUE(w.WriteDouble("d", 0.1));
        EXPECT_TRUE(w.WriteBool("b", true));
        EXPECT_TRUE(w.WriteText("t", "Klubb Ö"));
    }
    OpenReader();
    double d = 0;
    bool b = false;
    std::string t;
    EXPECT_TRUE(reader.ReadDouble("d", d));
    EXPECT_DOUBLE_EQ(d, 0.1);
    EXPECT_TRUE(reader.ReadBool("b", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(reader.ReadText("t", t));
    EXPECT_EQ(t, "Klubb Ö");
    EXPECT_FALSE(reader.ReadText("missing", t));
}

TEST_F(GRegistryTest, TextIsCutToCapacityMinusOne) {
    WriteText("t", "abcdefgh");
    OpenReader();
    char buf[5];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_TRUE(reader.ReadText("t", buf, sizeof buf));
    EXPECT_STREQ(buf, "abcd");
}

TEST_F(GRegistryTest, RecordNeedsItsExactSize) {
    std::vector<unsigned char> rec(5392);
    for (std::size_t i = 0; i < rec.size(); ++i)
        rec[i] = static_cast<unsigned char>(i * 7);
    {
        GRegistry w;
        ASSERT_TRUE(w.Open(GRegistry::Root::CurrentUser, kKey, true));
        ASSERT_TRUE(w.WriteRecord("r", rec.data(), rec.size()));
        ASSERT_TRUE(w.WriteRecord("short", rec.data(), 5391));
    }
    OpenReader();
    std::vector<unsigned char> got(5392, 0xEE);
    EXPECT_FALSE(reader.ReadRecord("short", got.data(), got.size()));
    EXPECT_EQ(got[0], 0xEE);  // untouched on failure
    EXPECT_FALSE(reader.ReadRecord("r", got.data(), 5391));
    ASSERT_TRUE(reader.ReadRecord("r", got.data(), got.size()));
    EXPECT_EQ(got, rec);
    int n = 0;
    EXPECT_FALSE(reader.ReadInt("r", n));  // a record is not text
}

}  // namespace
