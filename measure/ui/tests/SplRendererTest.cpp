/*
 * Tests the SPL renderer by drawing fixed readings into images and comparing single pixels and the
 * recorded geometry with what the layout should give. Each drawing test starts from the state
 * Live() builds, changes a few fields, renders, and then looks texts up in Geometry() by their
 * exact string. Expected colours come from SchemeColours and most positions from the geometry
 * itself, so the tests follow a changed palette or box size. Geometry() describes the latest
 * drawing, so a reference taken from it has to be used before the same renderer draws again.
 */
#include "measure/ui/CSplRenderer.h"

#include "tests/support/QtTestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cstdlib>

using namespace spl;

namespace {

// The values differ from one another so that a text such as 101.7 or 96.4 names one reading. The
// times agree: 750 s is 12m30s, and with the 47m30s remaining it makes one hour. The limits lie
// above the values they are set against (101.7 under 115, 96.4 under 100), so the main values
// appear in their normal colours.
SplDrawState Live() {
    SplDrawState s;
    SplReadings& r = s.items.readings;
    r.continuousLeq = 96.4;
    r.maxHold = 104.2;
    r.lmax = 101.7;
    r.lmin = 72.3;
    r.level = 93.8;
    r.lcPeak = 121.5;
    r.lcPeakHold = 128.9;
    r.weighting = 0;
    r.peakWeighting = 2;
    r.elapsedText = "12m34s";
    r.periodPeakCount = 2;
    r.continuousPeakCount = 5;
    s.items.maxWarning = 115.0;
    s.items.leqWarning = 100.0;
    s.items.remaining.running = true;
    s.items.remaining.elapsed = 750;
    s.items.remaining.remainingLeq = 99.1;
    s.items.remaining.leqSoFar = 97.2;
    s.items.remaining.targetLeq = 100.0;
    s.items.remaining.elapsedText = "12m30s";
    s.items.remaining.remainingText = "47m30s";
    return s;
}

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
QColor Of(Rgb c) { return QColor(c.r, c.g, c.b); }

// Compares exactly, so a blended pixel at a glyph's edge does not count; one fully covered pixel
// is needed. A rectangle outside the image leaves an empty intersection, the loops do not run and
// the answer is false.
bool HasPixel(const QImage& img, const QRect& r, const QColor& c) {
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (img.pixelColor(x, y) == c)
                return true;
    return false;
}

// KALVORA_SPL_SHOTS=folder keeps the pictures for looking at.
void Keep(const QImage& img, const QString& name) {
    // The result of save is not looked at, so a folder that cannot be written to fails no test.
    if (const char* dir = std::getenv("KALVORA_SPL_SHOTS"))
        img.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

}  // namespace

TEST(SplRenderer, BoxesTextsAndSchemesAtTwoSizes) {
    // Comes before any drawing, because Qt needs its application object for fonts.
    TestApp();
    for (QSize size : {QSize(800, 450), QSize(1920, 1080)}) {
        for (std::uint32_t scheme : {0u, 1u, 2u}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 scheme %3").arg(size.width()).arg(size.height()).arg(scheme).toStdString());
            // A new renderer for each size and scheme, so no cached background from the round
            // before can hide a wrong one.
            CSplRenderer renderer;
            SplDrawState s = Live();
            s.scheme = scheme;
            const QImage img = renderer.Render(size, s);
            Keep(img, QStringLiteral("spl-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(scheme));
            const Scheme& sc = SchemeColours(scheme);
            const SplGeometry& g = renderer.Geometry();
            EXPECT_EQ(g.fontHeights[0], LargeFontHeight(size.width(), false, 96));
            // Whole-number division: a large font of 109 gives a small one of 36.
            EXPECT_EQ(g.fontHeights[2], g.fontHeights[0] / 3);
            // Frame around, boxes inside, the splitting strip of the remaining-Leq block.
            EXPECT_EQ(At(img, 1, 1), Of(sc.k[7]));
            // Box edges are exclusive at the right and bottom, so b - 2 is the row next to the
            // last. These samples sit just inside a corner, away from the texts.
            EXPECT_EQ(At(img, g.boxes.upperLeft.l + 1, g.boxes.upperLeft.b - 2), Of(sc.k[5]));
            EXPECT_EQ(At(img, g.boxes.upperRight.r - 2, g.boxes.upperRight.t + 1), Of(sc.k[5]));
            EXPECT_EQ(At(img, g.boxes.m, g.boxes.lower.t + 2), Of(sc.k[7]));
            // Text where the layout puts it.
            const SplGeometry::Text* info = g.Find("Information:");
            // A missing text gives a null pointer, so the test has to stop here; EXPECT would go
            // on and dereference it.
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->rect.top(), g.boxes.yh + 4);
            EXPECT_LT(info->rect.left(), g.boxes.upperLeft.l + g.fontHeights[2] / 2);
            const SplGeometry::Text* label = g.Find("LAFmax:");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->rect.top(), g.boxes.upperLeft.t + 2);
            // The number in the main values' font, its unit on the label's line at its right end.
            const SplGeometry::Text* value = g.Find("101.7");
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->font, 4);
            // One pixel of play, since both centres are halved to whole numbers.
            EXPECT_NEAR(value->rect.center().x(), (g.boxes.upperLeft.l + g.boxes.upperLeft.r) / 2, 1);
            EXPECT_TRUE(HasPixel(img, value->rect, Of(sc.k[0])));
            const SplGeometry::Text* unit = g.Find("dBA");
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->rect.top(), label->rect.top());
            EXPECT_LE(unit->rect.right(), value->rect.right());
            // The unit ends within one small font height of the value's right end, without passing
            // it.
            EXPECT_GT(unit->rect.right(), value->rect.right() - g.fontHeights[2]);
            EXPECT_GT(unit->rect.left(), label->rect.right());
            const SplGeometry::Text* left = g.Find(": 99.1LAeq");
            // Number and unit form one text in this block, unlike the main values, whose unit is
            // found by itself.
            ASSERT_NE(left, nullptr);
            EXPECT_GT(left->rect.left(), g.boxes.m);
            // Everything stays inside the window and the two columns do not meet.
            // (A main value's cell may overhang its box by the glyphs' side bearings; its ink is
            // checked in MainValuesAreAQuarterOfTheHeight.)
            for (const SplGeometry::Text& t : g.texts) {
                EXPECT_TRUE(t.font == 4 || img.rect().contains(t.rect)) << t.text.toStdString();
                // Picks the left column: texts below the upper boxes, above the end of the last
                // line, and starting left of the divider. Those have to end before it.
                if (t.rect.top() > g.boxes.yh && t.rect.bottom() < g.lastLineBottom && t.rect.left() < g.boxes.m) {
                    EXPECT_LT(t.rect.right(), g.boxes.m) << t.text.toStdString();
                }
            }
            // The reset button in its colours.
            EXPECT_EQ(At(img, g.resetButton.left(), g.resetButton.top()), Of(sc.buttonText));
            // Three pixels in is past the border, where the fill begins; the corner itself has the
            // text's colour.
            EXPECT_EQ(At(img, g.resetButton.left() + 3, g.resetButton.top() + 3), Of(sc.buttonFill));
            // Under the tall values the ruler takes the logo band's place.
            EXPECT_FALSE(g.logoDrawn);
            EXPECT_TRUE(g.rulerDrawn);
            EXPECT_EQ(At(img, size.width() - 3, size.height() - 3), Of(sc.k[7]));
        }
    }
}

