#include "viewer/ZoomLogModel.h"

#include <gtest/gtest.h>

using namespace viewer;
using Jump = ZoomLogModel::Jump;

namespace {

constexpr std::uint32_t S = 1000000, E = S + 3600;  // a 60-minute log

ZoomSettings Stored(std::uint32_t minutes, bool durationMode) { return ZoomSettings{minutes, durationMode}; }

TEST(ZoomModel, OpeningClampsTheSpanAndTheDuration) {
    // A log ending 61 to 119 s after its start gives the duration the range 1 to 1.
    ZoomLogModel shortLog(S, S + 119, S, S + 119, Stored(15, true));
    EXPECT_EQ(shortLog.DurationMax(), 1u);
    EXPECT_EQ(shortLog.Duration(), 1u);

    // A span starting later than a minute before the end starts at the log's start.
    ZoomLogModel late(S, E, E - 30, E, Stored(15, false));
    EXPECT_EQ(late.From(), S);
    EXPECT_EQ(late.To(), S + 900);

    // Duration mode, 15 min, a span starting 10 min before the end: the start
    // moves back to 15 min before the end, the stop is the end.
    ZoomLogModel back(S, E, E - 600, E, Stored(15, true));
    EXPECT_EQ(back.From(), E - 900);
    EXPECT_EQ(back.To(), E);

    // Stop-time mode caps the stop a minute before the end; the span keeps its minute.
    ZoomLogModel capped(S, E, E - 60, E, Stored(15, false));
    EXPECT_EQ(capped.From(), E - 60);
    EXPECT_EQ(capped.To(), E);
    EXPECT_GE(capped.To(), capped.From() + 60);
}

TEST(ZoomModel, PickersAndDuration) {
    ZoomLogModel m(S, E, S, E, Stored(15, true));
    m.StartPicked(E - 100);  // later than E - d: the start is E - d, the stop E
    EXPECT_EQ(m.From(), E - 900);
    EXPECT_EQ(m.To(), E);
    EXPECT_EQ(m.Duration(), 15u);

    m.EnterStopMode();
    m.StartPicked(S + 600);
    m.StopPicked(S + 610);  // less than a minute: a minute after the start
    EXPECT_EQ(m.To(), S + 660);
    m.StartPicked(S + 3000);  // later than stop - 60 in stop-time mode
    EXPECT_EQ(m.From(), S + 600);

    m.EnterDurationMode();
    m.DurationChanged(30);
    EXPECT_EQ(m.To(), S + 600 + 1800);
    m.StartPicked(S + 2000);
    m.DurationChanged(60);  // the stop ends a minute before the log's end at the latest
    EXPECT_EQ(m.To(), E - 60);
    EXPECT_EQ(m.Duration(), (E - 60 - m.From()) / 60);
}

TEST(ZoomModel, JumpsByOneDuration) {
    ZoomLogModel m(S, E, S + 300, E, Stored(15, true));
    EXPECT_FALSE(m.JumpTo(Jump::Previous));  // less than one duration before the start
    EXPECT_EQ(m.From(), S + 300);
    EXPECT_TRUE(m.JumpTo(Jump::First));
    EXPECT_EQ(m.From(), S);
    EXPECT_EQ(m.To(), S + 900);
    EXPECT_TRUE(m.JumpTo(Jump::Next));
    EXPECT_EQ(m.From(), S + 900);
    EXPECT_TRUE(m.JumpTo(Jump::Next));
    EXPECT_TRUE(m.JumpTo(Jump::Next));
    EXPECT_EQ(m.From(), E - 900);
    EXPECT_FALSE(m.JumpTo(Jump::Next));  // would end after the log
    EXPECT_TRUE(m.JumpTo(Jump::Previous));
    EXPECT_EQ(m.From(), E - 1800);
    EXPECT_TRUE(m.JumpTo(Jump::Last));
    EXPECT_EQ(m.From(), E - 900);
    EXPECT_EQ(m.To(), E);
    m.EnterStopMode();
    EXPECT_FALSE(m.JumpTo(Jump::First));  // only in duration mode
}

TEST(ZoomModel, ConfirmClampsTheField) {
    ZoomLogModel m(S, E, S, E, Stored(15, true));
    EXPECT_EQ(m.Confirm(500).duration, 60u);
    EXPECT_EQ(m.Confirm(0).duration, 1u);
    EXPECT_TRUE(m.Confirm(5).durationMode);
}

}  // namespace
