// A settings folder written by an earlier build (fixture/Kalvora.ini) reads
// back to the values it was written from: the stored names, the text forms of
// the numbers and the byte layouts of the records stay readable.

#include "base/GRegistry.h"
#include "base/MainSettings.h"
#include "device/DeviceLinkSettings.h"
#include "measure/SplWindowSettings.h"
#include "profiles/ComplianceSettings.h"
#include "tests/support/TestSupport.h"
#include "viewer/LogGraphOptions.h"
#include "viewer/PrintSetup.h"
#include "viewer/ZoomLogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// The values the fixture was written from; none is a default.
struct Written {
    DeviceLinkSettings link;
    ComplianceSettings compliance;
    SplWindowSettings spl;
    MainSettings main;
    viewer::LogGraphOptions graph;
    viewer::PrintSetup print;
    viewer::ZoomSettings zoom;

    // Serves both tests: as the expected values when the fixture is read, and as the input to the
    // saves whose result must equal the fixture. A value changed here therefore needs the same
    // change in the fixture. Fields not assigned here keep what their own types give them.
    Written() {
        link.community = "venue-north";
        link.port = 16161;
        compliance.profile = "who-2022";
        compliance.profileClass = "default";
        compliance.alarmHeadroom = 4.5;

        spl.colourChoice = 2;
        // Only one slot is changed. The layout is later compared as a whole, so the slots left
        // alone must read back unchanged too.
        spl.layout.item[7] = spl::kPeriodLeq;
        spl.layout.showElapsed = false;
        spl.layout.remainingRuler = true;
        spl.alwaysOnTop = true;
        // The remaining* values below are set although this flag is false, and the first test
        // expects them back, so loading must not drop them when the flag is off.
        spl.showRemaining = false;
        spl.showControls = true;
        spl.remainingTime = 5400;
        // Fractions such as 99.5, 85.25 and 4.5 are exact in binary, so a difference after reading
        // back comes from the stored form and not from rounding of the literal.
        spl.remainingMax = 99.5;
        spl.remainingRestart = true;
        spl.remainingThreshold = 85.25;
        spl.remainingAutoStart = true;
        // Copied as raw bytes, 16 in total, so windowRect must hold at least four 32-bit integers;
        // the first test compares it bytewise as well.
        const std::int32_t rect[4] = {40, 60, 1320, 780};
        std::memcpy(spl.windowRect, rect, sizeof rect);
        spl.maximized = true;

        main.weightingIndex = 2;
        main.record.readingRate = 500;
        main.record.leqWarningLevel = 98.5;
        main.record.logInterval = 5.0;
        main.record.periodLength = 1800;
        main.record.reportInterval = 60;
        // strcpy checks no bounds: the text and its terminating null, 16 bytes here, must fit the
        // record's array. The same holds for the email fields below.
        std::strcpy(main.record.logFileName, "/data/night.leq");
        main.printComment = "Front of house, row 12";
        main.fahrenheit = true;
        main.tabSeparatedExport = true;
        std::strcpy(main.email.server, "127.0.0.1");
        main.email.port = 2525;
        main.email.enabled = true;
        main.email.interval = 3600;
        std::strcpy(main.email.to, "desk@example.org");

        graph.showMin = true;
        graph.showMax = false;
        graph.showLcPeak = true;
        graph.showPeriod = false;
        graph.visibleTime = 1800;
        graph.boostPlayback = true;

        print.printer = "Office Laser";
        print.paper = "Letter";
        print.landscape = true;

        zoom.duration = 45;
        zoom.durationMode = false;
    }
};

// N cannot be deduced from the argument, so callers name both template arguments. The buffer
// starts uninitialised, which means Serialize must fill all N bytes for two images to be
// comparable. Returning a vector lets EXPECT_EQ compare contents and print them on a mismatch.
template <class Record, std::size_t N>
std::vector<std::uint8_t> Image(const Record& r) {
    std::uint8_t out[N];
    r.Serialize(out);
    return {out, out + N};
}

