/*
 * Draws the report block and the graph legend into images in memory and checks the pixels, so
 * neither a printer nor a window is needed. The sample functions supply the text, and InkRows and
 * HasColour reduce a region of the image to one answer. The checks lean on the geometry the draw
 * functions return: the block's bottom edge and the legend's plot area. When KALVORA_SAVE_IMAGES
 * names a directory, the images are also written there for viewing.
 */
#include "report/ui/PrintBlockRenderer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

// Fills each section of the block, so all of its headings and boxes are drawn. The dotted place
// and date value is made too long on purpose, to test the right edge.
PrintBlock SampleBlock() {
    PrintBlock b;
    b.valueOffsetLabel = "National Standard/Guideline: ";
    b.locationHeading = "Location:";
    b.locationLarge = {{"Event:", "Club night"}, {"Place:", "Hall 2"}};
    b.locationSmall = {{"Log Date:", "Jan 15 2026"}, {"Log Time:", "01:52:00pm"}, {"Filename:", "club.leq"},
                       {"Log Duration:", "10m00s"}, {"Temperature:", "21 °C"}};
    b.equipmentHeading = "Measurement Equipment:";
    b.equipment = {{"Selected Filter:", "A-Weighting acc. IEC 60651"}, {"Time Weighting:", "Fast"}};
    b.resultsHeading = "Results:";
    b.resultsBoxed = {{"Final LAeq:", "96 dB"}, {"Max LAFmax:", "108 dB"}};
    b.resultsAfter = {{"Leq Correction:", "0.0 dB"}};
    b.statementHeading = "Statement:";
    b.statement = {{"Responsible Company:", "Venue AB"}};
    b.placeAndDate = {"Place & Date:", "......................................................................"
                                       "........................  Jan 15 2026"};
    b.signature = {"Signature:", "............"};
    return b;
}

int InkRows(const QImage& img, const QRect& r) {
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                ++ink;
                // One dark pixel settles the row, so the rest of it is skipped.
                break;
            }
    return ink;
}

}  // namespace

TEST(PrintBlockRender, BoxesAreWhiteWithABlackBorderAndTextStaysInside) {
    int argc = 0;
    // Qt needs the application object before fonts can be measured or drawn, and it keeps a
    // reference to argc, which therefore has to outlive it.
    QGuiApplication app(argc, nullptr);
    QImage img(1200, 900, QImage::Format_RGB32);
    img.fill(QColor(230, 230, 230));
    const QRect area(40, 40, 1120, 800);
    int bottom = 0;
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved and its pixels are read.
        QPainter p(&img);
        bottom = DrawPrintBlock(p, area, SampleBlock(), PrintScale{150.0, false});
    }
    if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
        img.save(QString::fromUtf8(out) + "/print_block.png");
    EXPECT_GT(bottom, area.top() + 100);
    EXPECT_LT(bottom, area.bottom());
    // Inside the location box: white around the text; its border black just outside.
    const int h10 = QFontMetrics(ReportFont(10, true, PrintScale{150.0, false})).height();
    // With a font height of 32 this is 40 + 32 + 4 - 2 = 74: below the heading and a small gap,
    // less the box's own padding.
    const int boxTop = area.top() + h10 + h10 / 8 - h10 / 16;
    EXPECT_EQ(img.pixel(area.left() + 2, boxTop + 2), qRgb(255, 255, 255));
    EXPECT_LT(qGray(img.pixel(area.left() - 1, boxTop + 10)), 64);
    // The region starts at area.left(), one pixel inside the border. Had it taken in the vertical
    // border line, each row would count as ink even without text.
    EXPECT_GT(InkRows(img, QRect(area.left(), boxTop, area.width() / 2, 8 * h10)), 20);
    // Nothing is drawn past the block's right edge, even by the long dotted value.
    EXPECT_EQ(InkRows(img, QRect(area.right() + 2, area.top(), 30, area.height())), 0);
}

TEST(PrintBlockRender, FontsFollowTheResolutionAndTheScreenRule) {
    // Points become pixels as points * dpi / 72: 10 * 72 / 72 = 10, 8 * 300 / 72 = 33.3, and on
    // screen (8 + 2) * 96 / 72 = 13.3.
    EXPECT_EQ((PrintScale{72.0, false}.Pixels(10)), 10);
    EXPECT_EQ((PrintScale{300.0, false}.Pixels(8)), 33);
    EXPECT_EQ((PrintScale{96.0, true}.Pixels(8)), 13);  // two points more on screen
}

namespace {

// The printed legend leaves out the start time and the value pairs and uses the shorter overload
// label, so the two runs of the strip test differ in content as well as in place.
GraphLegend SampleLegend(bool printing) {
    GraphLegend g;
    if (!printing)
        g.entries.push_back({"Started: Jan 15 2026  13:52:00", -1, -1, -1});
    g.entries.push_back({"LAFmax", 220, 0, 0});
    g.entries.push_back({"Leq [LAeq] ", 0, 0, 192});
    g.overloadLabel = printing ? "OVLD" : "OVERLOAD";
    if (!printing)
        g.values = {{"Leq corr:  ", "0.0 dB"}, {"Leq:", "96.4 LAeq"}};
    return g;
}

// Looks for an exact match, so pixels blended at the edges of letters don't count; at least one
// must have the full colour.
bool HasColour(const QImage& img, const QRect& r, QRgb colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) == colour)
                return true;
    return false;
}

}  // namespace

TEST(PrintBlockRender, LegendStripSetsThePlotAreaOnScreenAndOnPaper) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    const QRect graph(0, 0, 1280, 720);
    const PrintScale scale{96.0, true};
    const int h = QFontMetrics(ReportFont(9, true, scale)).height();
    for (const bool printing : {false, true}) {
        QImage img(graph.size(), QImage::Format_RGB32);
        img.fill(Qt::lightGray);
        QRect plot;
        {
            QPainter p(&img);
            plot = DrawGraphLegend(p, graph, printing, SampleLegend(printing), scale);
        }
        if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
            img.save(QString::fromUtf8(out) + (printing ? "/legend_print.png" : "/legend_screen.png"));
        ASSERT_TRUE(plot.isValid()) << printing;
        EXPECT_TRUE(graph.contains(plot)) << printing;
        // The strip lies above the plot on screen and below it on paper.
        const QRect strip = printing ? QRect(0, plot.bottom() + 1, graph.width(), graph.bottom() - plot.bottom())
                                     : QRect(0, 0, graph.width(), plot.top());
        EXPECT_TRUE(HasColour(img, strip, qRgb(220, 0, 0))) << printing;
        EXPECT_TRUE(HasColour(img, strip, qRgb(255, 0, 0))) << printing;  // the overload star
        // The LAFmax colour must not reach the plot area, which the caller will use for the
        // curves.
        EXPECT_FALSE(HasColour(img, plot, qRgb(220, 0, 0))) << printing;
        if (printing)
            EXPECT_GT(graph.bottom() - plot.bottom(), 2 * h);
        else
            EXPECT_GT(plot.top(), 2 * h);
    }
}
