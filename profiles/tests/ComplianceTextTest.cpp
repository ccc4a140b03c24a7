// The evaluation and the records as JSON, CSV and a table.

#include "log/LeqCsv.h"
#include "profiles/ComplianceText.h"
#include "profiles/tests/ProfileLogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

using namespace compliance;
using namespace profiletest;

namespace {

// Shared fixture: ten minutes at 100 dB, a missing minute, then 98 dB up to 12:30. Both levels lie
// above the 94 dB limit of this class, so each rolling quarter-hour fails. `series` decides
// whether the single windows are kept, which the CSV test needs.
ComplianceResult GapLog(bool series) {
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 600, [](std::uint32_t) { return 100.0; });
    // A record's time is the end of its interval, so the one at 670 covers 660 to 670 and the gap
    // runs from 600 to 660, not to 670.
    AddRecords(log, 670, 1800, [](std::uint32_t) { return 98.0; });
    const Profile& p = *FindProfile("fr-2017-1244");
    return EvaluateLog(log, p, *FindClass(p, "children-under-6"), series);
}

TEST(ComplianceText, JsonCarriesTheVerdictMetricsAndCoverage) {
    // The comparison covers the whole text, so key order, decimals and the final newline count
    // too. The first window holds 600 s at 100 dB and 240 s at 98 dB; averaged over those 840 s it
    // gives 99.5. The log holds 60 + 114 = 174 records, hence 1740 s and a share of 1740 / 1800 =
    // 0.9667. LCeq cannot be measured here, yet the verdict stays exceeded because LAeq already
    // breaks its limit.
    const std::string json = ResultJson(GapLog(false));
    EXPECT_EQ(json,
              "{\"profile\":\"fr-2017-1244\",\"class\":\"children-under-6\",\"verdict\":\"exceeded\",\"metrics\":["
              "{\"metric\":\"LAeq,15min\",\"window\":\"rolling 15 min\",\"limit\":94.0,\"measurable\":true,"
              "\"highest\":99.5,\"highest_at\":\"2026-06-01T12:00:00+02:00\",\"windows_above\":91,"
              "\"seconds_above\":910,\"first_exceedance\":\"2026-06-01T12:00:00+02:00\",\"partial\":false,"
              "\"partial_windows\":0,\"seconds_measured\":1740},"
              "{\"metric\":\"LCeq,15min\",\"window\":\"rolling 15 min\",\"limit\":104.0,\"measurable\":false,"
              "\"highest\":null,\"highest_at\":null,\"windows_above\":0,\"seconds_above\":0,"
              "\"first_exceedance\":null,\"partial\":false,\"partial_windows\":0,\"seconds_measured\":0}],"
              "\"coverage\":{\"gaps\":[{\"start\":\"2026-06-01T12:10:00+02:00\",\"seconds\":60}],"
              "\"covered_share\":0.9667,\"usable_records\":174,\"damaged_records\":0}}\n");
}

TEST(ComplianceText, CsvListsEveryWindow) {
    const std::string csv = ResultCsv(GapLog(true));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The metric name is quoted because it contains a comma.
    EXPECT_EQ(csv.rfind("metric,window_start,window_end,value_db,limit_db,exceeded,contains_gap,partial\n"
                        "\"LAeq,15min\",2026-06-01T12:00:00+02:00,2026-06-01T12:15:00+02:00,99.5,94.0,1,1,0\n",
                        0),
              0u)
        << csv;
    // The last window starts at 12:15, after the gap, so it reads a plain 98.0 and its gap flag is
    // 0.
    EXPECT_NE(csv.find("\"LAeq,15min\",2026-06-01T12:15:00+02:00,2026-06-01T12:30:00+02:00,98.0,94.0,1,0,0\n"),
              std::string::npos);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 91);  // windows ending 12:15:00 .. 12:30:00
    EXPECT_EQ(csv.find('\r'), std::string::npos);
}

