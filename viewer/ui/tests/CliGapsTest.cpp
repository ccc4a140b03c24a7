// One small log with one long gap, as the generic, British and Swedish
// guideline see it: every output says "no data" where nothing was recorded.

#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/tests/RenderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using testsupport::RunCommand;

namespace {

// 19:00:00 to 20:42:00 in ten-second records, nothing from 19:40:00 to 20:02:10:
// the quarter 19:45-20:00 has no record, 19:30-19:45 and 20:00-20:15 are partly covered.
constexpr std::uint32_t kNineteen = vtest::kStart - 3600;
// Seconds after the start: 2400 is 40 minutes, 19:40:00, and 3730 is 1 h 2 min 10 s, 20:02:10.
constexpr std::uint32_t kGapStart = 2400, kGapEnd = 3730;

// 240 records of ten seconds fill the 2400 s up to the gap, and 133 left out make its 1330 s. The
// 239 records after it end one short of a second run of 240, so there is one gap. In all 4790 of
// 6120 s are recorded, the 78.3 % the tests look for. The period of 900 s gives the quarters of an
// hour.
vtest::LogShape GapShape(std::uint32_t guideline) {
    vtest::LogShape s;
    s.start = kNineteen;
    s.records = 479;
    s.gapEvery = 240;
    s.gapRecords = 133;
    s.guideline = guideline;
    s.period = 900;
    return s;
}

// Each test gets its own temporary directory; the exports, PDFs and pictures are written beside
// the log, named after it.
class GapFixture : public ::testing::Test {
protected:
    std::string Make(std::uint32_t guideline, const char* name) {
        CLeqData log;
        const std::string path = dir.file(name);
        EXPECT_TRUE(vtest::MakeLog(path, GapShape(guideline), log));
        // A record's elapsed time is the end of its ten seconds: the 240th ends where the gap
        // starts, and the next begins ten seconds before its own stamp. These checks use EXPECT,
        // since a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(log.records[239].elapsed, kGapStart);
        EXPECT_EQ(log.records[240].elapsed - 10, kGapEnd);
        return path;
    }
    // Runs the command-line tool with these arguments and checks its exit code; a mismatch prints
    // what the tool wrote.
    std::string Cli(std::vector<std::string> args, int expected = 0) {
        args.insert(args.begin(), testsupport::BinDir() + "/kalvora-cli");
        std::string out;
        EXPECT_EQ(expected, RunCommand(args, &out)) << out;
        return out;
    }
    static std::string Read(const std::string& path) {
        // Binary, so that the "\r\n" line ends the tests search for arrive unchanged.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Export(const std::string& log) {
        const std::string out = log + ".txt";
        Cli({"export", log, "-o", out, "--encoding", "utf-8"});
        return Read(out);
    }
    // The value of one of info's lines.
    std::string InfoLine(const std::string& log, const std::string& label) {
        const std::string info = Cli({"info", log});
        const std::size_t at = info.find("  " + label + ":");
        if (at == std::string::npos)
            return "(no line " + label + ")";
        // Skips the two spaces, the label and the colon, 2 + 20 + 1 = 23 characters for "Periods
        // without data", then the padding. Only the first line of a list comes back; the tests
        // search the whole output for a second entry.
        const std::size_t value = info.find_first_not_of(' ', at + label.size() + 3);
        return info.substr(value, info.find('\n', value) - value);
    }
    std::string PdfText(const std::string& log) {
        const std::string pdf = log + ".pdf";
        Cli({"report", log, "-o", pdf});
        std::string text;
        // -layout keeps the columns of the page together on a line, and "-" sends the text to
        // standard output, where RunCommand collects it.
        RunCommand({"pdftotext", "-layout", pdf, "-"}, &text);
        return text;
    }
    testsupport::TempDir dir;
};

TEST_F(GapFixture, SwedishQuartersInTheGapHaveNoValues) {
    const std::string log = Make(leq::kGuidelineSwedish, "swedish.leq");
    const std::string text = Export(log);
    // This quarter runs from 2700 to 3600 s, wholly inside the gap from 2400 to 3730 s.
    EXPECT_NE(text.find("19:45 - 20:00  no data\r\n"), std::string::npos) << text;
    // The quarters the gap crosses keep their values and say so.
    for (const char* quarter : {"19:30 - 19:45  ", "20:00 - 20:15  "}) {
        // The first quarter has records for 600 of its 900 s, up to 19:40:00, the second for 770
        // s, from 20:02:10 on.
        const std::size_t at = text.find(quarter);
        ASSERT_NE(at, std::string::npos) << quarter;
        const std::string line = text.substr(at, text.find("\r\n", at) - at);
        EXPECT_NE(line.find("partly covered"), std::string::npos) << line;
        EXPECT_EQ(line.find("no data"), std::string::npos) << line;
    }
    // The quarter before, 19:15 to 19:30, is fully recorded and must not be marked.
    EXPECT_EQ(text.find("19:15 - 19:30  no data"), std::string::npos);

    const std::string page = PdfText(log);
    EXPECT_NE(page.find("no data"), std::string::npos) << page;
    // The 1330 s of the gap are 22 min 10 s, given in whole minutes here.
    EXPECT_NE(page.find("1 gap, longest 22 min at 19:40; 78.3 % of the event recorded"), std::string::npos) << page;
    EXPECT_NE(page.find("partly covered"), std::string::npos) << page;

    EXPECT_EQ(InfoLine(log, "Periods without data"), "Jan 15 2026  19:45:00 - 20:00:00");
    EXPECT_EQ(InfoLine(log, "Periods partly covered"), "Jan 15 2026  19:30:00 - 19:45:00");
    // The second period stands on a line of its own, indented by 33 spaces to line up under the
    // first value, where InfoLine does not reach.
    EXPECT_NE(Cli({"info", log}).find("Jan 15 2026  19:30:00 - 19:45:00\n" + std::string(33, ' ') +
                                      "Jan 15 2026  20:00:00 - 20:15:00\n"),
              std::string::npos);
    const std::string json = Cli({"info", log, "--json"});
    // The JSON gives times in seconds since the epoch, 19:45:00 and 20:00:00 here. The closing
    // bracket right after the entry shows that the list holds no other.
    EXPECT_NE(json.find(",\"periodsWithoutData\":[{\"start\":" + std::to_string(kNineteen + 2700) +
                        ",\"end\":" + std::to_string(kNineteen + 3600) + "}]"),
              std::string::npos)
        << json;
}

TEST_F(GapFixture, BritishPeriodsInTheGapAreRowsWithoutValues) {
    const std::string log = Make(leq::kGuidelineBritish, "british.leq");
    const std::string text = Export(log);
    // One unbroken string, so no other row can stand between these: a row where the gap starts,
    // one for each period that starts inside it, then the first record after it. That record
    // begins at 20:02:10 and is stamped with its end, 20:02:20.
    EXPECT_NE(text.find("\r\n19:40:00          no data\r\n"
                        "19:45:00          no data  New Period\r\n"
                        "20:00:00          no data  New Period\r\n"
                        "20:02:20   "),
              std::string::npos)
        << text;
    const std::size_t after = text.find("\r\n20:02:20 ");
    ASSERT_NE(after, std::string::npos);
    // The match begins with the line end of the row before, so the search for this row's own end
    // starts two characters later. The period from 20:00 began in the gap, and its first record
    // carries the mark.
    EXPECT_NE(text.substr(after, text.find("\r\n", after + 2) - after).find("New Period, partly covered"),
              std::string::npos);

    EXPECT_EQ(InfoLine(log, "Periods without data"), "Jan 15 2026  19:45:00 - 20:00:00");
    EXPECT_EQ(InfoLine(log, "Periods partly covered"), "Jan 15 2026  19:30:00 - 19:45:00");
    EXPECT_NE(Cli({"info", log}).find("Jan 15 2026  19:30:00 - 19:45:00\n" + std::string(33, ' ') +
                                      "Jan 15 2026  20:00:00 - 20:15:00\n"),
              std::string::npos);
}

TEST_F(GapFixture, CurvesBreakAtTheGap) {
    for (const std::uint32_t guideline : {leq::kGuidelineGeneric, leq::kGuidelineBritish}) {
        const std::string log = Make(guideline, guideline == leq::kGuidelineBritish ? "british.leq" : "generic.leq");
        CLeqData shown;
        bool noData = false;
        // The log is loaded here as well, because the plot's scale, needed to find the gap's
        // pixels in the picture, comes from drawing it once more.
        ASSERT_TRUE(shown.Load(log, noData));
        for (const bool print : {false, true}) {
            const std::string png = log + (print ? ".print.png" : ".png");
            std::vector<std::string> args = {"plot", log, "-o", png, "--curves", "min,max,mean,rolling,period,session"};
            if (print)
                args.push_back("--print");
            Cli(args);
            // One fixed pixel format, as the colours are compared below with a tolerance of 0.
            const QImage image = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(image.isNull());
            // The same geometry as the command's picture.
            viewer::LogGraphState state;
            const vtest::Rendered r = vtest::Render(shown, state, image.size(), print ? viewer::kDrawPrinting : 0u);
            const viewer::GraphScale s = r.frame.Scale();
            int curve = 0, outside = 0;
            using namespace viewer::colors;
            const QColor colours[] = {kMin, kMax, kMean, kRolling, kPeriod, kSession};
            // The warning lines run across the whole plot.
            auto warningRow = [&](int y) {
                for (const double level : {shown.info.leqWarningLevel, shown.info.lmaxWarningLevel,
                                           shown.info.lcpeakWarningLevel})
                    if (std::abs(y - s.Y(level)) <= 1)
                        return true;
                return false;
            };
            // Looks at the gap from six pixels after its start up to its end, and stays four
            // pixels off the top and bottom of the plot, so that what is drawn at those edges does
            // not count.
            for (int x = s.X(kGapStart) + 6; x < s.X(kGapEnd); ++x)
                for (int y = r.frame.plot.top + 4; y < r.frame.plot.bottom - 4; ++y)
                    for (const QColor& c : colours)
                        if (!warningRow(y))
                            curve += vtest::SameColour(image.pixel(x, y), c, 0);
            // The counter-check: the column at 1200 s, 19:20:00, lies in the recorded part and
            // must show the maximum curve. Without it an empty picture would pass the test for the
            // gap.
            for (int y = r.frame.plot.top + 4; y < r.frame.plot.bottom - 4; ++y)
                outside += vtest::SameColour(image.pixel(s.X(1200), y), kMax, 0);
            EXPECT_EQ(curve, 0) << guideline << " print " << print;
            EXPECT_GT(outside, 0) << guideline << " print " << print;
        }
        // The cursor in the gap reads "no data", beside it the record's values.
        const vtest::Rendered r = vtest::Render(shown, viewer::LogGraphState{});
        const viewer::GraphScale s = r.frame.Scale();
        const viewer::CursorReadout in = viewer::ReadoutAt(s.X(3000), s, shown);
        EXPECT_EQ(in.leq, "Leq: no data");
        EXPECT_EQ(in.third, guideline == leq::kGuidelineBritish ? "pLeq: no data" : "Lmax: no data");
        EXPECT_NE(viewer::ReadoutAt(s.X(1200), s, shown).leq, "Leq: no data");
    }
}

TEST_F(GapFixture, GenericLogListsNoPeriods) {
    const std::string log = Make(leq::kGuidelineGeneric, "generic.leq");
    const std::string info = Cli({"info", log});
    EXPECT_NE(info.find("Jan 15 2026  19:40:00  for 22m10s"), std::string::npos) << info;
    // The shape sets a period of 900 s for this log too, yet under the generic guideline info must
    // list the gap alone.
    EXPECT_EQ(info.find("Periods"), std::string::npos) << info;
    EXPECT_EQ(Export(log).find("no data"), std::string::npos);

    // The printed page states the coverage under the graph.
    const std::string page = PdfText(log);
    // The same line as on the Swedish page: the records are the same, and the guideline does not
    // change the share recorded.
    EXPECT_NE(page.find("1 gap, longest 22 min at 19:40; 78.3 % of the event recorded"), std::string::npos) << page;
}

}  // namespace
