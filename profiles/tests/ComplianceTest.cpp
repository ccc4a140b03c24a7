// The evaluator against hand-computed logs.

#include "profiles/Compliance.h"
#include "profiles/tests/ProfileLogs.h"
#include "report/CPrintLogSPINFO2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace compliance;
using namespace profiletest;

namespace {

ComplianceResult Evaluate(const CLeqData& log, const char* profile, const char* cls = "", bool series = false) {
    const Profile* p = FindProfile(profile);
    EXPECT_NE(p, nullptr) << profile;
    const ProfileClass* c = FindClass(*p, cls);
    EXPECT_NE(c, nullptr) << cls;
    return EvaluateLog(log, *p, *c, series);
}

const MetricResult& Metric(const ComplianceResult& r, const std::string& name) {
    for (const MetricResult& m : r.metrics)
        if (m.metric == name)
            return m;
    static MetricResult none;
    ADD_FAILURE() << "no metric " << name;
    return none;
}

TEST(ProfileTable, EveryEntryIsUsable) {
    std::set<std::string> ids;
    for (const Profile& p : Profiles()) {
        EXPECT_TRUE(ids.insert(p.id).second) << p.id;
        EXPECT_FALSE(p.name.empty() || p.jurisdiction.empty() || p.source.empty()) << p.id;
        ASSERT_FALSE(p.classes.empty()) << p.id;
        EXPECT_EQ(FindClass(p, ""), &p.classes.front());
        for (const ProfileClass& c : p.classes) {
            EXPECT_EQ(c.limits.size(), p.metrics.size()) << p.id << " " << c.id;
            EXPECT_EQ(FindClass(p, c.id), &c);
        }
        for (const MetricRule& m : p.metrics) {
            // Maxima are read per interval; energies need a window of their own.
            const bool maximum = m.quantity == Quantity::LAFmax || m.quantity == Quantity::LCpeak;
            EXPECT_EQ(maximum, m.window == WindowKind::Interval) << p.id << " " << m.name;
            if (m.window == WindowKind::Rolling || m.window == WindowKind::Clock) {
                EXPECT_GE(m.seconds, 60u) << p.id << " " << m.name;
            }
        }
    }
    for (const char* id : {"who-2022", "se-fohmfs-2014", "de-din15905-5", "ch-v-nissg", "fr-2017-1244",
                           "nl-covenant-2019", "be-vlarem-cat3", "uk-event"})
        EXPECT_NE(FindProfile(id), nullptr) << id;
    EXPECT_EQ(FindClass(*FindProfile("ch-v-nissg"), "")->id, "93");
    EXPECT_EQ(FindClass(*FindProfile("who-2022"), "adults"), nullptr);
}

TEST(Compliance, SteadyLevelAtTheLimitPassesAndThreeAboveFailsEveryWindow) {
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 2 * 3600, [](std::uint32_t) { return 99.0; });

    const ComplianceResult din = Evaluate(log, "de-din15905-5");
    EXPECT_EQ(din.verdict, Verdict::Compliant);
    const MetricResult& leq = Metric(din, "LAeq,30min");
    EXPECT_EQ(leq.windows, 4u);  // four clock half-hours
    EXPECT_NEAR(leq.highest, 99.0, 1e-9);
    EXPECT_EQ(leq.windowsAbove, 0u);
    EXPECT_FALSE(leq.firstExceedance);
    EXPECT_EQ(Metric(din, "LCpeak").windowsAbove, 0u);  // 119 dB against 135

    const ComplianceResult swiss = Evaluate(log, "ch-v-nissg", "96", true);
    EXPECT_EQ(swiss.verdict, Verdict::Exceeded);
    const MetricResult& hour = Metric(swiss, "LAeq,60min");
    ASSERT_EQ(hour.windows, 361u);  // a rolling hour ending at every record from 13:00 on
    EXPECT_EQ(hour.windowsAbove, hour.windows);
    EXPECT_DOUBLE_EQ(hour.secondsAbove, 3610.0);
    for (const WindowValue& w : hour.series)
        EXPECT_NEAR(w.value - 96.0, 3.0, 1e-9);
    EXPECT_EQ(*hour.firstExceedance, std::int64_t(kStart));
    EXPECT_EQ(Metric(swiss, "LAFmax").windowsAbove, 0u);  // 104 dB against 125
}