TEST(SplRenderer, RulerNeedsRoomAndShowsTheLevel) {
    TestApp();
    CSplRenderer renderer;
    SplDrawState s = Live();
    // Too low for the ruler under the remaining-Leq block's eight lines, even in the logo band's place.
    renderer.Render(QSize(800, 380), s);
    EXPECT_FALSE(renderer.Geometry().rulerDrawn);
    // At 800 x 450 it has the logo band's place, its bar at the window's foot.
    {
        const QImage low = renderer.Render(QSize(800, 450), s);
        ASSERT_TRUE(renderer.Geometry().rulerDrawn);
        EXPECT_FALSE(renderer.Geometry().logoDrawn);
        // The band is worked out from the line height just drawn, so the sampled row follows the
        // font. Six rows above its foot lies in the bar, and x = 20 is near its left end, which
        // the level fills.
        const Rect foot = ComputeRuler(Rect{0, 0, 800, 450}, renderer.Geometry().lineHeight, 0, true).band;
        EXPECT_EQ(At(low, 20, foot.b - 6), Of(SchemeColours(0).k[0]));
    }
    s.showRemaining = false;
    QImage img = renderer.Render(QSize(1280, 800), s);
    // Refers to the renderer's own geometry, so its last use has to stay before the next Render
    // below.
    const SplGeometry& g = renderer.Geometry();
    ASSERT_TRUE(g.rulerDrawn);
    ASSERT_NE(g.Find("dBA"), nullptr);
    // The scale's top is the first multiple of 10 at least a dB above LAF max hold (104.2 → 110).
    EXPECT_NE(g.Find("110"), nullptr);
    EXPECT_NE(g.Find("10"), nullptr);
    EXPECT_NE(g.Find("93.8"), nullptr);
    const Rect band = ComputeRuler(Rect{0, 0, 1280, 800}, g.lineHeight, 0).band;
    const int barY = band.b - 6;
    // The scale runs from 10 to 110, a span of 100, over pixels 14 to 1266: 93 falls at about 14 +
    // 0.83 * 1252 = 1053. The level of 93.8 ends some 10 pixels further right, so samples 40
    // pixels to either side are clearly in the bar and clearly beyond it.
    const int x93 = ScaleX(93.0, 10.0, 100.0, 14, 1280 - 14);
    EXPECT_EQ(At(img, x93 - 40, barY), Of(SchemeColours(0).k[0]));
    EXPECT_EQ(At(img, x93 + 40, barY), Of(SchemeColours(0).k[5]));
    // The remaining-Leq ruler instead, when asked for and the block is shown.
    s.showRemaining = true;
    s.layout.remainingRuler = true;
    renderer.Render(QSize(1920, 1200), s);
    ASSERT_TRUE(renderer.Geometry().rulerDrawn);
    // The mark carries targetLeq, 100.0 in Live().
    EXPECT_NE(renderer.Geometry().Find("> 100 <"), nullptr);
    EXPECT_NE(renderer.Geometry().Find("Remaining LAeq"), nullptr);
    EXPECT_NE(renderer.Geometry().Find("80"), nullptr);
}

