/*
 * Checks the figures and texts worked out from a log in memory, with no file involved. Fill or the
 * test itself puts records, correction and start time into a CLeqData, and the methods are then
 * called directly. Small logs have results that can be worked out by hand, mostly from 60 and 70
 * dB for equal times, which combine to 67.40 dB. The one-pass calculations over a whole log are
 * instead compared with a slower record-by-record one on the long log from VariedNight. The
 * expected clock texts hold when the local time zone is Stockholm's.
 */
#include "log/CLeqData.h"
#include "log/LeqMath.h"
#include "log/LogGaps.h"
#include "log/tests/LeqTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>

using namespace leq;
using leqtest::Rec;

namespace {

// A log with its records set directly; selectionLeq sized as Load leaves it.
CLeqData& Fill(CLeqData& log, const std::vector<LogRecord>& recs, double correction = 0) {
    log.records = recs;
    // LeqOverRange writes its running values here by record index, so the size must match the
    // records.
    log.selectionLeq.assign(recs.size(), 0.0f);
    log.header.leqCorrection = correction;
    return log;
}

TEST(LogGaps, CoverageLineAndPeriods) {
    // Ten-second records with the elapsed times given; a step over 20 s is a gap.
    auto log = [](std::uint32_t start, std::vector<std::uint32_t> elapsed) {
        auto l = std::make_unique<CLeqData>();
        l->header.startTime = start;
        for (std::uint32_t e : elapsed) {
            LogRecord r;
            r.elapsed = e;
            r.duration = 10;
            l->records.push_back(r);
        }
        return l;
    };
    constexpr std::uint32_t kNight = 1768500000;  // 2026-01-15 19:00:00 CET
    const auto none = log(kNight, {10, 20, 30});
    // Steps of 10 s leave no gap, and a log without gaps gets no text at all.
    EXPECT_EQ(CoverageLine(*none, FindGaps(none->records)), "");
    // Four gaps; the longest (38m50s from 19:01) is named.
    const auto two = log(kNight, {10, 20, 60, 2400, 3740, 3750, 6000});
    const std::vector<LogGap> gaps = FindGaps(two->records);
    // The steps of 40, 2340, 1340 and 2250 s are over the limit; those of 10 s are not.
    ASSERT_EQ(gaps.size(), 4u);
    // A gap is the step less the record's own 10 s: 2400 - 60 - 10 = 2330 s, rounded to 39 min.
    // Seven records of 10 s in 6000 s make 1.2 %.
    EXPECT_EQ(CoverageLine(*two, gaps), "4 gaps, longest 39 min at 19:01; 1.2 % of the event recorded");
    const auto one = log(kNight, {10, 2400, 3740, 6120});
    // The gap is passed in by hand, so only the text is tested: 1330 s is 22 min, and (6120 -
    // 1330) / 6120 is 78.3 %. The start of 2400 s after 19:00 gives 19:40.
    EXPECT_EQ(CoverageLine(*one, {LogGap{2400, 1330}}), "1 gap, longest 22 min at 19:40; 78.3 % of the event recorded");
    EXPECT_EQ(CoverageLine(*one, {LogGap{2400, 45}}), "1 gap, longest 45 s at 19:40; 99.3 % of the event recorded");
    // Over midnight the date comes with the time; hours as hours.
    const auto days = log(kNight, {10, 30000, 30010});
    // 30000 - 10 - 10 = 29980 s, which rounds up to 8 h 20 min.
    EXPECT_EQ(CoverageLine(*days, FindGaps(days->records)),
              "1 gap, longest 8 h 20 min at Jan 15 19:00; 0.1 % of the event recorded");

    // A period with no record ending in it, one a gap crosses, one whole.
    EXPECT_EQ(CoverageOfPeriod(one->records, {LogGap{2400, 1330}}, 2701, 3600), PeriodCoverage::None);
    // The record ending at 2400 lies in the period, but the gap starting there takes the rest of
    // it.
    EXPECT_EQ(CoverageOfPeriod(one->records, {LogGap{2400, 1330}}, 1801, 2700), PeriodCoverage::Partly);
    // Whole, although just one record ends here: the list of gaps decides, not the number of
    // records.
    EXPECT_EQ(CoverageOfPeriod(one->records, {LogGap{2400, 1330}}, 1, 900), PeriodCoverage::Whole);
}

TEST(LeqMath, CombinationIsGuarded) {
    EXPECT_NEAR(leqmath::CombineLeq(60, 10, 70, 10), 67.40, 0.005);
    EXPECT_DOUBLE_EQ(leqmath::CombineLeq(55, 0, 70, 10), 70.0);  // weight 0 for the start value
    EXPECT_EQ(leqmath::CombineLeq(60, 0, 70, 0), -380.0);         // no time at all
    EXPECT_EQ(leqmath::EnergyToLevel(0), -380.0);
    EXPECT_EQ(leqmath::EnergyToLevel(-1), -380.0);
    // This would be -390 dB; levels are held between -380 and 380, so that silence or nonsense
    // never becomes infinite.
    EXPECT_EQ(leqmath::EnergyToLevel(1e-39), -380.0);
    EXPECT_EQ(leqmath::EnergyToLevel(1e39), 380.0);
    // NaN must end at the lower limit too, or it would spread into each later combination.
    EXPECT_EQ(leqmath::EnergyToLevel(std::nan("")), -380.0);
    // Halves go away from zero. Rounding to even would give 2 here, and adding 0.5 and rounding
    // down would give -2 below.
    EXPECT_EQ(leqmath::Nearest(2.5), 3);
    EXPECT_EQ(leqmath::Nearest(-2.5), -3);
}

TEST(LeqOverRange, WorkedExamplesAndLimits) {
    CLeqData log;
    Fill(log, {Rec(10, 50, 50, 81), Rec(20, 60, 58, 85), Rec(30, 70, 66, 83), Rec(40, 55, 65.5f, 90)}, 2.0);
    double leq = -1, maxLevel = 0;

    // After the record ending at 10: 60 dB and 70 dB of 10 s each.
    ASSERT_TRUE(log.LeqOverRange(leq, 10, 30, 2.0, &maxLevel));
    EXPECT_NEAR(leq, 67.40 + 2.0, 0.005);
    EXPECT_EQ(maxLevel, 85.0);
    // The running curve starts with the first record's own level plus the correction, 50 + 2, then
    // grows over the range; the record after the range keeps its 0.
    EXPECT_FLOAT_EQ(log.selectionLeq[0], 52.0f);
    EXPECT_FLOAT_EQ(log.selectionLeq[1], 62.0f);
    EXPECT_NEAR(log.selectionLeq[2], 69.40, 0.005);
    EXPECT_EQ(log.selectionLeq[3], 0.0f);

    // A single record: its interval Leq plus the correction.
    ASSERT_TRUE(log.LeqOverRange(leq, 20, 20, 2.0));
    EXPECT_FLOAT_EQ(leq, 62.0);

    // The whole log: the stored session Leq, no correction.
    ASSERT_TRUE(log.LeqOverRange(leq, 10, 40, 2.0, &maxLevel));
    // From the first record to the last, the result is the stored 65.5 as it stands; adding the
    // 2.0 again would give 67.5.
    EXPECT_FLOAT_EQ(leq, 65.5);
    EXPECT_EQ(maxLevel, 90.0);

    // No record ends at 5, nor at 41 below. A refused range also resets both results, so a caller
    // does not go on with old values.
    EXPECT_FALSE(log.LeqOverRange(leq, 5, 30, 0, &maxLevel));
    EXPECT_EQ(leq, 0.0);
    EXPECT_EQ(maxLevel, -200.0);
    EXPECT_FALSE(log.LeqOverRange(leq, 10, 41, 0));

    CLeqData one;
    Fill(one, {Rec(10, 50, 50)});
    // A single record is refused here, although limits on the same record are accepted in a longer
    // log.
    EXPECT_FALSE(one.LeqOverRange(leq, 10, 10, 0));
    CLeqData silent;
    Fill(silent, {Rec(10, 50, 0), Rec(20, 50, 0)});
    EXPECT_FALSE(silent.LeqOverRange(leq, 10, 20, 0));  // whole-log shortcut needs Leq > 0
}

TEST(PeriodIndex, Table) {
    CLeqData log;
    // Period length, offset, elapsed time and expected index. The index is (t - o) / p rounded up,
    // as a record ending exactly at 900 still belongs to period 1. For 50 with an offset of 1000
    // it is -950 / 900, so -1; unsigned arithmetic would wrap round instead.
    struct Case {
        std::uint32_t p, o, t;
        std::int32_t want;
    } cases[] = {
        {900, 0, 10, 1}, {900, 0, 900, 1}, {900, 0, 910, 2}, {900, 0, 1800, 2}, {900, 0, 1, 1},
        {900, 0, 0, 0},  {900, 300, 300, 0}, {900, 300, 301, 1}, {900, 1000, 50, -1},  // negative dividend
        {0, 0, 12345, 0},                                                               // no period length
    };
    for (const Case& c : cases) {
        SetBritishParams(log.info, {c.p, c.o, 60});
        // A different period length in the template shows which block was read: 910 is in period 2
        // of 900 s but in period 1 of 1800 s.
        SetBritishParams(log.defaultInfo, {c.p == 0 ? 60u : c.p * 2, 0, 60});
        EXPECT_EQ(log.PeriodIndex(c.t, true), c.want) << c.p << "/" << c.o << "/" << c.t;
    }
    SetBritishParams(log.defaultInfo, {900, 0, 60});
    // With false the template's 900 s apply; log.info still has the last row's length of 0, which
    // would give 0.
    EXPECT_EQ(log.PeriodIndex(910, false), 2);
}

TEST(RollingLeq, WindowOfRecordsAndEnds) {
    CLeqData log;
    Fill(log, {Rec(10, 50, 50), Rec(20, 60, 58), Rec(30, 70, 66), Rec(40, 80, 75)}, 1.0);
    EXPECT_FLOAT_EQ(log.RollingLeq(0, 20), 51.0);  // first record: its own interval Leq
    // The window of 20 s at elapsed 30 holds the records with 60 and 70 dB.
    EXPECT_NEAR(log.RollingLeq(2, 20), 67.40 + 1.0, 0.005);
    EXPECT_NEAR(log.RollingLeq(3, 10), 81.0, 1e-9);
    // An index past the last record gives 0 rather than a read outside the vector.
    EXPECT_EQ(log.RollingLeq(9, 10), 0.0);

    CLeqData one;
    Fill(one, {Rec(10, 50, 50)});
    EXPECT_EQ(one.RollingLeq(0, 60), 0.0);
}

// A night with quiet and very loud stretches, a few odd durations (halves to
// round, a long gap) and a change of pace, so windows hold varying record counts.
std::vector<LogRecord> VariedNight(std::size_t count) {
    std::vector<LogRecord> recs;
    std::uint32_t t = 0;
    double L = 0, T = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float d = 10.0f;
        if (i % 97 == 13)
            d = 9.5f;
        else if (i % 89 == 7)
            d = 10.5f;
        else if (i == count / 2)
            d = 600.0f;
        // Elapsed times are whole seconds while durations keep their halves: 9.5 counts as 10 and
        // 10.5 as 11. Windows are therefore not simply the sum of the durations.
        t += static_cast<std::uint32_t>(std::lround(d));
        // 125 dB passages between rooms at 25 dB: a drop of 100 dB leaves the window.
        const bool loud = (i / 40) % 7 == 3;
        // Quiet records lie between 25 and 44.5 dB, loud ones between 118 and 124. A running sum
        // that has just lost loud energy shows its rounding errors in the quiet values that
        // follow.
        const double li = loud ? 118.0 + double(i % 7) : 25.0 + double((i * 13) % 40) * 0.5;
        LogRecord r = Rec(t, float(li), 0);
        r.duration = d;
        T += d;
        // T already includes this record, so the earlier part weighs T - d.
        L = i == 0 ? li : leqmath::CombineLeq(L, T - d, li, d);
        // A stored session Leq includes the correction, hence the same 1.5 that the tests pass to
        // Fill.
        r.sessionLeq = float(L + 1.5);
        recs.push_back(r);
    }
    return recs;
}

