// kalvora-cli report end to end: the PDF of each guideline's page, looked at
// through poppler (text and pixels), and the command's failures.

#include "report/tests/ReportTestLogs.h"
#include "viewer/ui/tests/RenderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using testsupport::RunCommand;

namespace {

// Puts the program and its report subcommand before the caller's arguments and returns the exit
// status, which the tests compare with 0, 1 or 2.
int Report(std::vector<std::string> args, std::string* output = nullptr) {
    args.insert(args.begin(), {testsupport::BinDir() + "/kalvora-cli", "report"});
    return RunCommand(args, output);
}

// One page variant to test: the guideline set in the log, and the texts that must turn up in the
// PDF made from it.
struct Kind {
    const char* name;
    std::uint32_t guideline;
    // Store reads this for the Swedish guideline and ignores it for the others, which pass 0.
    std::uint32_t arrangement;  // Swedish: 0 club (moving audience), 2 concert (seated)
    std::vector<std::string> lines;
};

// Starts from a generic info block and lays the British or Swedish settings over it, so a generic
// kind passes through unchanged. The log object is dropped on return; what the tests use is the
// file at path.
void Store(const std::string& path, const Kind& k) {
    LogInfoBlock info = rtest::MakeInfo(leq::kGuidelineGeneric);
    if (k.guideline == leq::kGuidelineBritish)
        rtest::SetBritish(info, 900);
    else if (k.guideline == leq::kGuidelineSwedish)
        rtest::SetSwedish(info, k.arrangement);
    CLeqData log;
    // Three hours from 13:52, every 10 s: enough for the quarter and hour tables.
    rtest::StoreAndLoad(log, path, rtest::MakeHeader(), info, rtest::MakeRecords(10, 3 * 3600, 10, 1.5));
}

// With -singlefile, pdftoppm writes one page to stem.png without a page number in the name, which
// is why the path can be built here. A failed run is recorded without stopping the test, and an
// unreadable picture comes back as a null image that the caller has to check.
QImage Rasterise(const std::string& pdf, const std::string& stem, int dpi) {
    EXPECT_EQ(0, RunCommand({"pdftoppm", "-r", std::to_string(dpi), "-png", "-singlefile", pdf, stem}));
    return QImage(QString::fromStdString(stem + ".png")).convertToFormat(QImage::Format_RGB32);
}

// Counts pixels with a grey value below 80 on the 0 to 255 scale, so black print counts while
// white paper and light tints do not. The row must lie inside the image.
int DarkInRow(const QImage& img, int y) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += qGray(img.pixel(x, y)) < 80;
    return n;
}

TEST(CliReport, EachGuidelinesPageInBothOrientations) {
    vtest::EnsureGuiApp();
    testsupport::TempDir dir;
    const std::vector<Kind> kinds = {
        {"generic", leq::kGuidelineGeneric, 0,
         {"SPL/Leq Log", "Log Started:", "Location:", "Event:", "Rock night", "Place:", "Göteborg",
          "Measurement Equipment:", "Results:", "Final LAeq:", "Max LAFmax:", "Statement:", "<Unspecified>",
          "Sound Control AB", "OVLD", "Kalvora"}},
        {"british", leq::kGuidelineBritish, 0,
         {"SPL/Leq Log", "Rock night", "Göteborg", "Final LAeq:", "National Standard/Guideline:", "British",
          "Session Leq [LAeq]", "Period Leq [LAeq]"}},
        {"swedish-moving", leq::kGuidelineSwedish, 0,
         {"SPL/Leq Logg", "Mätdatum:", "Mätobjekt:", "Rock night", "Göteborg", "Mätutrustning:", "Resultat:",
          "Korrektioner:", "Klockslag:", "LAeq,15min:", "Formalia:"}},
        {"swedish-seated", leq::kGuidelineSwedish, 2,
         {"SPL/Leq Logg", "Mätdatum:", "Mätobjekt:", "Rock night", "Resultat:", "Formalia:"}},
    };
    // When this variable is unset the pointer is null and no pictures are kept; the checks are the
    // same either way.
    const char* save = std::getenv("KALVORA_SAVE_IMAGES");
    for (const Kind& k : kinds) {
        const std::string log = dir.file(std::string(k.name) + ".leq");
        // One log serves both orientations, so differences between the two pages come from the
        // --landscape option alone.
        Store(log, k);
        for (const bool landscape : {false, true}) {
            const std::string what = std::string(k.name) + (landscape ? " landscape" : " portrait");
            const std::string pdf = dir.file(std::string(k.name) + (landscape ? "-l.pdf" : "-p.pdf"));
            // The comment holds a line break, and its two halves are looked up separately below
            // because they are printed on separate lines.
            std::vector<std::string> args = {log, "-o", pdf, "--comment", "first line\nsecond line"};
            if (landscape)
                args.push_back("--landscape");
            std::string out;
            ASSERT_EQ(0, Report(args, &out)) << what << ": " << out;

            std::string text;
            RunCommand({"pdftotext", "-layout", pdf, "-"}, &text);
            // A copy, because the comment's texts are added for some orientations and must not
            // carry over to the next one.
            std::vector<std::string> lines = k.lines;
            // The Swedish tables fill a landscape page down to the footer: no room is left for the comment.
            const bool swedish = k.guideline == leq::kGuidelineSwedish;
            if (!swedish || !landscape)
                lines.insert(lines.end(), {swedish ? "Kommentar:" : "Comment:", "first line", "second line"});
            for (const std::string& line : lines)
                EXPECT_NE(text.find(line), std::string::npos) << what << ": " << line << "\n" << text;

            // A4 at 50 dpi: 413 x 584, turned for landscape.
            const QImage page = Rasterise(pdf, dir.file(std::string(k.name) + (landscape ? "-l" : "-p")), 50);
            ASSERT_FALSE(page.isNull()) << what;
            // A4 is 8.27 by 11.69 inches, which gives 413.4 by 584.6 pixels at 50 dpi; the
            // tolerance of 1 absorbs the rounding.
            EXPECT_NEAR(page.width(), landscape ? 584 : 413, 1) << what;
            EXPECT_NEAR(page.height(), landscape ? 413 : 584, 1) << what;
            if (save)
                page.save(QString::fromUtf8(save) + "/report-" + QString::fromUtf8(k.name) +
                          (landscape ? "-landscape.png" : "-portrait.png"));
            // The margins stay white: 1 inch on the left (portrait) or at the top (landscape).
            const int margin = 50 - 4;
            if (landscape)
                for (int y = 0; y < margin; ++y)
                    ASSERT_EQ(DarkInRow(page, y), 0) << what << " top margin at " << y;
            else
                for (int y = 0; y < page.height(); ++y)
                    ASSERT_GT(qGray(page.pixel(margin / 2, y)), 200) << what << " left margin at " << y;
            // The heading's rule and the footer's rule run across the area.
            int rules = 0;
            for (int y = 0; y < page.height(); ++y)
                rules += DarkInRow(page, y) > page.width() / 2;
            EXPECT_GE(rules, 2) << what;
            // The graph holds coloured curves below the heading.
            int coloured = 0;
            // The search covers the upper half of a landscape page, 206 of 413 rows, and the upper
            // third of a portrait one, 194 of 584.
            const int graphBottom = landscape ? page.height() / 2 : page.height() / 3;
            for (int y = 0; y < graphBottom; ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const QRgb c = page.pixel(x, y);
                    // The spread between the strongest and weakest channel is 0 for black, white
                    // and grey, so text and paper add nothing. A red of 220, 0, 0 has a spread of
                    // 220 and counts.
                    coloured += std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 80;
                }
            EXPECT_GT(coloured, 300) << what;
        }
    }
}

