// kalvora-cli info, run as the built program.
#include "log/CLeqData.h"
#include "log/tests/LeqTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace leq;
using namespace leqtest;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Builds a log image that holds three records whatever count the header is given. With a header
// count of 0 the program is expected to report the log as interrupted. The tests expect the last
// record's 67.1 as the whole-log Leq, while the highest Lmax (88) and LCpeak (120.5) sit in the
// middle record, so taking the maxima from the last record would fail.
std::vector<std::uint8_t> BritishLog(std::uint32_t recordCount) {
    LogHeader h = SampleHeader();
    h.recordCount = recordCount;
    h.leqCorrection = 0;
    LogInfoBlock b = SampleInfo(kGuidelineBritish);
    SetBritishParams(b, {900, 0, 300});
    // The quote, the backslash and the control character need different JSON escapes, which the
    // JSON test below looks for.
    SetTextField(b.event, "Say \"hi\"\\\x01");
    return MakeImage(kMagicCurrent, h, b, {Rec(10, 50, 50, 81, 40, 99), Rec(20, 60, 57.4f, 88, 40, 120.5f),
                                           Rec(30, 70, 67.1f, 85, 40, 101)});
}

TEST(CliInfo, PrintsACompleteLog) {
    TempDir dir;
    WriteFile(dir.file("good.leq"), BritishLog(3));
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", dir.file("good.leq")}, &out), 0) << out;
    // Labels and values are searched for separately, anywhere in the output, so column spacing and
    // line order can change without breaking the test.
    for (const char* want : {"Status:", "complete", "Guideline:", "2 (British)", "Period length:", "900",
                             "Rolling length:", "300", "Place:", "Göteborg", "Record count:", "3",
                             "First elapsed:", "10", "Last elapsed:", "30", "Leq (whole log):", "67.1 dB LCeq",
                             "Highest Lmax:", "88.0 dB", "Highest LCpeak:", "120.5 dB", "Time weighting:", "Slow"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST(CliInfo, JsonOfAnInterruptedLog) {
    TempDir dir;
    auto bytes = BritishLog(0);
    // Growing the vector appends five zero bytes. The three whole records must still be found, so
    // "count" is 3 while "recordCount" repeats the header's 0.
    bytes.resize(bytes.size() + 5);  // a partial record
    WriteFile(dir.file("cut.leq"), bytes);
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", "--json", dir.file("cut.leq")}, &out), 0) << out;
    for (const char* want : {"\"status\":\"interrupted\"", "\"count\":3", "\"recordCount\":0",
                             "\"event\":\"Say \\\"hi\\\"\\\\\\u0001\"", "\"place\":\"Göteborg\"",
                             "\"periodLength\":900", "\"firstElapsed\":10", "\"lastElapsed\":30", "\"lcPeak\":120.5"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_EQ(out.front(), '{');
    // The object must be closed and followed by a newline even though the log itself is cut off.
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");
}

TEST(CliInfo, TextOutputShowsControlCharactersEscaped) {
    TempDir dir;
    LogHeader h = SampleHeader();
    h.recordCount = 2;
    LogInfoBlock b = SampleInfo();
    // A crafted event that would clear the screen and retitle the terminal.
    SetTextField(b.event, "Gig\x1b[2J\x1b]0;owned\x07\x7f end\r\n");
    WriteFile(dir.file("crafted.leq"), MakeImage(kMagicCurrent, h, b, {Rec(10, 50, 50), Rec(20, 60, 57.4f)}));
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", dir.file("crafted.leq")}, &out), 0) << out;
    // Control bytes become a visible \x and two uppercase hex digits. The CR and LF inside the
    // event are escaped too; the plain newline that ends the expected text is the program's own
    // line end.
    EXPECT_NE(out.find("Gig\\x1B[2J\\x1B]0;owned\\x07\\x7F end\\x0D\\x0A\n"), std::string::npos) << out;
    // The cast matters where char is signed: UTF-8 bytes such as those of "ö" (0xC3 0xB6) would be
    // negative and fail the comparison with 0x20.
    for (char c : out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

// A damaged log can still be read, so the exit code stays 0 and the damage shows only in the
// report.
TEST(CliInfo, ElapsedTimesThatDoNotIncreaseMarkTheFileDamaged) {
    TempDir dir;
    LogHeader h = SampleHeader();
    h.recordCount = 4;
    const LogInfoBlock b = SampleInfo();
    WriteFile(dir.file("back.leq"), MakeImage(kMagicCurrent, h, b,
                                              {Rec(10, 50, 50), Rec(20, 60, 57), Rec(15, 60, 58), Rec(30, 60, 59)}));
    // Two records at 30 s: times must strictly increase, so an equal time counts as damage just
    // like one that goes back.
    WriteFile(dir.file("same.leq"), MakeImage(kMagicCurrent, h, b,
                                              {Rec(10, 50, 50), Rec(20, 60, 57), Rec(30, 60, 58), Rec(30, 60, 59)}));
    std::string out;
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", dir.file("back.leq")}, &out), 0) << out;
    EXPECT_NE(out.find("Damaged:"), std::string::npos) << out;
    EXPECT_NE(out.find("the elapsed time of record 3 (15 s) is not after that of record 2 (20 s)"), std::string::npos)
        << out;
    // The program numbers records from one, so the second 30 s record is number 4.
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", "--json", dir.file("same.leq")}, &out), 0) << out;
    EXPECT_NE(out.find("\"damagedRecord\":4"), std::string::npos) << out;

    // An old layout derives durations from the times: a time that goes back counts for nothing.
    WriteFile(dir.file("old.leq"), MakeImage(kMagic40, h, b, {Rec(10, 50, 50), Rec(30, 60, 57), Rec(20, 60, 58)}));
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(dir.file("old.leq"), noData)) << log.getError();
    // DisorderedRecord counts from zero, unlike the program's output: index 2 is the third record,
    // whose 20 s follows 30 s.
    EXPECT_EQ(log.DisorderedRecord(), 2u);
    // 30 s - 10 s gives 20 s; for the next record 20 s - 30 s would be -10 s, and 0 is expected
    // instead.
    EXPECT_EQ(log.records[1].duration, 20.0f);
    EXPECT_EQ(log.records[2].duration, 0.0f);
    // The counter-check: a log in proper order must not be reported as damaged.
    WriteFile(dir.file("good.leq"), BritishLog(3));
    ASSERT_EQ(RunCommand({testsupport::CliPath(), "info", dir.file("good.leq")}, &out), 0) << out;
    EXPECT_EQ(out.find("Damaged"), std::string::npos) << out;
}

// A file that cannot be used gives exit code 1, and one line that names the file and the reason.
// Wrong usage gives 2, so scripts can tell the two apart.
TEST(CliInfo, BrokenFilesFailWithOneLine) {
    TempDir dir;
    const auto good = BritishLog(3);
    WriteFile(dir.file("empty.leq"), {});
    // Both cuts copy from the intact image, which must therefore stay at least 2084 bytes long.
    // The first ends early enough to be called truncated; the second keeps what precedes the
    // records but no record.
    WriteFile(dir.file("short.leq"), std::vector<std::uint8_t>(good.begin(), good.begin() + 1000));
    WriteFile(dir.file("norec.leq"), std::vector<std::uint8_t>(good.begin(), good.begin() + 2084));
    auto foreign = good;
    // Overwrites the first four bytes, where the format's magic number is stored; the rest stays
    // valid, so only the format check can refuse the file.
    PutU32(foreign.data(), 0x12345678);
    WriteFile(dir.file("foreign.leq"), foreign);
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"empty.leq", "too short"},
                 {"short.leq", "truncated"},
                 {"norec.leq", "no data"},
                 {"foreign.leq", "unknown format"},
                 {"missing.leq", "cannot open"}};
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunCommand({testsupport::CliPath(), "info", dir.file(c.name)}, &out), 1) << c.name;
        EXPECT_NE(out.find(dir.file(c.name)), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    std::string out;
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "info", "--help"}, &out), 0);
    EXPECT_NE(out.find("Usage: kalvora-cli info"), std::string::npos);
    EXPECT_EQ(RunCommand({testsupport::CliPath(), "info"}, &out), 2);
}

}  // namespace
