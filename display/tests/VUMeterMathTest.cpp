#include "display/VUMeterMath.h"

#include "base/SettingsRecord.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vumeter;

TEST(VUMeterMath, ReadoutTextSwitchesToWholeNumbersAt100) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.0, "0.0"}, {99.4, "99.4"}, {99.94, "99.9"}, {100.0, "100"}, {104.56, "105"}, {-12.34, "-12.3"}};
    for (const auto& c : cases) EXPECT_EQ(ReadoutText(c.value), c.text) << c.value;
}

TEST(VUMeterMath, FitTopIsTheFirstFiveDbStepAboveMaximumPlusMargin) {
    const struct {
        double level, top;
    } cases[] = {{91.3, 95}, {92.6, 100}, {0.0, 5}, {92.5, 95}, {-102.5, -100}, {-200, -100}, {197.6, 200}, {500, 200}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FitTop(c.level), c.top) << c.level;
}

TEST(VUMeterMath, DragMovesTopInFiveDbStepsWithinClampedMouse) {
    // 2 px per dB: 10 px per 5 dB step; meter from y 0 to 300, press at 150.
    const struct {
        double startTop;
        int mouseY;
        double top;
    } cases[] = {
        {120, 150, 120},   // no move
        {120, 154, 120},   // less than half a step
        {120, 155, 125},   // half a step rounds away from zero
        {120, 170, 130},   // down raises the top
        {120, 130, 110},   // up lowers it
        {120, 1000, 195},  // clamped to the bottom edge: 150 px = 15 steps
        {120, -500, 45},   // clamped to the top edge
        {190, 300, 200},   // never above 200
        {-90, 0, -100},    // never below -100
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(DragTop(c.startTop, 150, c.mouseY, 0, 300, 2.0), c.top) << c.startTop << " " << c.mouseY;
    EXPECT_DOUBLE_EQ(DragTop(120, 150, 400, 0, 300, 0.0), 120) << "no scale, no drag";
}

TEST(VUMeterMath, LayoutAndLabelStep) {
    // h 23, m 12: T2 69, box 81..(400-6-12)=382, 301 px over 96 dB.
    Layout l = ComputeLayout(95, 400, 23, 12, 96.0);
    EXPECT_TRUE(l.hasScale);
    EXPECT_EQ(l.t2, 69);
    EXPECT_EQ(l.boxTop, 81);
    EXPECT_EQ(l.boxBottom, 382);
    EXPECT_EQ(l.y0, 82);
    EXPECT_EQ(l.yb, 380);
    EXPECT_NEAR(l.pixelsPerDb, 301.0 / 96.0, 1e-12);
    EXPECT_EQ(l.labelStep, 6) << "3 dB are 9.4 px, not more than 1.1 line heights";
    EXPECT_EQ(ComputeLayout(95, 600, 23, 12, 96.0).labelStep, 3) << "3 dB are 15.7 px";
    EXPECT_FALSE(ComputeLayout(95, 69 + 29, 23, 12, 96.0).hasScale);
    EXPECT_EQ(LevelRow(120, 100, 2.5, 82), 132);
    EXPECT_EQ(LevelRow(120, 119.8, 2.5, 82), 83);  // 0.5 px rounds away from zero
}

TEST(VUMeterMath, BlendUsesSquaredWeightsAndClamps) {
    EXPECT_EQ(Blend({255, 255, 0}, {0, 255, 0}, 0.0), (Rgb{255, 255, 0}));
    EXPECT_EQ(Blend({255, 255, 0}, {0, 255, 0}, 1.0), (Rgb{0, 255, 0}));
    EXPECT_EQ(Blend({255, 255, 0}, {0, 255, 0}, 0.5), (Rgb{64, 128, 0}));
    EXPECT_EQ(Blend({255, 0, 0}, {255, 255, 0}, -1.0), (Rgb{255, 255, 0}));
}

TEST(VUMeterMath, BarShadesGreenToYellowToRed) {
    const int y0 = 82, y12 = 120, yb = 380;
    EXPECT_EQ(BarRowColour(yb, y0, y12, yb), (Rgb{0, 255, 0}));
    EXPECT_EQ(BarRowColour(y12, y0, y12, yb), (Rgb{255, 255, 0}));
    EXPECT_EQ(BarRowColour(y0, y0, y12, yb), (Rgb{255, 0, 0}));
    // bright throughout: never the dark middle of a plain 0..1 blend
    for (int y = y0; y <= yb; ++y) {
        const Rgb c = BarRowColour(y, y0, y12, yb);
        EXPECT_EQ(std::max(c.r, c.g), 255) << y;
        EXPECT_EQ(c.b, 0);
    }
}

TEST(VUMeterMath, TooltipNamesMicrophoneClassSensitivityAndRate) {
    EXPECT_EQ(MicName(""), "<Unspecified>");
    EXPECT_EQ(MicName("C:\\Mics\\a.b.c"), "a");
    EXPECT_EQ(MicName("/home/x/KM12.mic"), "KM12");
    EXPECT_EQ(MicName("plain"), "plain");

    SettingsRecord s;
    std::strcpy(s.channelTitle[0], "C:\\Mics\\KM-12.s.mic");
    s.micClass[0] = 1;
    s.micSensitivity[0] = 0.0473;
    s.readingRate = 125;
    EXPECT_EQ(TooltipText(s),
              "Mic: KM-12 [Class 1]  Sensitivity: 0.047V/Pa         Device: Tarnvik Model 40, 125ms reading rate");
    s.channelTitle[0][0] = 0;
    s.micClass[0] = 7;  // not a class: shown as unknown
    EXPECT_EQ(TooltipText(s).substr(0, 42), "Mic: <Unspecified> [Unknown class]  Sensit");
}

TEST(VUMeterMath, ScaleLabelsShowDbInTheSixDbPlace) {
    EXPECT_EQ(ScaleLabel(120, 0), "120");
    EXPECT_EQ(ScaleLabel(120, 3), "117");
    EXPECT_EQ(ScaleLabel(120, 6), "dB");
    EXPECT_EQ(ScaleLabel(120, 9), "111");
    EXPECT_EQ(ScaleLabel(-5, 96), "-101");
}