TEST(CliReport, FailuresLeaveNoFileAndUsageErrorsSayWhy) {
    testsupport::TempDir dir;
    // The expected texts stay empty because Store does not read them.
    const Kind generic{"generic", leq::kGuidelineGeneric, 0, {}};
    Store(dir.file("show.leq"), generic);
    std::ofstream(dir.file("foreign.leq")) << "not a log at all, just some text of a length";
    const std::string pdf = dir.file("out.pdf");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The cases with status 1 have acceptable arguments but a file that cannot be read or written,
    // including an output that names the input log. Those with status 2 lack an argument or give a
    // bad one, such as a zoom that ends before it starts.
    for (const Case& c : std::initializer_list<Case>{
             {{dir.file("missing.leq"), "-o", pdf}, 1},
             {{dir.file("foreign.leq"), "-o", pdf}, 1},
             {{dir.file("show.leq"), "-o", dir.file("no/such/folder/out.pdf")}, 1},
             {{dir.file("show.leq"), "-o", dir.file("show.leq")}, 1},
             {{dir.file("show.leq")}, 2},
             {{"-o", pdf}, 2},
             {{dir.file("show.leq"), "-o", pdf, "--paper", "a5"}, 2},
             {{dir.file("show.leq"), "-o", pdf, "--zoom", "50:20"}, 2},
             {{dir.file("show.leq"), "-o", pdf, "--colour"}, 2},
         }) {
        std::string out;
        EXPECT_EQ(c.status, Report(c.args, &out)) << c.args.front() << ": " << out;
        // A failed run must explain itself in exactly one line; usage errors may print more.
        if (c.status == 1) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        }
        EXPECT_FALSE(testsupport::PathExists(pdf));
    }
    CLeqData again;
    bool noData = false;
    // Loading the log again shows that the case naming it as its own output did not overwrite it
    // with a PDF.
    EXPECT_TRUE(again.Load(dir.file("show.leq"), noData));
    std::string listing;
    RunCommand({"/bin/ls", "-a", dir.path()}, &listing);
    EXPECT_EQ(listing.find(".kalvora-report-"), std::string::npos) << listing;

    // Letter paper and a zoom: the block reports the zoomed span.
    std::string out;
    // This successful run has to come after the loop, which requires that the same output path
    // does not exist.
    ASSERT_EQ(0, Report({dir.file("show.leq"), "-o", pdf, "--paper", "letter", "--zoom", "600:1800", "--fahrenheit"},
                        &out))
        << out;
    std::string text;
    RunCommand({"pdftotext", "-layout", pdf, "-"}, &text);
    // 68 °F is 20 °C, from 20 × 9 / 5 + 32, so finding it shows that --fahrenheit reached the
    // printed page.
    EXPECT_NE(text.find("68 °F"), std::string::npos) << text;
    EXPECT_NE(text.find("Zoom Leq [LAeq]"), std::string::npos) << text;
    std::string info;
    RunCommand({"pdfinfo", pdf}, &info);
    // pdfinfo gives sizes in points, 72 to the inch: 8.5 × 72 = 612 and 11 × 72 = 792, which is
    // upright letter paper.
    EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;

    std::string help;
    // Asking for help counts as success, unlike the usage errors above, which end with status 2.
    EXPECT_EQ(0, Report({"--help"}, &help));
    EXPECT_NE(help.find("--paper"), std::string::npos);
}

}  // namespace