TEST(Compliance, BurstFailsTheRollingWindowsThatHoldEnoughOfIt) {
    // 60 minutes at 98 dB with 16 minutes at 104 dB from 12:20 (the records ending
    // 12:20:10 .. 12:36:00, numbers 121 to 216).
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 3600, [](std::uint32_t e) { return e > 1200 && e <= 2160 ? 104.0 : 98.0; });
    const ComplianceResult r = Evaluate(log, "who-2022", "", true);
    EXPECT_EQ(r.verdict, Verdict::Exceeded);
    const MetricResult& m = Metric(r, "LAeq,15min");
    // A window of 90 records holding n burst records reads
    // 10·log10((n·10^10.4 + (90 − n)·10^9.8) / 90), above 100.0 once rounded when n ≥ 19.
    // The window ending with record j holds n = min(216, j) − max(121, j − 89) + 1,
    // so n ≥ 19 for j = 139 .. 287: 149 windows.
    EXPECT_EQ(m.windows, 271u);  // windows end at records 90 .. 360
    EXPECT_EQ(m.windowsAbove, 149u);
    EXPECT_DOUBLE_EQ(m.secondsAbove, 1490.0);
    EXPECT_EQ(*m.firstExceedance, std::int64_t(kStart) + 1390 - 900);
    EXPECT_NEAR(m.highest, 104.0, 1e-6);
    EXPECT_EQ(m.highestAt, std::int64_t(kStart) + 2100 - 900);  // the first window wholly in the burst
    std::size_t above = 0;
    for (const WindowValue& w : m.series)
        above += w.exceeded;
    EXPECT_EQ(above, 149u);
}

TEST(Compliance, GapIsReportedAndMarksTheWindowsItTouches) {
    CLeqData log;
    Shape(log, {});
    AddRecords(log, 10, 600, [](std::uint32_t) { return 90.0; });
    AddRecords(log, 670, 3600, [](std::uint32_t) { return 90.0; });  // 12:10:00 .. 12:11:00 missing
    const ComplianceResult r = Evaluate(log, "de-din15905-5", "", true);
    EXPECT_EQ(r.verdict, Verdict::Incomplete);
    ASSERT_EQ(r.coverage.gaps.size(), 1u);
    EXPECT_EQ(r.coverage.gaps[0].start, std::int64_t(kStart) + 600);
    EXPECT_DOUBLE_EQ(r.coverage.gaps[0].Seconds(), 60.0);
    EXPECT_NEAR(r.coverage.CoveredShare(), 1.0 - 60.0 / 3600.0, 1e-12);
    const MetricResult& m = Metric(r, "LAeq,30min");
    ASSERT_EQ(m.series.size(), 2u);
    EXPECT_TRUE(m.series[0].containsGap);
    EXPECT_FALSE(m.series[1].containsGap);
    EXPECT_NEAR(m.series[0].value, 90.0, 1e-9);  // over the measured time only

    // Records up to twice their interval apart are no gap.
    CLeqData jitter;
    Shape(jitter, {});
    AddRecords(jitter, 10, 100, [](std::uint32_t) { return 90.0; });
    AddRecords(jitter, 120, 300, [](std::uint32_t) { return 90.0; });
    EXPECT_TRUE(Evaluate(jitter, "who-2022").coverage.gaps.empty());
}

