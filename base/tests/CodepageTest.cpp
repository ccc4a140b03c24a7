#include "base/Codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, RoundTripsSwedishAndEuro) {
    const std::string utf8 = "Publik med små barn (ålder < 13år) € – “x”";
    const std::string cp = Utf8ToCp1252(utf8);
    EXPECT_EQ(cp.find('\xE5'), 13u);  // å is one byte
    EXPECT_NE(cp.find('\x80'), std::string::npos);
    EXPECT_EQ(Cp1252ToUtf8(cp), utf8);
}

TEST(Codepage, UnmappableAndBrokenInputBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x88\x9E" "b"), "a?b");  // infinity sign
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");              // cut sequence
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "?");                 // unused position
}
