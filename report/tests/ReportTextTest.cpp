/*
 * Pins down the building blocks of the report's text: labels and cells that are padded or tabbed,
 * numbers with one decimal, names without folders, and times of day. CReportText is tried on a
 * string it writes into, while CRowBuffer collects rows and hands them over through EndRow or
 * AppendTo. Numbers and times are compared with what snprintf and strftime give for the same
 * value, so the C library is the yardstick.
 */
#include "report/ReportText.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace report;

// Padding is counted after conversion to one byte a character: "Mik. känslighet:" has 16
// characters but 17 bytes in UTF-8, and gets 9 blanks to reach 25. A longer label runs on uncut,
// with no blank after it.
TEST(ReportText, LabelsArePaddedTo25CharactersOrTabbed) {
    struct Case {
        const char* label;
        bool tabs;
        const char* expected;
    } cases[] = {
        {"Event:", false, "Event:                   "},
        {"Mic Verification Date:", false, "Mic Verification Date:   "},
        {"123456789012345678901234", false, "123456789012345678901234 "},  // 24: one space
        {"1234567890123456789012345", false, "1234567890123456789012345"},
        {"National Standard/Guideline:", false, "National Standard/Guideline:"},
        {"LAUF/LCpeak Correction:", false, "LAUF/LCpeak Correction:  "},
        {"Mik. känslighet:", false, "Mik. k\xE4nslighet:         "},  // ä is one byte
        {"Event:", true, "Event:\t"},
        {"National Standard/Guideline:", true, "National Standard/Guideline:\t"},
    };
    for (const Case& c : cases) {
        std::string out;
        CReportText t(out, c.tabs);
        t.Label(c.label);
        EXPECT_EQ(c.expected, out) << c.label;
    }
}

TEST(ReportText, CellsPadOrTabAndNeverCut) {
    std::string out;
    CReportText plain(out, false);
    plain.Cell("12:00:00", 11);
    plain.Cell("toolongforwidth", 4);
    EXPECT_EQ("12:00:00   toolongforwidth", out);
    std::string tabbed;
    CReportText t(tabbed, true);
    t.Cell("12:00:00", 11);
    EXPECT_EQ("12:00:00\t", tabbed);

    for (bool tabs : {false, true}) {
        CRowBuffer row(tabs);
        CClockCache clock;
        row.Begin();
        row.Time(clock, 1768481530);  // 13:52:10 in Stockholm
        row.EndCell(11);
        // 65.25 is held exactly, so it is a true tie and goes to the even digit, 65.2.
        row.Fixed1(65.25);
        row.EndCell(9);
        // Rounds to zero but keeps its sign. The four characters overrun the width of 3, so with
        // padding the next value follows without a blank.
        row.Fixed1(-0.04);
        row.EndCell(3);
        row.Fixed1(1e20);
        row.Text("\r\n", 2);
        std::string s;
        row.AppendTo(s);
        EXPECT_EQ(tabs ? "13:52:10\t65.2\t-0.0\t100000000000000000000.0\r\n"
                       : "13:52:10   65.2     -0.0100000000000000000000.0\r\n",
                  s);
    }
}

TEST(ReportText, Fixed1MatchesPrintf) {
    const double values[] = {0.0, 0.25, 0.35, -0.04, 65.25, double(65.25f), double(88.15f), 100.05, -200.0,
                             1e8, -1e8, 99.95, double(72.45f), 123456.789, -0.0, double(999.95f),
                             double(999.94f), double(-999.96f), 9.95, double(9.95f)};
    for (double v : values) {
        std::string s;
        AppendFixed1(s, v);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", v);
        EXPECT_EQ(expected, s) << v;
    }
    // Every float level a log can hold near the tenths and their midpoints.
    for (int k = -20000; k <= 20000; ++k) {
        // Steps of 0.05: even k are tenths, odd k the midpoints between them. For k = 1305 the
        // float is exactly 65.25 and prints 65.2, while the next float above it prints 65.3.
        float f = float(k) / 20.0f;
        for (int step = 0; step < 3; ++step, f = std::nextafter(f, 1e9f)) {
            std::string s;
            AppendFixed1(s, f);
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.1f", double(f));
            ASSERT_EQ(expected, s) << f;
        }
    }
}