TEST(SplRenderer, OverloadColoursAndWarning) {
    TestApp();
    CSplRenderer renderer;
    SplDrawState s = Live();
    // Overload moves frame and boxes one palette entry on, from k[7] to k[8] and from k[5] to
    // k[6], and turns values and units to k[1].
    s.items.readings.overload = true;
    s.scheme = 2;
    const QImage img = renderer.Render(QSize(1280, 720), s);
    const Scheme& sc = SchemeColours(2);
    const SplGeometry& g = renderer.Geometry();
    EXPECT_EQ(At(img, 1, 1), Of(sc.k[8]));
    EXPECT_EQ(At(img, g.boxes.upperLeft.l + 1, g.boxes.upperLeft.b - 2), Of(sc.k[6]));
    const SplGeometry::Text* ov = g.Find("O V E R L O A D");
    ASSERT_NE(ov, nullptr);
    EXPECT_EQ(ov->colour, Of(sc.k[1]));
    EXPECT_TRUE(HasPixel(img, ov->rect, Of(sc.k[1])));
    // Centred across both columns of the lower box, not within one of them.
    EXPECT_NEAR(ov->rect.center().x(), (g.boxes.lower.l + g.boxes.lower.r) / 2, 1);
    EXPECT_EQ(g.Find("101.7")->colour, Of(sc.k[1]));
    EXPECT_EQ(g.Find("dBA")->colour, Of(sc.k[1]));
    Keep(img, "spl-overload.png");
}