TEST(RollingLeq, OnePassOverTheLogMatchesTheWindowOfEachRecord) {
    const auto recs = VariedNight(1500);
    // 305 is no multiple of the usual 10 s step, and 28800 is longer than the whole log of about
    // 15600 s, where each value must be the session Leq.
    for (std::uint32_t window : {0u, 10u, 60u, 305u, 900u, 3600u, 28800u}) {
        CLeqData log;
        Fill(log, recs, 1.5);
        log.FillRollingLeq(window);
        ASSERT_EQ(log.rollingLeq.size(), recs.size());
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const double expected = recs[i].elapsed > window ? log.RollingLeq(i, window) : recs[i].sessionLeq;
            ASSERT_NEAR(log.rollingLeq[i], expected, 1e-4) << "window " << window << ", record " << i;
        }
    }
    // The ends: a single record, and a window over the whole log (the stored session Leq).
    CLeqData one;
    Fill(one, {Rec(70, 50, 50)});
    one.FillRollingLeq(60);
    // Elapsed 70 is past the window of 60, but one record alone gives 0, as in RollingLeq.
    EXPECT_EQ(one.rollingLeq, std::vector<float>{0.0f});
    CLeqData whole;
    Fill(whole, {Rec(10, 50, 50), Rec(20, 60, 58), Rec(30, 70, 66)}, 1.0);
    whole.FillRollingLeq(15);
    // The stored 66 without the correction; combining 60 and 70 dB would have given 68.40.
    EXPECT_EQ(whole.rollingLeq[2], 66.0f);
    // Elapsed 20 is past the window of 15, so this is 60 + 1 and not the session Leq of 58.
    EXPECT_NEAR(whole.rollingLeq[1], 61.0, 1e-6);
}

