/*
 * Checks the content of the printed page as data, before any drawing. A log is stored and loaded,
 * CReportWriters picks the print writer from its guideline, and BuildPrintBlock fills a PrintBlock
 * whose labelled rows and tables are looked up here. The cases cover the generic page, which
 * British logs share, and the Swedish page with its quarter or hour tables.
 */
#include "report/ExportText.h"
#include "report/PrintBlock.h"
#include "report/tests/ReportTestLogs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// First row with this label, or nullptr. The pointer goes into the vector passed in, so it is good
// only until the block is built again.
const PrintRow* Find(const std::vector<PrintRow>& rows, const std::string& label) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const PrintRow& r) { return r.label == label; });
    return it == rows.end() ? nullptr : &*it;
}

struct Fixture {
    testsupport::TempDir dir;
    CLeqData log;
    ReportViewState view;
};

}  // namespace

TEST(PrintBlock, GenericBlockCarriesTheReportValues) {
    Fixture f;
    LogHeader h = rtest::MakeHeader();
    LogInfoBlock info = rtest::MakeInfo(leq::kGuidelineGeneric);
    rtest::StoreAndLoad(f.log, f.dir.file("club.leq"), h, info, rtest::MakeRecords(10, 600, 10, h.leqCorrection));
    CReportWriters writers(f.log, f.view);
    PrintBlock b;
    ASSERT_TRUE(writers.PrintWriter().BuildPrintBlock(b));
    // Compares addresses: the print writer must be the generic member itself, not another object
    // that writes the same rows.
    EXPECT_EQ(&writers.PrintWriter(), static_cast<IPrintLog*>(&writers.generic));
    EXPECT_EQ(b.locationHeading, "Location:");
    ASSERT_EQ(b.locationLarge.size(), 2u);
    EXPECT_EQ(b.locationLarge[0].label, "Event:");
    // ASSERT, because the next line dereferences the result.
    ASSERT_NE(Find(b.locationSmall, "Temperature:"), nullptr);
    EXPECT_NE(Find(b.locationSmall, "Temperature:")->value.find("°C"), std::string::npos);
    ASSERT_NE(Find(b.locationSmall, "Filename:"), nullptr);
    // The name alone, without the folder it was loaded from.
    EXPECT_EQ(Find(b.locationSmall, "Filename:")->value, "club.leq");
    // The peak is above 0: the LCpeak rows are there.
    EXPECT_NE(Find(b.resultsBoxed, "Max LCpeak:"), nullptr);
    EXPECT_NE(Find(b.resultsAfter, "LCpeak Warning Threshold:"), nullptr);
    EXPECT_EQ(Find(b.statement, "National Standard/Guideline:")->value, "<Unspecified>");
    EXPECT_EQ(b.signature.label, "Signature:");
}

TEST(PrintBlock, GenericBlockWithoutPeakDropsTheLcPeakRows) {
    Fixture f;
    LogHeader h = rtest::MakeHeader();
    LogInfoBlock info = rtest::MakeInfo(leq::kGuidelineBritish);
    auto records = rtest::MakeRecords(10, 300, 10, h.leqCorrection);
    // With each peak at 0 the log's highest peak is 0 too, which is what drops the rows.
    for (LogRecord& r : records)
        r.lcPeak = 0;
    rtest::StoreAndLoad(f.log, f.dir.file("b.leq"), h, info, records);
    CReportWriters writers(f.log, f.view);
    PrintBlock b;
    ASSERT_TRUE(writers.PrintWriter().BuildPrintBlock(b));  // a British log prints the generic block
    // The British writer has no print page and says so by returning false. The block is then built
    // again, so the checks below do not rest on what the refused call left in it.
    EXPECT_FALSE(writers.british.BuildPrintBlock(b));
    ASSERT_TRUE(writers.PrintWriter().BuildPrintBlock(b));
    EXPECT_EQ(b.resultsBoxed.size(), 2u);
    EXPECT_EQ(Find(b.resultsAfter, "LCpeak Warning Threshold:"), nullptr);
    const std::string w = "LAF";
    EXPECT_NE(Find(b.resultsAfter, w + " Correction:"), nullptr);
    // The page is generic, but the guideline named on it is still the log's own.
    EXPECT_EQ(Find(b.statement, "National Standard/Guideline:")->value, "British");
}

// The first quarter starts at 14:00, as the eight minutes from 13:52 are not a complete one. The
// last ends at 23:45, which makes 39; two tables of 18 rows hold 36, so three are not printed.
TEST(PrintBlock, SwedishQuartersFillTwoColumnGroupsAtMost) {
    Fixture f;
    LogHeader h = rtest::MakeHeader();
    LogInfoBlock info = rtest::MakeInfo(leq::kGuidelineSwedish);
    rtest::SetSwedish(info, 0, 104, 97);  // K5 of 7 dB: the warning row
    // 13:52 to 23:52: 39 complete quarters.
    rtest::StoreAndLoad(f.log, f.dir.file("s.leq"), h, info, rtest::MakeRecords(10, 36000, 10, h.leqCorrection));
    CReportWriters writers(f.log, f.view);
    PrintBlock b;
    ASSERT_TRUE(writers.PrintWriter().BuildPrintBlock(b));
    // The Swedish guideline is the one here that brings its own print writer.
    EXPECT_EQ(&writers.PrintWriter(), static_cast<IPrintLog*>(&writers.spinfo));
    EXPECT_EQ(b.locationHeading, "Mätobjekt:");
    ASSERT_EQ(b.resultTables.size(), 2u);
    EXPECT_EQ(b.resultTables[0].rows.size(), 18u);
    EXPECT_EQ(b.resultTables[1].rows.size(), 18u);
    EXPECT_EQ(b.resultTables[0].header[1], "Leq15m  ");
    EXPECT_EQ(b.resultTables[0].rows[0][0], "14:00-14:15");
    // K5 is 104 - 97 = 7 dB, above the limit of 5.
    EXPECT_NE(Find(b.corrections, "Varning! K5 är större än 5dB."), nullptr);
    EXPECT_EQ(Find(b.resultsBoxed, "Klockslag:")->label, "Klockslag:");
    EXPECT_TRUE(b.statementBelowEquipment);
}

// Arrangement 2 gives one table by the hour instead of quarters. The 5400 s are 90 minutes: a full
// row of 60 and a last one with the remaining 30, so an incomplete hour is kept here, unlike an
// incomplete quarter.
TEST(PrintBlock, SwedishSeatedLogHasTheHourTable) {
    Fixture f;
    LogHeader h = rtest::MakeHeader();
    LogInfoBlock info = rtest::MakeInfo(leq::kGuidelineSwedish);
    rtest::SetSwedish(info, 2);
    rtest::StoreAndLoad(f.log, f.dir.file("seated.leq"), h, info, rtest::MakeRecords(10, 5400, 10, h.leqCorrection));
    CReportWriters writers(f.log, f.view);
    PrintBlock b;
    ASSERT_TRUE(writers.PrintWriter().BuildPrintBlock(b));
    ASSERT_EQ(b.resultTables.size(), 1u);
    EXPECT_EQ(b.resultTables[0].header[1], "T,min");
    ASSERT_EQ(b.resultTables[0].rows.size(), 2u);
    EXPECT_EQ(b.resultTables[0].rows[0][1], "60");
    EXPECT_EQ(b.resultTables[0].rows[1][1], "30");
    EXPECT_NE(Find(b.corrections, "Avstånd K5:"), nullptr);
    EXPECT_NE(Find(b.resultsBoxed, "LAeq,ARR:"), nullptr);
}
