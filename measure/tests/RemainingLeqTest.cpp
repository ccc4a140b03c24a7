/*
 * Checks the remaining-Leq calculator as an energy budget: target level times performance time,
 * from which each counted interval draws, and the level still allowed for the rest. Configure
 * begins a fresh count, Update adds an interval to it and to a separate rolling Leq, and
 * CheckThreshold starts a count that waits. The expected figures are energy means, so levels are
 * averaged as powers of ten, not as decibels.
 */
#include "measure/CRemainingLEQ.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Feeds in steps of 10 s, so a length that is no multiple of ten rounds up: 25 s would make three
// updates.
void Feed(CRemainingLEQ& c, double level, int seconds) {
    for (int t = 0; t < seconds; t += 10)
        c.Update(level, 10);
}

TEST(RemainingLeq, WhatIsLeftForAConstantAndALoudFirstHalf) {
    CRemainingLEQ c;
    c.Configure(3600, 100.0, false, 90.0, false);
    Feed(c, 100.0, 1800);
    EXPECT_NEAR(c.RemainingLeq(), 100.0, 1e-9);
    EXPECT_NEAR(c.LeqSoFar(), 100.0, 1e-9);
    EXPECT_EQ(c.ElapsedText(), "30m00s");
    EXPECT_EQ(c.RemainingText(), "30m00s");

    // Configure has to drop the first count here; otherwise the next 1800 s would complete the
    // hour and leave nothing to ask for.
    c.Configure(3600, 100.0, false, 90.0, false);
    Feed(c, 103.0, 1800);
    // Half the hour at 103 dB takes 10^0.3 = 1.995 of the 2 shares of energy in the budget; the
    // 0.005 left for the second half lie 23.2 dB under the target.
    EXPECT_NEAR(c.RemainingLeq(), 10.0 * std::log10(2.0 - std::pow(10.0, 0.3)) + 100.0, 1e-9);
    EXPECT_NEAR(c.RemainingLeq(), 76.8, 0.05);
    EXPECT_TRUE(c.RemainingDefined());
}

TEST(RemainingLeq, TargetUsedUpKeepsTheLastValue) {
    CRemainingLEQ c;
    c.Configure(3600, 100.0, false, 90.0, false);
    // 300 s at 110 dB weigh as much as 3000 s at 100 dB, which leaves 600 s' worth for the other
    // 3300 s: about 92.6 dB.
    Feed(c, 110.0, 300);
    const double before = c.RemainingLeq();
    EXPECT_TRUE(c.RemainingDefined());
    Feed(c, 110.0, 300);  // 600 s at 110 dB use up the hour's energy at 100 dB
    EXPECT_FALSE(c.RemainingDefined());
    const double frozen = c.RemainingLeq();
    EXPECT_LT(frozen, before);
    Feed(c, 60.0, 600);
    EXPECT_EQ(c.RemainingLeq(), frozen);
    EXPECT_TRUE(c.Running());
}

TEST(RemainingLeq, FinishAndRestart) {
    CRemainingLEQ c;
    c.Configure(60, 100.0, false, 90.0, false);
    Feed(c, 90.0, 60);
    EXPECT_FALSE(c.Running());  // exactly at the performance time
    EXPECT_EQ(c.RemainingText(), "00s");
    c.Update(70.0, 10);
    EXPECT_EQ(c.Elapsed(), 60u);  // finished, no restart: nothing counts

    c.Configure(60, 100.0, true, 90.0, false);
    Feed(c, 90.0, 60);
    EXPECT_FALSE(c.Running());
    c.Update(70.0, 10);  // a fresh count begins with this interval
    EXPECT_TRUE(c.Running());
    EXPECT_EQ(c.Elapsed(), 10u);
    EXPECT_DOUBLE_EQ(c.LeqSoFar(), 70.0);
}

TEST(RemainingLeq, AutoStartWaitsForTheThreshold) {
    CRemainingLEQ c;
    c.Configure(3600, 100.0, false, 90.0, true);
    EXPECT_FALSE(c.Running());
    c.Update(95.0, 10);
    // 95 dB is above the threshold, yet Update does not start the count. That takes
    // CheckThreshold, which accepts the exact threshold too.
    c.Update(95.0, 10);
    EXPECT_EQ(c.Elapsed(), 0u);
    EXPECT_NEAR(c.UserPeriodLeq(), 95.0, 1e-9);  // only the rolling Leq moves
    c.CheckThreshold(89.9);
    EXPECT_FALSE(c.Running());
    c.CheckThreshold(90.0);
    EXPECT_TRUE(c.Running());
    c.Update(80.0, 10);
    EXPECT_EQ(c.Elapsed(), 10u);
}

TEST(RemainingLeq, UserPeriodRollsAndRestartsWhenChanged) {
    CRemainingLEQ c;
    c.SetUserPeriod(30);  // three slots of 10 s
    c.Update(90.0, 10);
    EXPECT_DOUBLE_EQ(c.UserPeriodLeq(), 90.0);
    c.Update(90.0, 10);
    c.Update(90.0, 10);
    EXPECT_NEAR(c.UserPeriodLeq(), 90.0, 1e-9);
    c.Update(60.0, 10);
    c.Update(60.0, 10);
    c.Update(60.0, 10);  // the 90 dB slots have all fallen out
    EXPECT_NEAR(c.UserPeriodLeq(), 60.0, 1e-9);
    c.Update(90.0, 10);
    // One slot at 10^9 and two at 10^6, divided by three slots, give about 85.2 dB.
    EXPECT_NEAR(c.UserPeriodLeq(), 10.0 * std::log10((1e9 + 2e6) / 3.0), 1e-9);

    c.SetUserPeriod(60);
    c.Update(50.0, 10);
    EXPECT_DOUBLE_EQ(c.UserPeriodLeq(), 50.0);  // starts over from the next interval

    c.SetUserPeriod(5);  // shorter than the interval: the newest value
    c.Update(70.0, 10);
    c.Update(40.0, 10);
    EXPECT_DOUBLE_EQ(c.UserPeriodLeq(), 40.0);

    c.SetUserPeriod(100000);  // more slots than kept: bounded, no overrun
    for (int i = 0; i < 1000; ++i)
        c.Update(80.0, 10);
    EXPECT_NEAR(c.UserPeriodLeq(), 80.0, 1e-6);
}

TEST(RemainingLeq, ShiftAndTexts) {
    CRemainingLEQ c;
    Feed(c, 90.0, 20);
    c.ShiftLeq(1.5);
    EXPECT_DOUBLE_EQ(c.LeqSoFar(), 91.5);
    struct Case { std::uint32_t s; const char* text; };
    for (const Case& k : {Case{0, "00s"}, {59, "59s"}, {61, "01m01s"}, {3600, "01h00m00s"}, {86400, "1d00h00m00s"},
                          {90061, "1d01h01m01s"}})
        EXPECT_EQ(CRemainingLEQ::FormatDuration(k.s), k.text) << k.s;
    c.Configure(7200, 99.0, false, 85.0, false);
    EXPECT_EQ(c.TotalTimeText(), "02h00m00s");
    EXPECT_EQ(c.ElapsedText(), "00s");
    EXPECT_EQ(c.RemainingText(), "02h00m00s");
}

}  // namespace