TEST(Compliance, MetricsTheLogCannotGiveAreNotMeasurable) {
    struct Case {
        LogShape shape;
        const char* profile;
        const char* metric;
        Measurability expected;
    };
    const Case cases[] = {
        {{0, false}, "fr-2017-1244", "LCeq,15min", Measurability::WrongWeighting},  // A-weighted log
        {{2, false}, "fr-2017-1244", "LAeq,15min", Measurability::WrongWeighting},  // C-weighted log
        {{0, true}, "ch-v-nissg", "LAFmax", Measurability::WrongWeighting},         // slow log
        {{2, false}, "fr-2017-1244", "LCeq,15min", Measurability::Measurable},
        {{0, false}, "ch-v-nissg", "LAFmax", Measurability::Measurable},
    };
    for (const Case& c : cases) {
        CLeqData log;
        Shape(log, c.shape);
        AddRecords(log, 10, 1800, [](std::uint32_t) { return 80.0; });
        const ComplianceResult r = Evaluate(log, c.profile);
        const MetricResult& m = Metric(r, c.metric);
        EXPECT_EQ(m.measurability, c.expected) << c.profile << " " << c.metric;
        if (c.expected != Measurability::Measurable) {
            EXPECT_EQ(r.verdict, Verdict::Incomplete) << "never a pass";
            EXPECT_EQ(m.windows, 0u);
        }
    }

    // Records of the old layouts carry no LCpeak.
    CLeqData old;
    Shape(old, {});
    AddRecords(old, 10, 600, [](std::uint32_t) { return 80.0; });
    for (LogRecord& rec : old.records)
        rec.lcPeak = 0;
    EXPECT_EQ(Metric(Evaluate(old, "de-din15905-5"), "LCpeak").measurability, Measurability::NoData);

    // A log shorter than a whole quarter gives no Swedish period.
    CLeqData shortLog;
    Shape(shortLog, {});
    AddRecords(shortLog, 10, 600, [](std::uint32_t) { return 80.0; });
    EXPECT_EQ(Metric(Evaluate(shortLog, "se-fohmfs-2014"), "LAeq,T").measurability, Measurability::TooShort);
}

TEST(Compliance, WindowsTheLogCoversInPartProveOnlyAnExceedance) {
    // A partial window takes its unmeasured rest as silent: 10 minutes of L dB
    // give at least L + 10·log10(600 / 900) = L − 1.761 dB over 15 minutes.
    const std::int64_t evening = std::int64_t(kStart) + 8 * 3600;  // 20:00:00
    struct Case {
        const char* name;
        const char* profile;
        std::int64_t start;
        std::uint32_t last;                     // the last record's elapsed time
        std::function<double(std::uint32_t)> level;
        Verdict verdict;
        Measurability measurability;
        bool partial;
        std::size_t windows, above;
        double highest;
    };
    const Case cases[] = {
        // Quarters 20:00, 20:15, 20:30, 20:45: the first at 105 dB.
        {"loud first Swedish quarter", "se-fohmfs-2014", evening, 3600,
         [](std::uint32_t e) { return e <= 900 ? 105.0 : 90.0; }, Verdict::Exceeded, Measurability::Measurable, false,
         4, 1, 105.0},
        {"10 min at 99 dB against WHO", "who-2022", kStart, 600, [](std::uint32_t) { return 99.0; },
         Verdict::Incomplete, Measurability::TooShort, true, 1, 0, 99.0 - 1.7609},
        // 101.5 dB measured, but silence for the other 5 minutes would give 99.7.
        {"10 min at 101.5 dB against WHO", "who-2022", kStart, 600, [](std::uint32_t) { return 101.5; },
         Verdict::Incomplete, Measurability::TooShort, true, 1, 0, 101.5 - 1.7609},
        {"10 min at 130 dB against WHO", "who-2022", kStart, 600, [](std::uint32_t) { return 130.0; },
         Verdict::Exceeded, Measurability::Measurable, true, 1, 1, 130.0 - 1.7609},
        // 50 minutes against an hour of at most 93 dB: at least 93.5 + 10·log10(3000 / 3600) = 92.7.
        {"50 min at 93.5 dB against a rolling hour", "ch-v-nissg", kStart, 3000,
         [](std::uint32_t) { return 93.5; }, Verdict::Incomplete, Measurability::TooShort, true, 1, 0, 93.5 - 0.7918},
        {"a full hour against WHO", "who-2022", kStart, 3600, [](std::uint32_t) { return 99.0; },
         Verdict::Compliant, Measurability::Measurable, false, 271, 0, 99.0},
        // Records 20:00:03 .. 20:30:03: each lies in the quarter that holds its
        // middle, so the last one (20:29:53 .. 20:30:03) closes the 20:15 quarter.
        {"Swedish records off the clock", "se-fohmfs-2014", evening + 3, 1800, [](std::uint32_t) { return 95.0; },
         Verdict::Compliant, Measurability::Measurable, false, 2, 0, 95.0},
        // 20:05 .. 20:15 alone: one partial quarter, at least 95 − 1.761 dB.
        {"Swedish log inside one quarter", "se-fohmfs-2014", evening + 300, 600, [](std::uint32_t) { return 95.0; },
         Verdict::Incomplete, Measurability::TooShort, true, 1, 0, 95.0 - 1.7609},
    };
    for (const Case& c : cases) {
        CLeqData log;
        Shape(log, {}, std::uint32_t(c.start));
        AddRecords(log, 10, c.last, c.level);
        const ComplianceResult r = Evaluate(log, c.profile, "", true);
        const MetricResult& m = r.metrics.front();
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        EXPECT_EQ(m.measurability, c.measurability) << c.name;
        EXPECT_EQ(m.partial, c.partial) << c.name;
        EXPECT_DOUBLE_EQ(m.secondsMeasured, double(c.last)) << c.name;
        EXPECT_EQ(m.windows, c.windows) << c.name;
        EXPECT_EQ(m.windowsAbove, c.above) << c.name;
        EXPECT_NEAR(m.highest, c.highest, 5e-5) << c.name;
        ASSERT_EQ(m.series.size(), c.windows) << c.name;
        if (c.partial) {
            EXPECT_TRUE(m.series.front().partial) << c.name;
            EXPECT_DOUBLE_EQ(m.series.front().seconds, double(c.last)) << c.name;
        }
    }
}

