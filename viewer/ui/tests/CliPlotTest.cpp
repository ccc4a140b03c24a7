/*
 * Runs kalvora-cli as a separate process and judges it by its exit status, its printed text and
 * the files it leaves. The fixture writes a 720-record log to a temporary folder and keeps the
 * same log in memory, so a picture the command makes from the file can be compared pixel by pixel
 * with one rendered inside the test. Further tests go through failing calls and check how the info
 * command reports gaps in the records.
 */
#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/tests/RenderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

using testsupport::RunCommand;

namespace {

class CliPlot : public ::testing::Test {
protected:
    void SetUp() override {
        vtest::LogShape shape;
        shape.records = 720;
        shape.guideline = leq::kGuidelineBritish;
        // One call fills both the file the command reads and the log the test renders for itself.
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(vtest::MakeLog(dir.file("show.leq"), shape, log));
    }
    // Takes what follows the plot subcommand and returns the exit status; the info test calls
    // RunCommand directly because the subcommand is fixed here.
    int Run(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), {testsupport::BinDir() + "/kalvora-cli", "plot"});
        return RunCommand(args, output);
    }
    testsupport::TempDir dir;
    CLeqData log;
};

TEST_F(CliPlot, DrawsTheGraphsPicture) {
    std::string out;
    ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", dir.file("g.png")}, &out)) << out;
    QImage png(QString::fromStdString(dir.file("g.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(1280, 720));

    // The same function draws it: the picture equals a drawing with the page's defaults.
    const vtest::Rendered expected = vtest::Render(log, viewer::LogGraphState{});
    EXPECT_LE(vtest::DifferingPixels(png.convertToFormat(QImage::Format_RGB32), expected.image), 0);

    // Zoom, size, curves and the printed variant.
    ASSERT_EQ(0, Run({dir.file("show.leq"), "--output=" + dir.file("z.png"), "--zoom", "1203:4000", "--size", "640x360",
                      "--curves", "min,session,zoomed", "--print"},
                     &out))
        << out;
    viewer::LogGraphState s;
    // --curves names the whole set to draw, so max and period, which the command line above leaves
    // out, have to be switched off here to match.
    s.options.showMax = s.options.showPeriod = false;
    s.options.showMin = true;
    // A start of 1203 s falls between two records 10 s apart and moves back to 1200, as the next
    // check confirms.
    s.selection = viewer::SelectionFromTimes(1203, 4000, log.records.back().elapsed, 10);
    EXPECT_EQ(s.selection.start, 1200u);
    const vtest::Rendered zoomed = vtest::Render(log, s, {640, 360}, viewer::kDrawPrinting);
    QImage z(QString::fromStdString(dir.file("z.png")));
    EXPECT_LE(vtest::DifferingPixels(z.convertToFormat(QImage::Format_RGB32), zoomed.image), 0);
    EXPECT_TRUE(vtest::SameColour(z.pixel(2, 2), Qt::white));

    ASSERT_EQ(0, Run({dir.file("show.leq"), "-o", dir.file("g.svg")}, &out)) << out;
    std::ifstream svg(dir.file("g.svg"));
    // The tag is searched for within the first 200 bytes instead of at offset 0, since an XML
    // declaration may precede it.
    std::string head(200, '\0');
    svg.read(head.data(), 200);
    EXPECT_NE(head.find("<svg"), std::string::npos) << head;
}

TEST_F(CliPlot, FailuresAndUsageErrors) {
    {
        // The unnamed stream is destroyed at the end of this statement, so the text is on disk
        // before the command opens the file.
        std::ofstream(dir.file("foreign.leq")) << "not a log at all, just some text of a length";
        // This log has a header and an info block but no records, so there is nothing to plot and
        // status 1 is expected.
        CLeqData empty;
        empty.header.magic = leq::kMagicCurrent;
        empty.info = MakeDefaultInfo();
        ASSERT_TRUE(empty.Save(dir.file("empty.leq")));
    }
    // Status 1 stands for a well-formed call that could not be carried out, 2 for arguments the
    // command rejects.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::string png = dir.file("out.png");
    for (const Case& c : std::initializer_list<Case>{
             {{dir.file("missing.leq"), "-o", png}, 1},
             {{dir.file("foreign.leq"), "-o", png}, 1},
             {{dir.file("empty.leq"), "-o", png}, 1},
             {{dir.file("show.leq"), "-o", dir.file("no/such/folder/out.png")}, 1},
             {{dir.file("show.leq"), "-o", dir.file("show.leq")}, 1},
             {{dir.file("show.leq")}, 2},
             {{"-o", png}, 2},
             {{dir.file("show.leq"), "-o", png, "--size", "1280"}, 2},
             {{dir.file("show.leq"), "-o", png, "--size", "0x720"}, 2},
             {{dir.file("show.leq"), "-o", png, "--curves", "max,loud"}, 2},
             {{dir.file("show.leq"), "-o", png, "--zoom", "50:20"}, 2},
             {{dir.file("show.leq"), "-o", png, "--zoom", "a:b"}, 2},
             {{dir.file("show.leq"), "-o", png, "--colour"}, 2},
         }) {
        std::string out;
        EXPECT_EQ(c.status, Run(c.args, &out)) << c.args.front() << ": " << out;
        if (c.status == 1) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        }
        // Most cases name this same output path, so a picture left by one would also fail the
        // cases after it.
        EXPECT_FALSE(testsupport::PathExists(png));
    }
    // The input is never replaced, and no temporary is left behind.
    CLeqData again;
    bool noData = false;
    EXPECT_TRUE(again.Load(dir.file("show.leq"), noData));
    std::string listing;
    // The -a matters: the name searched for begins with a dot, which a plain ls would hide.
    RunCommand({"/bin/ls", "-a", dir.path()}, &listing);
    EXPECT_EQ(listing.find(".kalvora-"), std::string::npos) << listing;

    std::string help;
    EXPECT_EQ(0, Run({"--help"}, &help));
    EXPECT_NE(help.find("--curves"), std::string::npos);
}

TEST_F(CliPlot, InfoListsTheGaps) {
    vtest::LogShape shape;
    shape.records = 120;
    shape.gapEvery = 60;
    // With 10 s records, 60 of them reach 600 s, then 30 missing ones make a 300 s gap. The 120
    // records cover 1200 s of a 1500 s span, hence 80.0 %.
    shape.gapRecords = 30;
    CLeqData gappy;
    ASSERT_TRUE(vtest::MakeLog(dir.file("gaps.leq"), shape, gappy));
    std::string out;
    ASSERT_EQ(0, RunCommand({testsupport::BinDir() + "/kalvora-cli", "info", dir.file("gaps.leq")}, &out)) << out;
    EXPECT_NE(out.find("Gaps in the records:           1"), std::string::npos) << out;
    EXPECT_NE(out.find("Jan 15 2026  20:10:00  for 05m00s"), std::string::npos) << out;
    EXPECT_NE(out.find("80.0 %"), std::string::npos) << out;
    ASSERT_EQ(0, RunCommand({testsupport::BinDir() + "/kalvora-cli", "info", dir.file("gaps.leq"), "--json"}, &out));
    EXPECT_NE(out.find("\"gaps\":{\"count\":1,\"list\":[{\"start\":600,\"length\":300,"), std::string::npos) << out;
    ASSERT_EQ(0, RunCommand({testsupport::BinDir() + "/kalvora-cli", "info", dir.file("show.leq"), "--json"}, &out));
    EXPECT_NE(out.find("\"gaps\":{\"count\":0,\"list\":[],\"covered\":100}"), std::string::npos) << out;
}

}  // namespace
