/*
 * Checks that the viewer's stored choices survive a save and a load and fall back to defaults when
 * missing, and that the info page picks its state, labels and units by fixed rules. The tests that
 * store something create a ScopedSettingsDir first and expect an empty store at that point, so it
 * has to stay ahead of the first Load.
 */
#include "viewer/LogGraphOptions.h"
#include "viewer/PrintSetup.h"
#include "viewer/LogInfoModel.h"
#include "viewer/ZoomLogModel.h"

#include "base/GRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

TEST(LogFrameSettings, RoundTripAndReadingOrder) {
    testsupport::ScopedSettingsDir settings;
    LogGraphOptions o;
    EXPECT_FALSE(o.Load());  // nothing stored: the defaults
    EXPECT_TRUE(o.showMax && o.showPeriod && o.showSession && o.showZoomed);
    EXPECT_FALSE(o.showMin || o.showMean || o.showLcPeak || o.showRolling);

    // Each value set here is the opposite of its default, so a field that Save or Load left out
    // would come back as the default and fail below.
    o.showMin = o.showRolling = true;
    o.showMax = o.showZoomed = false;
    o.visibleTime = 3600;
    ASSERT_TRUE(o.Save());
    LogGraphOptions back;
    EXPECT_TRUE(back.Load());
    EXPECT_TRUE(back.showMin && back.showRolling);
    EXPECT_FALSE(back.showMax || back.showZoomed);
    EXPECT_EQ(back.visibleTime, 3600u);
    EXPECT_TRUE(back.listenToLogChannel);

    // A value that cannot be read ends the reading: the later ones keep their defaults.
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::LogFrame, true));
        // The text replaces a number that Save wrote in the middle of the reading order: showMin
        // is read before it, showRolling, visibleTime and showZoomed after it.
        ASSERT_TRUE(reg.WriteText(LogFrameValue::ShowPeriod, "not a number"));
    }
    LogGraphOptions partial;
    EXPECT_FALSE(partial.Load());
    EXPECT_TRUE(partial.showMin);        // read before it
    // The store still holds true, 3600 and false for these three, so the defaults false, 0 and
    // true prove that the reading stopped.
    EXPECT_FALSE(partial.showRolling);   // after it: default
    EXPECT_EQ(partial.visibleTime, 0u);
    EXPECT_TRUE(partial.showZoomed);
}

TEST(ZoomSettings, DurationFirstThenMode) {
    testsupport::ScopedSettingsDir settings;
    ZoomSettings z;
    z.Load();
    EXPECT_EQ(z.duration, 15u);
    EXPECT_TRUE(z.durationMode);
    // Both values differ from the defaults 15 and true, and z is reused, so the second Load has to
    // overwrite what the first one set.
    ASSERT_TRUE((ZoomSettings{40, false}).Save());
    z.Load();
    EXPECT_EQ(z.duration, 40u);
    EXPECT_FALSE(z.durationMode);
}

TEST(InfoPage, StatesLabelsAndUnits) {
    CLeqData log;
    // An empty log is editable while the second argument is false; true shows the defaults
    // read-only instead.
    EXPECT_TRUE(ChooseInfoState(log, false).editable);
    EXPECT_TRUE(ChooseInfoState(log, true).showsDefault);
    EXPECT_FALSE(ChooseInfoState(log, true).editable);
    // One default record is enough for the log to count as filled, which ends both the editing and
    // the defaults.
    log.records.push_back(LogRecord{});
    EXPECT_FALSE(ChooseInfoState(log, false).showsDefault);
    EXPECT_FALSE(ChooseInfoState(log, false).editable);

    EXPECT_EQ(GuidelineItemIndex(3), 1);
    EXPECT_EQ(GuidelineItemIndex(2), 2);
    // A guideline number without an item of its own falls back to item 0.
    EXPECT_EQ(GuidelineItemIndex(7), 0);
    EXPECT_STREQ(LabelsFor(3).event, "Arrangemang");
    EXPECT_STREQ(LabelsFor(2).event, "Event");
    EXPECT_STREQ(LabelsFor(3).temperature, "Temperatur (C°)");
    EXPECT_TRUE(SetupEnabled(true, 2));
    EXPECT_FALSE(SetupEnabled(true, 0));
    EXPECT_FALSE(SetupEnabled(false, 3));
    EXPECT_DOUBLE_EQ(ToFahrenheit(20.0), 68.0);
    // The way back, (68 - 32) * 5 / 9 = 20, may round on a factor that binary cannot hold exactly,
    // hence the tolerance.
    EXPECT_NEAR(ToCelsius(68.0), 20.0, 1e-12);
}

}  // namespace

TEST(PrintSetupSettings, KeptBetweenRunsWithDefaultsWhenMissing) {
    testsupport::ScopedSettingsDir settings;
    viewer::PrintSetup fresh;
    fresh.Load();
    EXPECT_EQ(fresh.paper, "A4");
    EXPECT_FALSE(fresh.landscape);
    EXPECT_TRUE(fresh.printer.empty());

    viewer::PrintSetup kept;
    kept.printer = "Office";
    kept.paper = "Letter";
    kept.landscape = true;
    ASSERT_TRUE(kept.Save());
    viewer::PrintSetup next;
    next.Load();
    EXPECT_EQ(next.printer, "Office");
    EXPECT_EQ(next.paper, "Letter");
    EXPECT_TRUE(next.landscape);
}