TEST(Compliance, SwedishPeriodsAreTheReportsQuartersAndHoursWithThePartialOnesAtTheEnds) {
    // A moving audience from 13:52:00 to 14:31:00: the report's whole quarters
    // 14:00 and 14:15, and the partial 13:45 (8 minutes) and 14:30 (1 minute).
    CLeqData moving;
    Shape(moving, {0, false, 1.5, 0}, kStart + 3600 + 52 * 60);
    AddRecords(moving, 10, 39 * 60, [](std::uint32_t e) { return 95.0 + (e / 10) % 3; });
    ASSERT_EQ(moving.records.back().elapsed + moving.header.startTime, kStart + 2 * 3600 + 31 * 60);
    ReportViewState view;
    CPrintLogSPINFO2 report(moving, view);
    std::vector<CPrintLogSPINFO2::Period> periods;
    ASSERT_TRUE(report.EvaluatePeriods(report.ComputeRange(false), periods));
    const ComplianceResult r = Evaluate(moving, "se-fohmfs-2014", "", true);
    const MetricResult& m = Metric(r, "LAeq,T");
    ASSERT_EQ(periods.size(), 2u);
    ASSERT_EQ(m.series.size(), 4u);
    EXPECT_EQ(m.partialWindows, 2u);
    EXPECT_FALSE(m.partial);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const WindowValue& w = m.series[i + 1];
        EXPECT_FALSE(w.partial);
        EXPECT_EQ(w.start, periods[i].start);
        EXPECT_EQ(w.end, periods[i].end + 1);
        // The report leaves the record that ends on the quarter's last second out;
        // the evaluator takes every record whose interval lies inside the quarter.
        EXPECT_NEAR(w.value, periods[i].leq, 0.05);
    }
    // The partial quarters: their records' energy over the whole quarter.
    auto silentRest = [&](std::int64_t from, std::int64_t to) {
        double energy = 0;
        for (const LogRecord& rec : moving.records) {
            const std::int64_t end = std::int64_t(moving.header.startTime) + rec.elapsed;
            if (end > from && end <= to)
                energy += 10.0 * std::pow(10.0, (rec.intervalLeq + 1.5) / 10.0);
        }
        return 10.0 * std::log10(energy / 900.0);
    };
    const std::int64_t q1345 = kStart + 3600 + 45 * 60;
    EXPECT_TRUE(m.series.front().partial);
    EXPECT_EQ(m.series.front().start, q1345);
    EXPECT_DOUBLE_EQ(m.series.front().seconds, 480.0);
    EXPECT_NEAR(m.series.front().value, silentRest(q1345, q1345 + 900), 1e-9);
    EXPECT_TRUE(m.series.back().partial);
    EXPECT_DOUBLE_EQ(m.series.back().seconds, 60.0);
    EXPECT_NEAR(m.series.back().value, silentRest(q1345 + 2700, q1345 + 3600), 1e-9);

    // A seated audience for 90 minutes and 10 s: one hour from the first
    // record's start, then 1810 s counted over an hour.
    CLeqData seated;
    Shape(seated, {0, false, 0, 2});
    AddRecords(seated, 10, 90 * 60 + 10, [](std::uint32_t) { return 99.0; });
    const ComplianceResult sr = Evaluate(seated, "se-fohmfs-2014", "", true);
    const MetricResult& s = Metric(sr, "LAeq,T");
    ASSERT_EQ(s.series.size(), 2u);
    EXPECT_EQ(s.series[0].start, std::int64_t(kStart));
    EXPECT_NEAR(s.series[0].value, 99.0, 1e-9);
    EXPECT_FALSE(s.series[0].partial);
    EXPECT_NEAR(s.series[1].value, 99.0 + 10 * std::log10(1810.0 / 3600.0), 1e-9);
    EXPECT_TRUE(s.series[1].partial);
    EXPECT_EQ(sr.verdict, Verdict::Compliant);
}