TEST(SplRenderer, AuTakesATwelfthOfTheWidth) {
    TestApp();
    CSplRenderer renderer;
    SplDrawState s = Live();
    s.items.readings.weighting = 5;
    renderer.Render(QSize(1200, 700), s);
    // The longer unit needs more room: 1200 / 12 = 100 here, against 1200 / 11 = 109 for the plain
    // one below. Using the same renderer for both shows that a changed weighting alone resizes the
    // fonts.
    EXPECT_EQ(renderer.Geometry().fontHeights[0], 100);
    EXPECT_NE(renderer.Geometry().Find("dBAU"), nullptr);
    s.items.readings.weighting = 0;
    renderer.Render(QSize(1200, 700), s);
    EXPECT_EQ(renderer.Geometry().fontHeights[0], 109);
}

TEST(SplRenderer, StaleValuesAreGreyUnderNoData) {
    TestApp();
    CSplRenderer renderer;
    SplDrawState s = Live();
    s.stale = true;
    const QImage img = renderer.Render(QSize(1280, 720), s);
    Keep(img, "spl-stale.png");
    const SplGeometry& g = renderer.Geometry();
    // Counts the exact matches, since Find gives just one text; a comparison adds 1 or 0.
    int noData = 0;
    for (const SplGeometry::Text& t : g.texts)
        noData += t.text == "NO DATA";
    EXPECT_EQ(noData, 2);
    EXPECT_EQ(g.Find("101.7")->colour, QColor(160, 160, 160));
    EXPECT_EQ(g.Find(": 93.8dBA")->colour, QColor(160, 160, 160));
    EXPECT_TRUE(HasPixel(img, g.Find("NO DATA")->rect, Of(SchemeColours(0).k[1])));
}

TEST(SplRenderer, CachedPictureEqualsAFreshOne) {
    TestApp();
    CSplRenderer cached;
    SplDrawState s = Live();
    cached.Render(QSize(1280, 720), s);
    // New digits in several places, all drawn over a picture that already held others. Anything
    // left of the old ones would make the comparison with a fresh renderer fail.
    s.items.readings.lmax = 88.8;
    s.items.readings.level = 77.7;
    s.items.remaining.remainingLeq = 95.5;
    s.items.readings.elapsedText = "12m35s";
    const QImage again = cached.Render(QSize(1280, 720), s);
    EXPECT_EQ(cached.BackgroundBuilds(), 1);  // only the values changed
    CSplRenderer fresh;
    EXPECT_EQ(again, fresh.Render(QSize(1280, 720), s));
    s.items.readings.overload = true;
    cached.Render(QSize(1280, 720), s);
    // Overload recolours frame and boxes, which belong to the cached background, so that has to be
    // built once more.
    EXPECT_EQ(cached.BackgroundBuilds(), 2);
    // Drawn at an offset, the picture moves with the rectangle.
    QImage big(1300, 740, QImage::Format_RGB32);
    big.fill(Qt::black);
    QPainter p(&big);
    cached.Draw(p, QRect(10, 20, 1280, 720), s);
    // The painter is ended before the image's pixels are read.
    p.end();
    // QImage's comparison takes in the format as well as the pixels, so the big image needs the
    // format that Render returns.
    EXPECT_EQ(big.copy(10, 20, 1280, 720), fresh.Render(QSize(1280, 720), s));
    // Geometry is kept in the painter's coordinates, so a drawing 20 pixels lower reports its
    // texts 20 pixels lower.
    EXPECT_EQ(cached.Geometry().Find("Information:")->rect.top(), fresh.Geometry().Find("Information:")->rect.top() + 20);
}

