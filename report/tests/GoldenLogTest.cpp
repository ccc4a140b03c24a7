// A British log file kept with the goldens (made by golden/make_british_night.py):
// its reports must stay byte for byte what they were, whatever the reader computes
// on the way, and its rolling Leq must stay that of each record's own window.
#include "report/ExportText.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

namespace {

std::string GoldenLog() { return testsupport::SourceDir() + "/report/tests/golden/british_night.leq"; }

TEST(BritishNight, ReportsAreByteIdentical) {
    CLeqData log;
    bool noData = false;
    ASSERT_TRUE(log.Load(GoldenLog(), noData)) << log.getError();
    ASSERT_EQ(log.RecordCount(), 1440u);
    testsupport::TempDir dir;
    testsupport::RecordingPrompt prompt;
    testsupport::ScopedPrompt scoped(prompt);
    auto exported = [&](const ReportViewState& view, bool zoomOnly) {
        const std::string out = dir.file("night.txt");
        EXPECT_TRUE(ExportText(log, view, out, zoomOnly, view.reportInterval, view.tabSeparated));
        return rtest::ReadBytes(out);
    };
    ReportViewState view;
    rtest::ExpectGolden("british_night_plain.txt", exported(view, false));
    view.zoomActive = true;
    view.zoomStart = 3600;
    view.zoomEnd = 9000;
    view.reportInterval = 300;
    view.tabSeparated = true;
    rtest::ExpectGolden("british_night_zoom_tabs_thinned300.txt", exported(view, true));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST(BritishNight, RollingLeqIsThatOfEachWindow) {
    CLeqData log, windows;
    bool noData = false;
    ASSERT_TRUE(log.Load(GoldenLog(), noData)) << log.getError();
    ASSERT_TRUE(windows.Load(GoldenLog(), noData)) << windows.getError();
    const std::uint32_t window = GetBritishParams(log.info).rollingLength;
    ASSERT_EQ(window, 1800u);
    log.EnsureBritishValues();
    ASSERT_EQ(log.rollingLeq.size(), log.RecordCount());
    for (std::size_t i = 0; i < log.RecordCount(); ++i) {
        const double expected =
            log.records[i].elapsed > window ? windows.RollingLeq(i, window) : double(log.records[i].sessionLeq);
        ASSERT_NEAR(log.rollingLeq[i], expected, 1e-4) << "record " << i;
    }
}

}  // namespace