TEST(RecomputePeriodLeq, RunningSumsMatchTheStepwiseCombination) {
    const auto recs = VariedNight(1500);
    // A length of 0 makes the whole log one period, the longest running sum of the four.
    for (std::uint32_t period : {60u, 900u, 3600u, 0u}) {
        CLeqData log;
        Fill(log, recs, 1.5);
        log.info.guideline = kGuidelineBritish;
        SetBritishParams(log.info, BritishParams{period, 0, 300});
        log.RecomputePeriodLeq();
        // The period Leq as each record extends it, one combination at a time.
        double L = 0, T = 0;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const LogRecord& r = recs[i];
            // A period starts where the index changes between neighbouring records; the first
            // record has no neighbour and starts one by itself.
            if (i == 0 || log.PeriodIndex(recs[i - 1].elapsed, true) != log.PeriodIndex(r.elapsed, true)) {
                L = r.intervalLeq;
                T = r.duration;
            } else {
                T += r.duration;
                L = leqmath::CombineLeq(L, T - r.duration, r.intervalLeq, r.duration);
            }
            ASSERT_NEAR(log.records[i].periodLeq, L + 1.5, 1e-4) << "period " << period << ", record " << i;
        }
    }
}

TEST(LivePeriodLeq, CombinesTheCurrentPeriodOnly) {
    CLeqData log;
    Fill(log, {Rec(10, 60, 60), Rec(20, 70, 67)}, 0.5);
    EXPECT_EQ(log.LivePeriodLeq(30, 70, 10), 0.0);  // not British

    // The live value follows the settings in defaultInfo, not those in info, so the guideline is
    // set here.
    log.defaultInfo.guideline = kGuidelineBritish;
    SetBritishParams(log.defaultInfo, {30, 0, 60});
    // 10, 20 and 30 share period 1.
    const double want = 10 * std::log10((1e6 + 1e7 + 1e7) / 3) + 0.5;
    // The two stored records and the new 70 dB average 7e6, which is 68.45 dB, plus 0.5.
    EXPECT_NEAR(log.LivePeriodLeq(30, 70, 10), want, 1e-6);
    // 40 starts period 2: only the new value.
    EXPECT_DOUBLE_EQ(log.LivePeriodLeq(40, 66, 10), 66.5);
    CLeqData empty;
    empty.defaultInfo.guideline = kGuidelineBritish;
    SetBritishParams(empty.defaultInfo, {30, 0, 60});
    // Without earlier records the new level stands alone, and this log has no correction.
    EXPECT_DOUBLE_EQ(empty.LivePeriodLeq(10, 66, 10), 66.0);
}