TEST(ComplianceText, CsvValuesAreTheTenthsTheComparisonUses) {
    // Written without printf: the same text as "%.1f" of the value rounded to a
    // tenth with halves away from zero, ties and signs included.
    const double values[] = {99.25, 99.75, 99.35, -0.04, -0.05, 0.05, 0.0, -12.25, 140.04999999999998, 9998.96,
                             9999.04, 123456.75, -1e300, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity()};
    ComplianceResult r;
    MetricResult m;
    m.metric = "LAFmax";
    m.limit = 115;
    for (double v : values) {
        WindowValue w;
        w.start = kStart;
        w.end = kStart + 10;
        w.value = v;
        m.series.push_back(w);
    }
    // This stores a copy, so the series has to be complete before this point.
    r.metrics.push_back(m);
    std::istringstream lines(ResultCsv(r));
    std::string line;
    std::getline(lines, line);  // the header
    for (double v : values) {
        ASSERT_TRUE(std::getline(lines, line));
        // -1e300 prints more than 300 digits, so a buffer of usual size would cut the expected
        // text short.
        char want[400];
        // Adding 0.0 turns a negative zero into a positive one: -0.04 rounds to -0.0 but must read
        // "0.0". Rounding comes first because printf alone would give 99.2 for the exact tie
        // 99.25, where 99.3 is wanted.
        std::snprintf(want, sizeof want, "%.1f", RoundTenth(v) + 0.0);
        EXPECT_EQ(line, "LAFmax,2026-06-01T12:00:00+02:00,2026-06-01T12:00:10+02:00," + std::string(want) +
                            ",115.0,0,0,0")
            << v;
    }
}

TEST(ComplianceText, TableSaysWhatCannotBeMeasured) {
    // Only fragments are checked, so column widths may change freely.
    const std::string table = ResultTable(GapLog(false), *FindProfile("fr-2017-1244"));
    for (const char* want : {"Verdict:   exceeded", "Class:     children-under-6 (events for children under 6)",
                             "LCeq,15min  rolling 15 min", "not measurable from this log",
                             "gap from 2026-06-01T12:10:00+02:00 for 60 s", "96.7 % covered, 1 gap"})
        EXPECT_NE(table.find(want), std::string::npos) << want << "\n" << table;
}

TEST(ComplianceText, ProfileListHasOneLinePerProfileStartingWithItsId) {
    const std::string text = ProfilesText();
    std::size_t lines = 0, at = 0;
    for (const Profile& p : Profiles()) {
        EXPECT_EQ(text.compare(at, p.id.size() + 2, p.id + "  "), 0) << p.id;
        // If a newline were missing, npos + 1 would wrap to 0 and the checks on `at` would fail.
        // Ending exactly at the text's size proves that nothing follows the last profile.
        at = text.find('\n', at) + 1;
        ++lines;
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(lines, Profiles().size());
    EXPECT_NE(text.find("ch-v-nissg  Switzerland, V-NISSG (2019)  |  LAeq,60min rolling 60 min, LAFmax per interval  |  "
                        "93 (default): LAeq,60min 93.0 dB, LAFmax 125.0 dB; 96: LAeq,60min 96.0 dB"),
              std::string::npos)
        << text;
    const std::string json = ProfilesJson();
    EXPECT_NE(json.find("{\"id\":\"se-fohmfs-2014\",\"name\":\"Sweden, FoHMFS 2014:15\",\"jurisdiction\":\"Sweden\""),
              std::string::npos);
    // Limits stand in the order of the profile's metrics, without names.
    EXPECT_NE(json.find("{\"id\":\"children-events\",\"label\":\"events for children\",\"limits\":[90.0,110.0]}"),
              std::string::npos);
}

TEST(ComplianceText, RecordsCsvIsExact) {
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 20, [](std::uint32_t e) { return e == 10 ? 91.234 : 88.0; });
    // The second record gets its own overload, period and session values, so that swapped columns
    // show up. 90.126 also checks rounding to two decimals.
    log.records[1].overload = 1;
    log.records[1].periodLeq = 89.5f;
    log.records[1].sessionLeq = 90.126f;
    EXPECT_EQ(RecordsCsv(log),
              "elapsed_s,time,level_min_db,level_max_db,level_mean_db,session_leq_db,period_leq_db,interval_leq_db,"
              "duration_s,overload,lc_peak_db\n"
              "10,2026-06-01T12:00:10+02:00,86.23,96.23,91.23,91.23,0.00,91.23,10,0,111.23\n"
              "20,2026-06-01T12:00:20+02:00,83.00,93.00,88.00,90.13,89.50,88.00,10,1,108.00\n");
    // 180 whole days later the local clock reads 11:00 instead of 12:00, since the offset has
    // dropped by an hour.
    EXPECT_EQ(IsoLocalTime(kStart + 180 * 86400), "2026-11-28T11:00:00+01:00");  // winter time

    // The quarter-hour cache gives the same texts, across the change of offset too.
    CIsoClock clock;
    // One clock serves the whole loop, so a stale cached quarter would show. Steps of 7 s do not
    // divide 900 s, so the samples fall at shifting places within the quarters, for two hours on
    // either side of the change.
    const std::int64_t change = 1792890000;  // 2026-10-25 03:00 summer time = 02:00 winter time
    for (std::int64_t t = change - 7200; t < change + 7200; t += 7)
        ASSERT_EQ(clock.Format(t), IsoLocalTime(t)) << t;
}

}  // namespace