TEST(SplRenderer, LogoIsOurOwnSize) {
    TestApp();
    EXPECT_EQ(CSplRenderer::Logo().size(), QSize(400, 82));
    EXPECT_FALSE(CSplRenderer::AddressLine().isEmpty());
}
// The main values read across a room: their digits, as drawn, are at least a
// quarter of the window's height at full HD in the default layout, and
// nearly so at small sizes, inside their boxes.
TEST(SplRenderer, MainValuesAreAQuarterOfTheHeight) {
    TestApp();
    // The rows between the label's line and the lower box that hold the value's ink.
    const auto inkRows = [](const QImage& img, const QRect& r, const QColor& c, const spl::Rect& box, int from,
                            int below) {
        // Gives the height from the first to the last row with ink, both counted: rows 200 to 469
        // make 270. Without any ink the result is 0, which fails the checks below. One hit settles
        // a row, so the box test looks at the leftmost ink pixel of each.
        int top = -1, bottom = -1;
        for (int y = from; y < below; ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.rect().contains(x, y) && img.pixelColor(x, y) == c) {
                    EXPECT_TRUE(x >= box.l && x < box.r && y >= box.t && y < box.b) << x << "," << y;
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(800, 450), QSize(640, 360)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        CSplRenderer renderer;
        SplDrawState s = Live();
        s.items.remaining.running = false;  // no remaining-Leq value in the Leq's colour below
        const QImage img = renderer.Render(size, s);
        Keep(img, QStringLiteral("spl-quarter-%1x%2.png").arg(size.width()).arg(size.height()));
        const SplGeometry& g = renderer.Geometry();
        const Scheme& sc = SchemeColours(0);
        // The first row below the label. The unit stands on the label's line, and starting under
        // it keeps that text out of the measured height.
        const int labels = g.Find("LAFmax:")->rect.bottom() + 1;
        const int lmax = inkRows(img, g.Find("101.7")->rect, Of(sc.k[0]), g.boxes.upperLeft, labels, g.boxes.lower.t);
        const int leq = inkRows(img, g.Find("96.4")->rect, Of(sc.k[2]), g.boxes.upperRight, labels, g.boxes.lower.t);
        if (size == QSize(1920, 1080)) {
            // Multiplying avoids a rounded quarter: at 1080 rows the ink has to be at least 270
            // high. The smaller sizes ask for a fifth, 144 rows at 720 and 72 at 360.
            EXPECT_GE(4 * lmax, size.height());
            EXPECT_GE(4 * leq, size.height());
        } else {
            EXPECT_GE(5 * lmax, size.height());
            EXPECT_GE(5 * leq, size.height());
        }
    }
    // A text wider than a reading is narrowed into its box.
    CSplRenderer renderer;
    SplDrawState s = Live();
    // Item 1 is drawn in the upper right box, where the Leq stood. Its 3600 seconds appear as
    // 01h00m00s, nine characters against the five of 101.7.
    s.layout.item[1] = kWindowLeft;
    s.items.compliance.valid = true;
    s.items.compliance.hasWindowLeft = true;
    s.items.compliance.windowLeft = 3600;
    s.items.compliance.headroom = 10;
    const QImage img = renderer.Render(QSize(1920, 1080), s);
    Keep(img, "spl-window-left.png");
    const SplGeometry& g = renderer.Geometry();
    const SplGeometry::Text* left = g.Find("01h00m00s");
    ASSERT_NE(left, nullptr);
    // Narrowing shows as a lower text; the value in the other box keeps its full size for
    // comparison.
    EXPECT_LT(left->rect.height(), g.Find("101.7")->rect.height());
    // Any ink at all is enough here; the call is also made for the box test inside inkRows.
    EXPECT_GT(inkRows(img, left->rect, Of(SchemeColours(0).k[2]), g.boxes.upperRight, g.Find("LAFmax:")->rect.bottom() + 1,
                      g.boxes.lower.t),
              0);
}