// 2026-06-15 12:00:07 in Stockholm (CEST, UTC+2).
std::uint32_t Local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out summer time for the date; with 0, a time in June would come out an hour
    // off.
    tm.tm_isdst = -1;
    return static_cast<std::uint32_t>(std::mktime(&tm));
}

TEST(LogTimeTexts, RecordTimeAndClock) {
    CLeqData log;
    log.header.startTime = Local(2026, 6, 15, 12, 0, 0);
    // The last argument puts the time on a 5 s step, rounding down: 7 becomes 5.
    EXPECT_EQ(log.FormatRecordTime(7, false, true), "12:00:05");
    EXPECT_EQ(log.FormatRecordTime(7, false, false), "12:00:07");
    EXPECT_EQ(log.FormatRecordTime(7, true, false), "Jun 15 2026  12:00:07");

    struct Case {
        int h, m, s;
        const char* generic;
        const char* swedish;
    } cases[] = {
        {13, 5, 7, "01:05:07pm", "13:05:07"},
        {12, 30, 0, "12:30:00pm", "12:30:00"},
        {0, 15, 0, "00:15:00am", "00:15:00"},
    };
    for (const Case& c : cases) {
        const std::uint32_t t = Local(2026, 3, 2, c.h, c.m, c.s);
        // The 12-hour form changes hours after 12 only: 13 becomes 01, 12 stays, and midnight is
        // 00 and not 12.
        EXPECT_EQ(log.FormatLogClock(false, true, t, kGuidelineGeneric), c.generic);
        EXPECT_EQ(log.FormatLogClock(false, true, t, kGuidelineBritish), c.generic);
        EXPECT_EQ(log.FormatLogClock(false, true, t, kGuidelineSwedish), c.swedish);
        EXPECT_EQ(log.FormatLogClock(false, true, t, kGuidelineSwedishFirst), c.swedish);
    }
    const std::uint32_t t = Local(2026, 3, 2, 13, 5, 7);
    EXPECT_EQ(log.FormatLogClock(true, true, t, 0), "Mar 2 2026  01:05:07pm");
    EXPECT_EQ(log.FormatLogClock(true, false, t, 0), "Mar 2 2026");
    EXPECT_EQ(log.FormatLogClock(true, true, t, 3), "2 Mars 2026  13:05:07");
    EXPECT_EQ(log.FormatLogClock(true, false, t, 3), "2 Mars 2026");

    // t = 0: the log's start, or the first visible record of a selection, on a 5 s step.
    log.header.startTime = Local(2026, 6, 15, 12, 0, 3);
    EXPECT_EQ(log.FormatLogClock(false, true, 0, 3), "12:00:00");
    log.selectionActive = true;
    log.visibleFirst = 64;
    // Start and offset are added before rounding: 3 + 64 = 67 s becomes 65, so 12:01:05. Rounding
    // each first would give 12:01:00.
    EXPECT_EQ(log.FormatLogClock(false, true, 0, 3), "12:01:05");
}

TEST(LogTimeTexts, DurationsAndIntervalLabels) {
    CLeqData log;
    struct Case {
        std::uint32_t s;
        const char* text;
    } cases[] = {{59, "59s"}, {75, "01m15s"}, {3600, "01h00m00s"}, {90061, "1d01h01m01s"}, {86400, "1d00h00m00s"}};
    for (const Case& c : cases)
        EXPECT_EQ(log.FormatLogDuration(c.s), c.text);
    // 0 asks for the length of the log itself: nothing while it is empty, and the last record's
    // elapsed time below.
    EXPECT_EQ(log.FormatLogDuration(0), "00s");
    log.records = {Rec(7200, 60, 60)};
    EXPECT_EQ(log.FormatLogDuration(0), "02h00m00s");

    EXPECT_EQ(CLeqData::FormatIntervalLabel(900), "15m");
    // Minutes are used only when they divide evenly; 90 s would otherwise read as 1m.
    EXPECT_EQ(CLeqData::FormatIntervalLabel(90), "90s");
    EXPECT_EQ(CLeqData::FormatIntervalLabel(60), "1m");
}

}  // namespace
