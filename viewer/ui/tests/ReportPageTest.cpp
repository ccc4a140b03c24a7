/*
 * Draws a report page into an image at 100 dpi and checks the returned layout against the pixels,
 * then writes a PDF and reads its text back through pdftotext. Compose serves the layout tests,
 * while the PDF test fills its own content and runs the converter through Output. Qt allows one
 * application object at a time, so each test makes a local one that ends with the test body.
 */
#include "viewer/ui/ReportPage.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

struct Page {
    QImage image;
    ReportPageLayout layout;
};

// A4 at 100 dpi (portrait 827 x 1169), or turned.
Page Compose(bool landscape, const std::string& comment) {
    const double dpi = 100.0;
    const QSize size = landscape ? QSize(1169, 827) : QSize(827, 1169);
    Page page{QImage(size, QImage::Format_RGB32), {}};
    // A new QImage has undefined pixels; without the fill, the dark-pixel check for the footer
    // could pass by chance.
    page.image.fill(Qt::white);
    ReportPageContent c;
    c.started = "Jan 15 2026  01:52:00pm";
    c.comment = comment;
    c.notice = kReportNotice;
    c.hasBlock = true;
    c.block.valueOffsetLabel = "National Standard/Guideline: ";
    c.block.locationHeading = "Location:";
    c.block.locationLarge = {{"Event:", "Club night"}};
    c.block.resultsHeading = "Results:";
    c.block.resultsBoxed = {{"Final LAeq:", "96 dB"}};
    c.drawGraph = [](QPainter& p, const QRect& r) { p.fillRect(r, QColor(0, 0, 192)); };
    QPainter p(&page.image);
    page.layout = DrawReportPage(p, QRect(QPoint(0, 0), size), dpi, dpi, c);
    return page;
}

}  // namespace

TEST(ReportPage, MarginsGraphShareAndFooterFollowTheOrientation) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    for (const bool landscape : {false, true}) {
        const Page page = Compose(landscape, "");
        if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
            page.image.save(QString::fromUtf8(out) + (landscape ? "/page_landscape.png" : "/page_portrait.png"));
        const ReportPageLayout& l = page.layout;
        EXPECT_EQ(l.landscape, landscape);
        EXPECT_EQ(l.area.left(), landscape ? 25 : 100);
        EXPECT_EQ(l.area.top(), landscape ? 100 : 25);
        EXPECT_EQ(l.graph.width(), l.area.width());
        // Integer arithmetic multiplies first: a portrait area 627 wide would expect 627 * 3 / 5 =
        // 376, while 3 / 5 on its own is 0.
        EXPECT_EQ(l.graph.height(), landscape ? l.area.width() / 4 : l.area.width() * 3 / 5);
        EXPECT_EQ(page.image.pixel(l.graph.center()), qRgb(0, 0, 192));
        // QRect::bottom() is the last row inside the rectangle, so + 1 means the block touches the
        // graph with no gap.
        EXPECT_EQ(l.block.top(), l.graph.bottom() + 1);
        EXPECT_LT(qGray(page.image.pixel(l.area.center().x(), l.footerY)), 64);  // the footer rule
        // Gives the dark-pixel check its meaning: the graph's blue has a grey value of 30, also
        // under 64, so the rule has to lie below the graph.
        EXPECT_GT(l.footerY, l.block.top());
    }
}

TEST(ReportPage, CommentLinesStopBeforeTheFooter) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    EXPECT_EQ(Compose(false, "one\ntwo\tand a tab\nthree").layout.commentLines, 3);
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += "line\n";
    const Page page = Compose(false, many);
    EXPECT_GT(page.layout.commentLines, 3);
    EXPECT_LT(page.layout.commentLines, 400);
}

#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Returns the command's standard output, or an empty string if popen fails. The exit status is
// dropped, so a failed pdftotext shows up as missing text in the caller's checks.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

}  // namespace

TEST(ReportPage, PdfHoldsTheTextAndAppearsWhole) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    testsupport::TempDir dir;
    ReportPageContent c;
    c.swedish = true;
    c.started = "15 Januari 2026  13:52:00";
    c.comment = "Mätning vid scenen\nandra raden";
    c.notice = kReportNotice;
    c.hasBlock = true;
    c.block.valueOffsetLabel = "Mik. kalibreringsdatum:  ";
    c.block.locationHeading = "Mätobjekt:";
    c.block.locationLarge = {{"Arrangemang:", "Klubbkväll"}};
    c.block.resultsHeading = "Resultat:";
    c.block.resultsBoxed = {{"LAeq,15min:", "99 dB ±2.5 dB MO"}};
    const std::string pdf = dir.file("report.pdf");
    std::string error;
    ASSERT_TRUE(WriteReportPdf(pdf, c, ReportPdfOptions{}, &error)) << error;
    const std::string text = Output("pdftotext -layout '" + pdf + "' -");
    // The title and the labels Mätdatum and Kommentar are not in the content above; the page adds
    // them itself when swedish is set.
    for (const char* expected : {"SPL/Leq Logg", "Mätdatum: 15 Januari 2026", "Arrangemang:", "Klubbkväll",
                                 "LAeq,15min:", "99 dB ±2.5 dB MO", "Kommentar:", "Mätning vid scenen", "andra raden"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // An unwritable place leaves nothing behind.
    EXPECT_FALSE(WriteReportPdf(dir.file("missing/report.pdf"), c, ReportPdfOptions{}, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}