TEST(Compliance, DamagedRecordsAreLeftOutCountedAndNeverPass) {
    // 40 minutes at 95 dB (240 records) against WHO, then damaged in one way.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(std::vector<LogRecord>&)> damage;
        std::size_t damaged;
        Verdict verdict;
    };
    const Case cases[] = {
        {"intact", [](std::vector<LogRecord>&) {}, 0, Verdict::Compliant},
        {"every duration NaN", [&](std::vector<LogRecord>& rs) { for (auto& r : rs) r.duration = nan; }, 240,
         Verdict::Incomplete},
        {"every duration infinite", [&](std::vector<LogRecord>& rs) { for (auto& r : rs) r.duration = inf; }, 240,
         Verdict::Incomplete},
        {"every level NaN",
         [&](std::vector<LogRecord>& rs) {
             for (auto& r : rs)
                 r.intervalLeq = r.levelMin = r.levelMax = r.levelMean = r.sessionLeq = r.lcPeak = nan;
         },
         240, Verdict::Incomplete},
        // Records 100 .. 109 run 500 s back: all ten lie before record 99.
        {"times running back",
         [](std::vector<LogRecord>& rs) { for (std::size_t i = 100; i < 110; ++i) rs[i].elapsed -= 500; }, 10,
         Verdict::Incomplete},
        {"a few huge durations and levels",
         [&](std::vector<LogRecord>& rs) {
             rs[5].duration = 1e30f;
             rs[6].levelMax = 1e30f;
             rs[7].intervalLeq = -inf;
         },
         3, Verdict::Incomplete},
        // A limit broken by the usable records stays broken.
        {"loud with damage",
         [&](std::vector<LogRecord>& rs) {
             for (auto& r : rs)
                 r.intervalLeq = 104.0f;
             rs[3].duration = nan;
         },
         1, Verdict::Exceeded},
    };
    for (const Case& c : cases) {
        CLeqData log;
        Shape(log, {});
        AddRecords(log, 10, 2400, [](std::uint32_t) { return 95.0; });
        c.damage(log.records);
        const ComplianceResult r = Evaluate(log, "who-2022");
        EXPECT_EQ(r.coverage.damagedRecords, c.damaged) << c.name;
        EXPECT_EQ(r.coverage.usableRecords, 240 - c.damaged) << c.name;
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        EXPECT_GE(r.coverage.CoveredShare(), 0.0) << c.name;
        if (c.damaged == 240) {
            EXPECT_EQ(r.metrics.front().windows, 0u) << c.name;
        }
    }
}

TEST(Compliance, CorrectionsApplyAsInTheReports) {
    CLeqData log;
    Shape(log, {0, false, 2.0});
    AddRecords(log, 10, 1800, [](std::uint32_t) { return 98.0; });
    const ComplianceResult r = Evaluate(log, "de-din15905-5");
    // The Leq correction is added to the interval energies; levelMax and lcPeak
    // are stored corrected.
    EXPECT_NEAR(Metric(r, "LAeq,30min").highest, 100.0, 1e-9);
    EXPECT_EQ(r.verdict, Verdict::Exceeded);
    EXPECT_NEAR(Metric(Evaluate(log, "ch-v-nissg"), "LAFmax").highest, 103.0, 1e-6);
}

TEST(Compliance, ValuesCompareAfterRoundingToATenth) {
    EXPECT_FALSE(AboveLimit(100.04, 100));
    EXPECT_TRUE(AboveLimit(100.05, 100));
    EXPECT_FALSE(AboveLimit(100.0, 100));
    EXPECT_TRUE(AboveLimit(90.1, 90));
}

}  // namespace