TEST(StoredSettings, AFolderOfAnEarlierBuildReadsBackToItsValues) {
    const testsupport::ScopedSettingsDir dir;
    const Written w;
    // This overload of copy_file throws if the source is missing or the target already exists, so
    // the test cannot go on to compare plain defaults. The copy has to come before the first load.
    std::filesystem::copy_file(KALVORA_SETTINGS_FIXTURE, GRegistry::SettingsFile());

    const DeviceLinkSettings link = DeviceLinkSettings::Load();
    EXPECT_EQ(link.community, w.link.community);
    EXPECT_EQ(link.port, w.link.port);

    const ComplianceSettings compliance = ComplianceSettings::Load();
    EXPECT_EQ(compliance.profile, w.compliance.profile);
    EXPECT_EQ(compliance.profileClass, w.compliance.profileClass);
    EXPECT_DOUBLE_EQ(compliance.alarmHeadroom, w.compliance.alarmHeadroom);

    SplWindowSettings spl;
    // Twelve is also the number of fields compared with w.spl below, counting the layout and the
    // rectangle as one each. remainingRead is checked separately because Written does not set it.
    EXPECT_EQ(LoadSplWindowSettings(spl), 12);
    EXPECT_EQ(spl.colourChoice, w.spl.colourChoice);
    EXPECT_TRUE(spl.layout == w.spl.layout);
    EXPECT_EQ(spl.alwaysOnTop, w.spl.alwaysOnTop);
    EXPECT_EQ(spl.showRemaining, w.spl.showRemaining);
    EXPECT_EQ(spl.showControls, w.spl.showControls);
    EXPECT_EQ(spl.remainingTime, w.spl.remainingTime);
    EXPECT_DOUBLE_EQ(spl.remainingMax, w.spl.remainingMax);
    EXPECT_EQ(spl.remainingRestart, w.spl.remainingRestart);
    EXPECT_DOUBLE_EQ(spl.remainingThreshold, w.spl.remainingThreshold);
    EXPECT_EQ(spl.remainingAutoStart, w.spl.remainingAutoStart);
    EXPECT_TRUE(spl.remainingRead);
    EXPECT_EQ(0, std::memcmp(spl.windowRect, w.spl.windowRect, sizeof spl.windowRect));
    EXPECT_EQ(spl.maximized, w.spl.maximized);

    MainSettings main;
    EXPECT_TRUE(LoadMainSettings(main));
    EXPECT_EQ(main.weightingIndex, w.main.weightingIndex);
    // Comparing serialized images covers the whole stored record, including fields Written leaves
    // alone. The extra parentheses keep the comma between the template arguments from splitting
    // the macro's arguments.
    EXPECT_EQ((Image<SettingsRecord, SettingsRecord::kStoredSize>(main.record)),
              (Image<SettingsRecord, SettingsRecord::kStoredSize>(w.main.record)));
    EXPECT_EQ(main.printComment, w.main.printComment);
    EXPECT_EQ(main.fahrenheit, w.main.fahrenheit);
    EXPECT_EQ(main.tabSeparatedExport, w.main.tabSeparatedExport);
    EXPECT_EQ((Image<EmailNotificationRecord, EmailNotificationRecord::kSize>(main.email)),
              (Image<EmailNotificationRecord, EmailNotificationRecord::kSize>(w.main.email)));

    viewer::LogGraphOptions graph;
    EXPECT_TRUE(graph.Load());
    EXPECT_EQ(graph.showMin, w.graph.showMin);
    EXPECT_EQ(graph.showMax, w.graph.showMax);
    // showMean, like showRolling, showSession, showZoomed and the two listen flags, is not
    // assigned in Written, so here the expected value is the one a new LogGraphOptions has.
    EXPECT_EQ(graph.showMean, w.graph.showMean);
    EXPECT_EQ(graph.showLcPeak, w.graph.showLcPeak);
    EXPECT_EQ(graph.showRolling, w.graph.showRolling);
    EXPECT_EQ(graph.showPeriod, w.graph.showPeriod);
    EXPECT_EQ(graph.showSession, w.graph.showSession);
    EXPECT_EQ(graph.showZoomed, w.graph.showZoomed);
    EXPECT_EQ(graph.visibleTime, w.graph.visibleTime);
    EXPECT_EQ(graph.listenToLogChannel, w.graph.listenToLogChannel);
    EXPECT_EQ(graph.listenToBothChannels, w.graph.listenToBothChannels);
    EXPECT_EQ(graph.boostPlayback, w.graph.boostPlayback);

    viewer::PrintSetup print;
    // No result is checked here or for zoom below, so only the comparisons show that something was
    // read. They can do so only while the values in Written differ from the defaults.
    print.Load();
    EXPECT_EQ(print.printer, w.print.printer);
    EXPECT_EQ(print.paper, w.print.paper);
    EXPECT_EQ(print.landscape, w.print.landscape);

    viewer::ZoomSettings zoom;
    zoom.Load();
    EXPECT_EQ(zoom.duration, w.zoom.duration);
    EXPECT_EQ(zoom.durationMode, w.zoom.durationMode);
}

// The same values written now give the same file, byte for byte.
TEST(StoredSettings, TheValuesAreWrittenAsAnEarlierBuildWroteThem) {
    const testsupport::ScopedSettingsDir dir;
    const Written w;
    // ASSERT stops at the first failed save, since comparing an incomplete file would only hide
    // which save went wrong.
    ASSERT_TRUE(w.link.Save());
    ASSERT_TRUE(w.compliance.Save());
    ASSERT_TRUE(SaveSplWindowSettings(w.spl));
    ASSERT_TRUE(SaveMainSettings(w.main));
    ASSERT_TRUE(w.graph.Save());
    ASSERT_TRUE(w.print.Save());
    ASSERT_TRUE(w.zoom.Save());
    // Stricter than reading back: a renamed key, an added entry or another text form of a number
    // fails here even if the loaders would still accept it.
    EXPECT_EQ(testsupport::ReadWholeFile(GRegistry::SettingsFile()), testsupport::ReadWholeFile(KALVORA_SETTINGS_FIXTURE));
}

}  // namespace