TEST(ReportText, RowCellsKeepTheirTextWhenValuesRepeatOrShareASlot) {
    // Levels that repeat (kept texts are used again), many more distinct values
    // than kept slots (they push each other out), values that are no float, and
    // ones too long to keep.
    std::vector<double> values;
    // 7919 shares no factor with 900, so the first value runs through 900 different levels from
    // 40.0 to 129.9 and then repeats them. The other two nearly coincide, but i / 7.0 is no exact
    // float unless 7 divides i.
    for (int i = 0; i < 60000; ++i) {
        values.push_back(double(float(40.0 + (i * 7919) % 900 / 10.0)));
        values.push_back(double(float(i) / 7.0f));
        values.push_back(i / 7.0);
    }
    // -0.0 and 0.0 compare equal but print differently, and NaN does not equal itself, so == alone
    // cannot tell whether a kept text fits.
    for (double v : {-0.0, 0.0, 1e20, -1e20, double(999.95f), 12345.25, -999.94, std::nan("")})
        for (int repeat = 0; repeat < 3; ++repeat)
            values.push_back(v);
    for (bool tabs : {false, true}) {
        CRowBuffer row(tabs);
        std::string got, expected;
        for (std::size_t i = 0; i < values.size(); ++i) {
            row.Begin();
            row.Fixed1Cell(values[i], 9);
            row.Fixed1(values[i]);
            row.Text("\r\n", 2);
            row.EndRow(got);
            char text[512];
            std::snprintf(text, sizeof text, "%.1f", values[i]);
            std::string cell = text;
            if (tabs)
                cell += '\t';
            else if (cell.size() < 9)
                cell.resize(9, ' ');
            expected += cell + text + "\r\n";
        }
        // Takes over what is still in the buffer; got is complete only after this.
        row.AppendTo(got);
        // std::mismatch reads got as far as expected reaches, so the lengths must agree first.
        ASSERT_EQ(expected.size(), got.size());
        const auto diff = std::mismatch(expected.begin(), expected.end(), got.begin());
        EXPECT_TRUE(diff.first == expected.end())
            << "from byte " << (diff.first - expected.begin()) << ": \""
            << expected.substr(std::size_t(diff.first - expected.begin()), 40) << "\" against \""
            << got.substr(std::size_t(diff.first - expected.begin()), 40) << "\"";
    }
}

// The dot in "/a/b.c/mic" belongs to a folder and must not be taken for the start of an extension.
// Of "a.b.c" only the last part goes.
TEST(ReportText, NamesLoseFoldersOfEitherKindAndMicrophonesTheirExtension) {
    EXPECT_EQ("log.leq", WithoutDirectory("/home/a/log.leq"));
    EXPECT_EQ("log.leq", WithoutDirectory("C:\\Logs\\log.leq"));
    EXPECT_EQ("log.leq", WithoutDirectory("log.leq"));
    EXPECT_EQ("M40 front", MicDisplayName("C:\\mics\\M40 front.cal"));
    EXPECT_EQ("mic", MicDisplayName("/a/b.c/mic"));
    EXPECT_EQ("a.b", MicDisplayName("a.b.c"));
    EXPECT_EQ("", MicDisplayName(""));
}

TEST(ReportText, ClockCacheFollowsDaylightSavingChanges) {
    // Stockholm: summer time starts 2026-03-29 01:00 UTC and ends 2026-10-25 01:00 UTC.
    // Lord Howe Island moves by half an hour (2026-04-04 15:00 UTC).
    struct Case {
        const char* zone;
        std::int64_t change;
    } cases[] = {{nullptr, 1774746000}, {nullptr, 1792890000}, {"Australia/Lord_Howe", 1775314800}};
    for (const Case& c : cases) {
        testsupport::ScopedTimeZone zone(c.zone ? c.zone : "Europe/Stockholm");
        // Made after the zone is set and anew for each case, so no offset is carried from one zone
        // into the next.
        CClockCache cache;
        for (int pass = 0; pass < 2; ++pass) {
            // 3605 is 7 * 515, so the steps meet the moment of change itself and reach just over
            // an hour to each side.
            for (std::int64_t i = 0; i < 2 * 3605; i += 7) {
                const std::int64_t t = pass == 0 ? c.change - 3605 + i : c.change + 3605 - i;  // forwards, then back
                std::string got;
                cache.AppendTime(got, t);
                std::time_t tt = t;
                std::tm tm{};
                localtime_r(&tt, &tm);
                char expected[16];
                std::strftime(expected, sizeof expected, "%H:%M:%S", &tm);
                ASSERT_EQ(expected, got) << (c.zone ? c.zone : "Europe/Stockholm") << " " << t;
            }
        }
    }
}
