/*
 * Turns one set of sound-level readings into a picture in two stages: a plan of fill, text and
 * logo operations is worked out from font measurements, then painted. The plan keeps what is
 * expected to stay the same apart from what follows the readings, so the first part can be kept as
 * an image and rebuilt only when its operations or the size differ. One glyph cache serves both
 * stages, so the widths used for the layout are the widths that get drawn. Planning happens with
 * the origin at (0, 0); Draw moves the picture and the recorded geometry to the caller's rectangle
 * afterwards.
 */
#include "measure/ui/CSplRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Indexes Plan::px, Plan::height and SplGeometry::fontHeights, and is stored as
// SplGeometry::Text::font. The first two arrays are sized by kFonts, but fontHeights has a literal
// 5 in the header, so a new font must enlarge that one by hand.
enum FontIndex { kLarge = 0, kHalf = 1, kThird = 2, kSixth = 3, kMain = 4, kFonts = 5 };

// The widest reading the main values' font is sized for.
const QString kWidestReading = QStringLiteral("888.8");

// qRgb sets the alpha to 255, so colours made here are opaque.
QRgb ToQRgb(spl::Rgb c) { return qRgb(c.r, c.g, c.b); }

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Searches in the order the texts were planned, so when both upper boxes carry "NO DATA" the upper
// left one is found. The pointer leads into `texts` and lasts only until the next Draw replaces
// the geometry.
const SplGeometry::Text* SplGeometry::Find(const QString& text) const {
    for (const Text& t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// ---- glyphs -------------------------------------------------------------------------------

// Glyph images by font size, character and colour; drawn once, then copied.
struct CSplRenderer::Glyphs {
    // The image is wider than the character's advance by `pad` on each side, which leaves room for
    // ink that overhangs the advance. Draw takes the left pad off again when it places the image.
    struct Glyph {
        QImage image;
        int pad = 0;
    };
    // Everything cached for one pixel size. Metrics and images belong to the same QFont, so they
    // are discarded together when the size is dropped.
    struct Font {
        explicit Font(const QFont& f) : font(f), metrics(f) {}
        QFont font;
        QFontMetrics metrics;
        std::unordered_map<char16_t, int> advances;
        std::unordered_map<std::uint64_t, Glyph> glyphs;
        QRect widestInk, digitInk;  // the tight boxes of the widest reading and of the digits
    };

    static QFont MakeFont(int px) {
        QFont f(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(std::max(1, px));
        f.setWeight(QFont::Bold);
        f.setKerning(false);  // the values are set glyph by glyph
        return f;
    }

    // The returned reference is good only until a call that adds a new size while eight are held,
    // because that call destroys every Font. Don't keep a Font or a Glyph across a Get, Measured
    // or Width call for another size.
    Font& Get(int px) {
        auto it = fonts.find(px);
        if (it != fonts.end())
            return *it->second;
        if (fonts.size() >= 8)
            fonts.clear();  // a run of resizes: keep the sizes in use only
        return *fonts.emplace(px, std::make_unique<Font>(MakeFont(px))).first->second;
    }

    // The ink of the widest reading and of the digits, measured once per size.
    const Font& Measured(int px) {
        Font& f = Get(px);
        // A null box marks a size as not yet measured, since a default QRect is null. The boxes
        // are relative to the baseline with y growing downwards, so the top of the digits is a
        // negative number.
        if (f.widestInk.isNull()) {
            f.widestInk = f.metrics.tightBoundingRect(kWidestReading);
            f.digitInk = f.metrics.tightBoundingRect(QStringLiteral("0123456789"));
        }
        return f;
    }

    int Advance(Font& f, QChar c) {
        auto it = f.advances.find(c.unicode());
        if (it != f.advances.end())
            return it->second;
        const int a = f.metrics.horizontalAdvance(c);
        f.advances.emplace(c.unicode(), a);
        return a;
    }

    // Adds up the same single-character advances that Draw steps by, so the result is exactly how
    // far Draw moves along. This relies on kerning being off: a kerned width from QFontMetrics for
    // the whole string could differ.
    int Width(int px, const QString& text) {
        Font& f = Get(px);
        int w = 0;
        for (QChar c : text)
            w += Advance(f, c);
        return w;
    }

    const Glyph& GlyphOf(Font& f, QChar c, QRgb colour) {
        // The 32-bit colour sits above the 16-bit character, so two different pairs can't share a
        // key. Opaque red 0xFFFF0000 with 'A' (0x41) gives 0xFFFF00000041.
        const std::uint64_t key = (std::uint64_t(colour) << 16) | c.unicode();
        auto it = f.glyphs.find(key);
        if (it != f.glyphs.end())
            return it->second;
        Glyph g;
        // The pad grows with the size: a 40 pixel font gets 40 / 4 + 2 = 12 pixels on each side,
        // so its images are 24 pixels wider than the advance.
        g.pad = f.font.pixelSize() / 4 + 2;
        const int w = Advance(f, c) + 2 * g.pad;
        g.image = QImage(std::max(1, w), std::max(1, f.metrics.height()), QImage::Format_ARGB32_Premultiplied);
        g.image.fill(Qt::transparent);
        // A space gets an empty image and no painter. The painter lives only inside this block, so
        // it has finished with the image before the image is moved into the cache.
        if (!c.isSpace()) {
            QPainter p(&g.image);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(f.font);
            p.setPen(QColor::fromRgb(colour));
            p.drawText(g.pad, f.metrics.ascent(), QString(c));
        }
        return f.glyphs.emplace(key, std::move(g)).first->second;
    }

    // `y` is the top of the text cell.
    void Draw(QPainter& p, int px, QRgb colour, int x, int y, const QString& text) {
        // `x` is the pen position without the pad. The transparent margins of neighbouring glyphs
        // overlap, which does no harm because the images are blended and not copied over each
        // other. Spaces only move the pen.
        Font& f = Get(px);
        for (QChar c : text) {
            const Glyph& g = GlyphOf(f, c, colour);
            if (!c.isSpace())
                p.drawImage(x - g.pad, y, g.image);
            x += Advance(f, c);
        }
    }

    std::map<int, std::unique_ptr<Font>> fonts;
};

// ---- plan ---------------------------------------------------------------------------------

// The picture as a list of operations: the unchanging ones go to the
// background image, the rest are drawn over it on every call.
struct CSplRenderer::Plan {
    // One painting step. A Fill leaves `px` and `text` unused, and a Logo uses just the top left
    // corner of `rect` when painted, as the picture is not scaled.
    struct Op {
        enum Kind : std::uint8_t { Fill, Text, Logo } kind = Fill;
        QRect rect;  // Fill: the area; Text: the text's cell
        QRgb colour = 0;
        int px = 0;
        QString text;
    };
    // Painted in this order: `back` into the kept image, then `front` and `over` straight to the
    // caller's painter. `over` is for what must cover the values. An operation in `back` that
    // differs on each reading would still look right, but would force the image to be rebuilt each
    // time.
    std::vector<Op> back, front, over;
    SplGeometry geometry;
    int px[kFonts] = {};
    int height[kFonts] = {};

    // Writes out the size and every background operation as raw bytes, so a change in position,
    // colour, font size or wording gives another key. No separate list of relevant state has to be
    // maintained. The logo's pixels are left out because they are fixed for the life of the
    // program. The bytes are in the machine's own order, which is enough for comparing keys in
    // memory.
    QByteArray Key(QSize size) const {
        QByteArray k;
        k.reserve(4096);
        const auto put = [&k](const void* p, std::size_t n) { k.append(static_cast<const char*>(p), qsizetype(n)); };
        const int wh[2] = {size.width(), size.height()};
        put(wh, sizeof wh);
        for (const Op& o : back) {
            const int v[7] = {o.kind, o.rect.x(), o.rect.y(), o.rect.width(), o.rect.height(), int(o.colour), o.px};
            put(v, sizeof v);
            put(o.text.utf16(), std::size_t(o.text.size()) * 2);
            k.append('\0');
        }
        return k;
    }
};

namespace {

// Where a text goes relative to its anchor point.
enum Anchor { kTopLeft, kTopCentre, kTopRight, kBottomLeft, kBottomCentre, kBottomRight, kMiddleCentre };

}  // namespace

// Puts the plan together part by part, top to bottom: the sizes and colours
// first, then each part of the window from them. The order of the operations
// is the painting order.
class CSplRenderer::PlanBuilder {
public:
    // The right and bottom edges of m_client lie one past the last pixel: an area at 0 with width
    // 800 gives r = 800, where QRect::right() would give 799. The builder keeps references to the
    // glyphs, the state and the plan, so all three must outlive it.
    PlanBuilder(Glyphs& glyphs, const QRect& area, const SplDrawState& state, Plan& plan)
        : m_glyphs(glyphs), m_state(state), m_in(state.items), m_readings(state.items.readings), m_plan(plan),
          m_geometry(plan.geometry),
          m_client{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()} {}

    // The order of the calls matters. The fonts supply the heights that the boxes and lines are
    // placed with, PlanInformationLines sets the top that PlanRemainingLeq starts from, and the
    // lower of the two columns' ends decides whether the ruler and the logo fit. PlanRuler must
    // come before PlanLogoBand, because it may claim the band for itself.
    void Build() {
        ChooseFonts();
        ChooseColours();
        PlanFrameAndBoxes();
        PlanUpperReadouts();
        int bottom = PlanInformationLines();
        if (m_state.showRemaining)
            bottom = std::max(bottom, PlanRemainingLeq());
        m_geometry.lastLineBottom = bottom;
        PlanRuler(bottom);
        if (m_readings.overload)
            PlanOverload();
        PlanLogoBand(bottom);
    }

private:
    using Ops = std::vector<Plan::Op>;

    void ChooseFonts();
    void ChooseColours();
    void PlanFrameAndBoxes();
    void PlanUpperReadouts();
    int PlanInformationLines();  // the bottom of the last line
    void PlanResetButton();
    int PlanRemainingLeq();      // likewise
    void PlanRuler(int linesBottom);
    void PlanRulerScale(const spl::Ruler& ruler, double low, double span, int step, bool remaining,
                        const QString& caption);
    void PlanOverload();
    void PlanLogoBand(int linesBottom);

    void Fill(Ops& ops, QRect rect, QRgb colour) {
        Plan::Op o;
        o.kind = Plan::Op::Fill;
        o.rect = rect;
        o.colour = colour;
        ops.push_back(std::move(o));
    }
    void Fill(Ops& ops, const spl::Rect& r, QRgb colour) { Fill(ops, QRect(r.l, r.t, r.Width(), r.Height()), colour); }
    QRect Write(Ops& ops, int font, QRgb colour, int x, int y, const QString& t, Anchor a = kTopLeft) {
        return WriteAt(ops, font, m_plan.px[font], colour, x, y, t, a);
    }
    // In the font's face at another size (a main value narrowed to fit its box).
    QRect WriteAt(Ops& ops, int font, int px, QRgb colour, int x, int y, const QString& t, Anchor a);
    void PlanMainValue(const spl::Rect& box, const spl::ItemText& item, int labelRight);
    // An item's colour, grey while the values are stale.
    QRgb InkOf(spl::Ink ink) const { return m_state.stale ? m_colours.grey : ToQRgb(InkColour(*m_scheme, ink)); }

    Glyphs& m_glyphs;
    const SplDrawState& m_state;
    const spl::ItemInputs& m_in;
    const SplReadings& m_readings;
    Plan& m_plan;
    SplGeometry& m_geometry;
    const spl::Rect m_client;
    // Null until ChooseColours has run, so that must come before anything that calls InkOf and
    // before PlanResetButton.
    const spl::Scheme* m_scheme = nullptr;

    // Character heights of the large, third and sixth font, and the width of
    // an "M" of the third, the unit of the window's indents.
    int m_largeHeight = 0, m_thirdHeight = 0, m_sixthHeight = 0, m_indent = 0;
    // The main values' digits: their height and how far below the cell's top they start.
    int m_digitHeight = 0, m_digitOffset = 0;
    struct Colours {
        QRgb frame, box;  // the overload's when the device reports one
        QRgb label, warning, address, grey, white;
    } m_colours{};
    spl::Boxes m_boxes;
    // Set by PlanInformationLines and read by PlanRemainingLeq, which keeps both headings on one
    // line.
    int m_linesTop = 0;  // the "Information:" and "Remaining Leq:" headings
    // Set by PlanRuler when the ruler is drawn where the logo would go; PlanLogoBand then draws
    // nothing.
    bool m_rulerInLogoBand = false;
};

// Moves the anchor point to the cell's top left corner, queues the text and records it in the
// geometry. A text 60 by 20 anchored at (100, 50) starts at (70, 40) with kMiddleCentre and at
// (40, 30) with kBottomRight. The drawn size comes from `px`; `font` serves for the height lookup
// and as the recorded index.
QRect CSplRenderer::PlanBuilder::WriteAt(Ops& ops, int font, int px, QRgb colour, int x, int y, const QString& t,
                                          Anchor a) {
    const int w = m_glyphs.Width(px, t);
    // The stored height belongs to the font's planned size only. A narrowed main value has a
    // different `px` and needs the height of that size.
    const int h = px == m_plan.px[font] ? m_plan.height[font] : m_glyphs.Get(px).metrics.height();
    if (a == kTopCentre || a == kBottomCentre || a == kMiddleCentre)
        x -= w / 2;
    else if (a == kTopRight || a == kBottomRight)
        x -= w;
    if (a == kBottomLeft || a == kBottomCentre || a == kBottomRight)
        y -= h;
    else if (a == kMiddleCentre)
        y -= h / 2;
    Plan::Op o;
    o.kind = Plan::Op::Text;
    o.rect = QRect(x, y, w, h);
    o.colour = colour;
    o.px = px;
    o.text = t;
    ops.push_back(o);
    m_geometry.texts.push_back({t, o.rect, QColor::fromRgb(colour), font});
    return o.rect;
}

void CSplRenderer::PlanBuilder::ChooseFonts() {
    const bool au = std::strcmp(spl::WeightingLetters(m_readings.weighting), "AU") == 0;
    const int large = spl::LargeFontHeight(m_client.Width(), au, m_state.dpi);
    m_plan.px[kLarge] = large;
    // The smaller fonts are whole-number fractions of the large one: 50 gives 25, 16 and 8. The
    // lower limit of 1 keeps them usable when the large font is tiny.
    m_plan.px[kHalf] = std::max(1, large / 2);
    m_plan.px[kThird] = std::max(1, large / 3);
    m_plan.px[kSixth] = std::max(1, large / 6);
    // The main values by the box they fill: its width and the window's height
    // (measured at one size; the fonts scale with it).
    constexpr int kProbe = 200;
    const Glyphs::Font& probe = m_glyphs.Measured(kProbe);
    // The digit height isn't known yet, so zeros stand in for the heights and just the widths are
    // read from this result. PlanFrameAndBoxes computes the real boxes once the fonts are chosen.
    const spl::Boxes widths = spl::ComputeBoxes(m_client, 0, 0);
    const int boxWidth = std::min(widths.upperLeft.Width(), widths.upperRight.Width());
    // The ink sizes are passed per pixel of font size: ink 440 wide at the probe size of 200
    // counts as 2.2, so a 100 pixel font would need about 220. The minus sign turns the digits'
    // top, which lies above the baseline, into a height.
    int main = spl::MainValueFont(boxWidth, m_client.Height(), probe.widestInk.width() / double(kProbe),
                                  -probe.digitInk.top() / double(kProbe), large);
    // Rounding at the final size may add a pixel or two of ink.
    while (main > large && m_glyphs.Measured(main).widestInk.width() > boxWidth - 2)
        --main;
    m_plan.px[kMain] = main;
    const Glyphs::Font& mainFont = m_glyphs.Measured(main);
    // The digits' height is taken from the baseline up. With an ascent of 181 and digits 144 high,
    // they start 37 pixels below the cell's top, and PlanMainValue takes off this blank part when
    // it places a value.
    m_digitHeight = -mainFont.digitInk.top();
    m_digitOffset = mainFont.metrics.ascent() - m_digitHeight;
    m_geometry.digitHeight = m_digitHeight;
    for (int i = 0; i < kFonts; ++i) {
        // Two different measures: m_plan.height is the full cell height from the metrics, used for
        // placing text, while the geometry's fontHeights gets the pixel size.
        m_plan.height[i] = m_glyphs.Get(m_plan.px[i]).metrics.height();
        m_geometry.fontHeights[i] = m_plan.px[i];
    }
    m_largeHeight = m_plan.height[kLarge];
    m_thirdHeight = m_plan.height[kThird];
    m_sixthHeight = m_plan.height[kSixth];
    m_indent = m_glyphs.Advance(m_glyphs.Get(m_plan.px[kThird]), QChar('M'));
    m_geometry.lineHeight = m_thirdHeight;
}

void CSplRenderer::PlanBuilder::ChooseColours() {
    using namespace spl;
    m_scheme = &SchemeColours(m_state.scheme);
    const Scheme& sc = *m_scheme;
    const bool overload = m_readings.overload;
    // The overload replaces the frame and box fills themselves. These are in the background, so an
    // overload starting or ending rebuilds it if the scheme's two sets of colours differ.
    m_colours.frame = ToQRgb(sc.k[overload ? kOverloadFrameFill : kFrameFill]);
    m_colours.box = ToQRgb(sc.k[overload ? kOverloadBoxFill : kBoxFill]);
    m_colours.label = ToQRgb(sc.k[kLevelInk]);
    m_colours.warning = ToQRgb(sc.k[kLevelWarningInk]);
    m_colours.address = ToQRgb(sc.k[kAddressInk]);
    m_colours.grey = ToQRgb(kGrey);
    m_colours.white = qRgb(255, 255, 255);
}

void CSplRenderer::PlanBuilder::PlanFrameAndBoxes() {
    m_boxes = spl::ComputeBoxes(m_client, m_digitHeight, m_thirdHeight);
    m_geometry.boxes = m_boxes;
    Ops& back = m_plan.back;
    // This must be the first operation. The background image is created without being cleared, and
    // this fill is what gives a colour to the pixels that no box covers.
    Fill(back, m_client, m_colours.frame);
    Fill(back, m_boxes.upperLeft, m_colours.box);
    Fill(back, m_boxes.upperRight, m_colours.box);
    Fill(back, m_boxes.lower, m_colours.box);
    if (m_state.showRemaining)  // the divider between the information and the remaining-Leq block
        Fill(back, spl::Rect{m_boxes.m - 2, m_client.t, m_boxes.m + 2, m_client.b}, m_colours.frame);
}

// Handles each upper box on its own. A box whose code yields no item stays as a plain filled box.
// The label goes to the background and the number to the front, so a new reading doesn't redraw
// the label.
void CSplRenderer::PlanBuilder::PlanUpperReadouts() {
    spl::ItemText item;
    for (const spl::Rect* box : {&m_boxes.upperLeft, &m_boxes.upperRight}) {
        const int code = box == &m_boxes.upperLeft ? m_state.layout.UpperLeft() : m_state.layout.UpperRight();
        if (!spl::FormatItem(true, code, m_in, item))
            continue;
        const int centre = (box->l + box->r) / 2;
        const QRect label =
            Write(m_plan.back, kThird, m_colours.label, box->l + m_indent / 3, box->t + 2, Text(item.label));
        PlanMainValue(*box, item, label.right() + 1);
        if (!m_state.stale)
            continue;
        // "NO DATA" on a patch of the box's colour across the greyed value.
        const int middle = box->t + (5 * m_thirdHeight) / 4 + m_digitHeight / 2;
        // `middle` is the centre of the digits, found from the same 5/4 line offset as in
        // PlanMainValue. With a box top of 10, a line height of 20 and digits 60 high, the digits
        // begin at 35 and the patch is centred on 65.
        const QString noData = QStringLiteral("NO DATA");
        const int halfHeight = m_plan.height[kHalf];
        const int w = m_glyphs.Width(m_plan.px[kHalf], noData) + m_indent;
        Fill(m_plan.over, QRect(centre - w / 2, middle - halfHeight / 2 - 2, w, halfHeight + 4), m_colours.box);
        Write(m_plan.over, kHalf, m_colours.warning, centre, middle, noData, kMiddleCentre);
    }
}

// The number in the main values' font, its digits between the label's line
// and the box's bottom; the unit in the label's font at the number's right
// end on the label's line, where it costs no height.
void CSplRenderer::PlanBuilder::PlanMainValue(const spl::Rect& box, const spl::ItemText& item, int labelRight) {
    std::string number, unit;
    spl::SplitValue(item.value, number, unit);
    const QString text = Text(number);
    int px = m_plan.px[kMain];
    // A text wider than the widest reading (a time, a long number) is narrowed to fit.
    const int room = std::max(box.Width() - 8, m_glyphs.Width(px, kWidestReading));
    // `room` is at least as wide as the widest reading, so ordinary values keep the full size and
    // don't change size from one reading to the next. A text 400 wide with 300 of room takes a 100
    // pixel font down to 75; rounding down favours fitting.
    const int width = m_glyphs.Width(px, text);
    if (width > room)
        px = std::max(1, int(std::floor(double(px) * room / width)));
    const int digitTop = box.t + (5 * m_thirdHeight) / 4;
    int cellTop = digitTop - m_digitOffset;
    // The full size's baseline is at digitTop + m_digitHeight. With 35 and 60 that is 95, so a
    // narrowed font with an ascent of 50 gets its cell top at 45 and stands on the same line.
    if (px != m_plan.px[kMain])  // the same baseline
        cellTop = digitTop + m_digitHeight - m_glyphs.Get(px).metrics.ascent();
    const QRgb ink = InkOf(item.ink);
    const QRect value = WriteAt(m_plan.front, kMain, px, ink, (box.l + box.r) / 2, cellTop, text, kTopCentre);
    if (unit.empty())
        return;
    const QString u = Text(unit);
    // `x` is the unit's right edge. It lines up with the number's end, but moves right if the unit
    // would otherwise come closer than one indent to the label. With the number ending at 250, the
    // label at 120, an indent of 15 and a unit 40 wide, it is max(250, 175) = 250. The limit at
    // the box's edge has the last word.
    const int x = std::max(value.right() + 1, labelRight + m_indent + m_glyphs.Width(m_plan.px[kThird], u));
    Write(m_plan.front, kThird, ink, std::min(x, box.r - m_indent / 3), box.t + 2, u, kTopRight);
}

// The border is a full fill with a second one laid over it, inset by 2 pixels. The button is part
// of the background, so moving the pointer on or off it can rebuild that image. The recorded
// rectangle includes the border.
void CSplRenderer::PlanBuilder::PlanResetButton() {
    const QString label = QStringLiteral(" Reset Peaks ");
    const int textWidth = m_glyphs.Width(m_plan.px[kThird], label);
    const int right = (m_boxes.lower.l + m_boxes.lower.r) / 2 - 7;
    const QRect button(right - (textWidth + 6), m_boxes.lower.t + 3, textWidth + 6, m_thirdHeight);
    const spl::Scheme& sc = *m_scheme;
    const QRgb border = ToQRgb(m_state.resetHover ? sc.buttonTextHover : sc.buttonText);
    Fill(m_plan.back, button, border);
    Fill(m_plan.back, button.adjusted(2, 2, -2, -2), ToQRgb(m_state.resetHover ? sc.buttonFillHover : sc.buttonFill));
    // QRect::center() rounds down from the last pixel inside: for a button from 0 with width 100
    // it gives 49, and the added 1 makes it the true middle, 50.
    Write(m_plan.back, kThird, border, button.center().x() + 1, button.top() + button.height() / 2, label,
          kMiddleCentre);
    m_geometry.resetButton = button;
}

// Returns the y just below the last line, which the ruler and the logo are checked against. With
// the heading at 100, a line height of 20, four items and two fixed lines, the items start at 130
// and end at 210, the half-line gap leads to 220 and the result is 260.
int CSplRenderer::PlanBuilder::PlanInformationLines() {
    const int x = m_client.l + 4 + m_indent / 3;
    m_linesTop = m_boxes.yh + 4;
    Write(m_plan.back, kThird, m_colours.label, x, m_linesTop, QStringLiteral("Information:"));
    PlanResetButton();

    struct Line {
        QString label, value;
        QRgb colour;
    };
    // The layout's item lines, then the fixed ones (interval and elapsed time) after a half-line gap.
    std::vector<Line> items, fixed;
    spl::ItemText item;
    for (int i = 0; i < 7; ++i)
        if (spl::FormatItem(false, m_state.layout.Line(i), m_in, item))
            items.push_back({Text(item.label), Text(item.value), InkOf(item.ink)});
    const QRgb fixedInk = m_state.stale ? m_colours.grey : m_colours.label;
    if (m_state.layout.showLeqInterval) {
        char v[48];
        std::snprintf(v, sizeof v, ": %.0lfs", m_readings.logInterval);
        fixed.push_back({QStringLiteral("LEQ Int. (t)"), QString::fromLatin1(v), fixedInk});
    }
    if (m_state.layout.showElapsed)
        fixed.push_back({QStringLiteral("Elapsed (t)"), ": " + Text(m_readings.elapsedText), fixedInk});

    // Measured over both lists, so that the values of the items and of the fixed lines share one
    // column.
    int widestLabel = 0;
    for (const auto* list : {&items, &fixed})
        for (const Line& l : *list)
            widestLabel = std::max(widestLabel, m_glyphs.Width(m_plan.px[kThird], l.label));
    const int valueX = x + widestLabel + m_indent;
    int y = m_linesTop + (3 * m_thirdHeight) / 2;
    for (const Line& l : items) {
        // A line is written in its item's colour, label and value alike.
        Write(m_plan.front, kThird, l.colour, x, y, l.label);
        Write(m_plan.front, kThird, l.colour, valueX, y, l.value);
        y += m_thirdHeight;
    }
    if (!fixed.empty()) {
        y += m_thirdHeight / 2;
        // These labels keep one colour even when the values are grey, so they can go to the
        // background. Their height still depends on how many items precede them, and a change in
        // that number redraws the background.
        for (const Line& l : fixed) {
            Write(m_plan.back, kThird, m_colours.label, x, y, l.label);
            Write(m_plan.front, kThird, l.colour, valueX, y, l.value);
            y += m_thirdHeight;
        }
    }
    return y;
}

// Each of the seven codes takes one row, so the block's height depends on the font alone: with the
// heading at 100 and a line height of 20 it ends at 130 + 7 * 20 = 270.
int CSplRenderer::PlanBuilder::PlanRemainingLeq() {
    using namespace spl;
    const int x = m_boxes.upperRight.l + m_indent / 3;
    Write(m_plan.back, kThird, m_in.remaining.running ? m_colours.label : m_colours.grey, x, m_linesTop,
          QStringLiteral("Remaining Leq:"));
    int y = m_linesTop + (3 * m_thirdHeight) / 2;
    ItemText item;
    for (int code : {kWhatsLeft, kUserPeriodLeq, kCurrentLeq, kTargetLeq, kElapsedTime, kRemainingTime,
                     kPerformanceTime}) {
        FormatItem(false, code, m_in, item);
        if (code == kPerformanceTime && m_state.showControls) {
            // The window's own controls take the value's place.
            const QRect label = Write(m_plan.back, kThird, InkOf(item.ink), x, y, Text(item.label) + ':');
            // The controls get the space from just after the label to 8 pixels before the window's
            // right edge. In a very narrow window the width stops at 0 and doesn't turn negative.
            const int left = label.right() + 1 + m_indent / 3;
            m_geometry.panel = QRect(left, y, std::max(0, m_client.r - 8 - left), m_thirdHeight);
        } else {
            Write(m_plan.front, kThird, InkOf(item.ink), x, y, Text(item.label));
            Write(m_plan.front, kThird, InkOf(item.ink), x + 11 * m_indent, y, Text(item.value));
        }
        y += m_thirdHeight;
    }
    return y;
}

// Draws one of two kinds of ruler: the remaining-Leq scale around the target, which takes
// precedence, or a meter for the item the layout names. The scale goes to the background, the bar
// and its value to the front.
void CSplRenderer::PlanBuilder::PlanRuler(int linesBottom) {
    using namespace spl;
    Ruler ruler = ComputeRuler(m_client, m_thirdHeight, m_sixthHeight);
    const Layout& layout = m_state.layout;
    const bool remaining = m_state.showRemaining && layout.remainingRuler;
    const bool meter = !remaining && layout.ruler != kNone && IsRulerItem(layout.ruler);
    if (ruler.band.t < linesBottom) {
        // A reading before the logo: the ruler takes the logo band's place.
        ruler = ComputeRuler(m_client, m_thirdHeight, m_sixthHeight, true);
        m_rulerInLogoBand = true;
    }
    // The flag is cleared here because no ruler took the band after all; left set, it would keep
    // PlanLogoBand from drawing the logo.
    if (!(remaining || meter) || ruler.band.t < linesBottom || ruler.scaleRight <= ruler.scaleLeft) {
        m_rulerInLogoBand = false;
        return;  // no ruler, or no room for it below the lines
    }
    m_geometry.rulerDrawn = true;
    Fill(m_plan.back, ruler.band, m_colours.frame);
    Fill(m_plan.back, Rect{ruler.scaleLeft, ruler.barTop, ruler.scaleRight, ruler.barBottom}, m_colours.box);

    const char* letters = WeightingLetters(m_readings.weighting);
    double low, span, value, warning = 0;
    QString caption;
    if (remaining) {
        // 20 dB either side of the target.
        low = m_in.remaining.targetLeq - 20.0;
        // With a target of 85 the scale runs from 65 to 105, so the target is in the middle.
        span = 40.0;
        value = m_in.remaining.leqSoFar;
        caption = QStringLiteral("Remaining L%1eq").arg(QString::fromLatin1(letters));
    } else {
        // 100 dB below the top that the hold sets.
        const bool peak = layout.ruler == kLcPeak;
        const double hold = peak ? m_readings.lcPeakHold : m_readings.maxHold;
        // If the hold gives a top of 130, the scale runs from 30 to 130. The scale is in the
        // background, so that is drawn anew when the top moves and not with each new level.
        low = RulerMeterTop(hold) - 100.0;
        span = 100.0;
        value = layout.ruler == kLmax ? m_readings.lmax
                : layout.ruler == kLmin ? m_readings.lmin
                : peak                  ? m_readings.lcPeak
                                        : m_readings.level;
        warning = peak ? m_in.lcPeakWarning : m_in.maxWarning;
        caption =
            QStringLiteral("dB%1").arg(QString::fromLatin1(peak ? WeightingLetters(m_readings.peakWeighting) : letters));
    }
    PlanRulerScale(ruler, low, span, 10, remaining, caption);

    const int valueX = ScaleX(value, low, span, ruler.scaleLeft, ruler.scaleRight);
    const int barHeight = ruler.barBottom - ruler.barTop;
    if (remaining) {
        // Green up to the target, red beyond it.
        const bool running = m_in.remaining.running && !m_state.stale;
        const int targetX = ScaleX(m_in.remaining.targetLeq, low, span, ruler.scaleLeft, ruler.scaleRight);
        const QRgb below = running ? qRgb(0, 220, 0) : m_colours.grey;
        const QRgb above = running ? qRgb(255, 0, 0) : m_colours.grey;
        // The first part stops at the value or the target, whichever comes first. With the scale
        // starting at 50, the target at 250 and the value at 300, 200 pixels are in the first
        // colour and 50 in the second. A part without width may be queued, as painting skips it.
        Fill(m_plan.front, QRect(ruler.scaleLeft, ruler.barTop, std::min(valueX, targetX) - ruler.scaleLeft, barHeight),
             below);
        if (valueX > targetX)
            Fill(m_plan.front, QRect(targetX, ruler.barTop, valueX - targetX, barHeight), above);
    } else {
        const QRgb bar = m_state.stale                                    ? m_colours.grey
                         : (value >= warning || m_readings.overload) ? m_colours.warning
                                                                          : m_colours.label;
        Fill(m_plan.front, QRect(ruler.scaleLeft, ruler.barTop, valueX - ruler.scaleLeft, barHeight), bar);
        // A limit at or above the scale's top gets no mark: with a top of 130, one of 135 is left
        // out. It still counts in the choice of the bar's colour.
        if (warning < low + span) {
            const int warningX = ScaleX(warning, low, span, ruler.scaleLeft, ruler.scaleRight);
            Fill(m_plan.front, QRect(warningX - 1, ruler.barTop, 2, barHeight), m_colours.warning);
        }
    }
    // The value on the bar, kept inside the scale.
    char v[32];
    std::snprintf(v, sizeof v, "%.1lf", value);
    const QString valueText = QString::fromLatin1(v);
    const int w = m_glyphs.Width(m_plan.px[kSixth], valueText);
    const int x = std::clamp((ruler.scaleLeft + valueX) / 2, ruler.scaleLeft + w / 2 + 2, ruler.scaleRight - w / 2 - 2);
    Write(m_plan.front, kSixth, remaining ? m_colours.white : m_colours.frame, x, (ruler.barTop + ruler.barBottom) / 2,
          valueText, kMiddleCentre);
}

// There is one more tick than there are steps: a span of 40 in steps of 10 gives ticks 0 to 4. For
// a target of 85 they read 65, 75, 85, 95 and 105, and tick 2, at 20 above the low end, becomes ">
// 85 <". That test holds only while the scale starts 20 below the target, as PlanRuler sets it.
void CSplRenderer::PlanBuilder::PlanRulerScale(const spl::Ruler& ruler, double low, double span, int step,
                                               bool remaining, const QString& caption) {
    const int ticks = static_cast<int>(span) / step;
    for (int i = 0; i <= ticks; ++i) {
        const double level = low + i * step;
        const int x = spl::ScaleX(level, low, span, ruler.scaleLeft, ruler.scaleRight);
        Fill(m_plan.back, QRect(x, ruler.tickTop, 1, ruler.barTop - ruler.tickTop), m_colours.white);
        char label[32];
        if (remaining && i * step == 20)  // the target
            std::snprintf(label, sizeof label, "> %.0lf <", level);
        else
            std::snprintf(label, sizeof label, "%.0lf", level);
        // The first label starts at its tick and the last one ends at its tick, so neither sticks
        // out past the ends of the scale; those between are centred.
        const Anchor a = i == 0 ? kBottomLeft : i == ticks ? kBottomRight : kBottomCentre;
        Write(m_plan.back, kSixth, m_colours.white, x, ruler.tickTop, QString::fromLatin1(label), a);
    }
    // The caption between the last two ticks.
    const int from = spl::ScaleX(low + (ticks - 1) * step, low, span, ruler.scaleLeft, ruler.scaleRight);
    Write(m_plan.back, kSixth, m_colours.white, (from + ruler.scaleRight) / 2, ruler.tickTop, caption, kBottomCentre);
}

// The text's cell ends exactly at the middle of the lower box, since it starts one cell height
// above it. Being in `over`, it is painted on top of the lines and the ruler's bar.
void CSplRenderer::PlanBuilder::PlanOverload() {
    const spl::Rect& lower = m_boxes.lower;
    Write(m_plan.over, kLarge, m_colours.warning, (lower.l + lower.r) / 2, (lower.t + lower.b) / 2 - m_largeHeight,
          QStringLiteral("O V E R L O A D"), kTopCentre);
}

// The band is 90 pixels high: the 82 of the logo with 4 above and below. In a window ending at 600
// the lines must end before 514, or the band is left out. The sizes are fixed pixels and don't
// follow the fonts.
void CSplRenderer::PlanBuilder::PlanLogoBand(int linesBottom) {
    const spl::Rect& c = m_client;
    if (Logo().isNull() || linesBottom >= c.b - 86 || m_rulerInLogoBand)
        return;  // no room below the lines
    m_geometry.logoDrawn = true;
    Fill(m_plan.back, spl::Rect{c.l, c.b - 90, c.r, c.b}, m_colours.frame);
    Plan::Op o;
    o.kind = Plan::Op::Logo;
    o.rect = QRect(c.l + 4, c.b - 86, 400, 82);
    m_plan.back.push_back(o);
    Write(m_plan.back, kHalf, m_colours.address, c.r - 8, c.b - 8, AddressLine(), kBottomRight);
}

// Expects a fresh Plan, because the builder only appends to its lists and to the recorded texts.
void CSplRenderer::MakePlan(const QRect& area, const SplDrawState& state, Plan& plan) {
    PlanBuilder(*m_glyphs, area, state, plan).Build();
}

// ---- drawing ------------------------------------------------------------------------------

CSplRenderer::CSplRenderer() : m_glyphs(std::make_unique<Glyphs>()) {}
// Defined here because destroying the unique_ptr needs the full definition of Glyphs, which the
// header only declares.
CSplRenderer::~CSplRenderer() = default;

// An empty rectangle returns at once, which leaves the geometry and the background of the previous
// picture in place.
void CSplRenderer::Draw(QPainter& p, const QRect& rect, const SplDrawState& state) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    Plan plan;
    // Planned at the origin and not at `rect`, so the key doesn't contain the position: moving the
    // picture without resizing it reuses the background.
    MakePlan(QRect(QPoint(0, 0), rect.size()), state, plan);
    Glyphs& gl = *m_glyphs;
    const auto paint = [&gl](QPainter& q, const std::vector<Plan::Op>& ops) {
        for (const Plan::Op& o : ops) {
            switch (o.kind) {
            case Plan::Op::Fill:
                if (o.rect.width() > 0 && o.rect.height() > 0)
                    q.fillRect(o.rect, QColor::fromRgb(o.colour));
                break;
            case Plan::Op::Text: gl.Draw(q, o.px, o.colour, o.rect.x(), o.rect.y(), o.text); break;
            case Plan::Op::Logo: q.drawImage(o.rect.topLeft(), Logo()); break;
            }
        }
    };
    QByteArray key = plan.Key(rect.size());
    // One background is kept, for the latest key. Drawing alternately at two sizes with the same
    // renderer therefore rebuilds it on every call.
    if (key != m_backgroundKey || m_background.size() != rect.size()) {
        m_background = QImage(rect.size(), QImage::Format_RGB32);
        QPainter bp(&m_background);
        paint(bp, plan.back);
        m_backgroundKey = std::move(key);
        ++m_backgroundBuilds;
    }
    // The background is placed before the translation, so it needs the offset itself, while the
    // later operations get theirs from the painter. save and restore hand the painter back with
    // its own transform.
    p.drawImage(rect.topLeft(), m_background);
    p.save();
    p.translate(rect.topLeft());
    paint(p, plan.front);
    paint(p, plan.over);
    p.restore();

    // Taken over only after painting, as the plan is no longer needed. The text cells and the
    // button are still relative to the origin and are moved to where they were painted.
    m_geometry = std::move(plan.geometry);
    const QPoint o = rect.topLeft();
    for (SplGeometry::Text& t : m_geometry.texts)
        t.rect.translate(o);
    m_geometry.resetButton.translate(o);
    // A panel that was not set stays equal to a default QRect.
    if (!m_geometry.panel.isNull())
        m_geometry.panel.translate(o);
}

// Goes through Draw, so it also replaces what Geometry() returns and may replace the kept
// background. The white fill gives the new image defined pixels before anything is painted.
QImage CSplRenderer::Render(QSize size, const SplDrawState& state) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    Draw(p, QRect(QPoint(0, 0), size), state);
    return image;
}

QString CSplRenderer::AddressLine() { return QStringLiteral("velmark.example"); }

// Our own mark: a level trace rising through three bars beside the name.
const QImage& CSplRenderer::Logo() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Drawing text needs Qt's fonts, so the first call must come after the
    // QGuiApplication has been created.
    static const QImage logo = [] {
        QImage img(400, 82, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor light(255, 255, 255), accent(255, 200, 60);
        // Three bars of a meter.
        const int bars[3] = {30, 48, 66};
        for (int i = 0; i < 3; ++i) {
            // The bars stand on y = 74 and grow upwards: heights of 30, 48 and 66 start at 44, 26
            // and 8. They are 16 wide and 22 apart, which leaves gaps of 6.
            const int h = bars[i];
            p.fillRect(QRect(8 + i * 22, 74 - h, 16, h), i == 2 ? accent : light);
        }
        // The level trace across them.
        QPainterPath trace;
        trace.moveTo(2, 60);
        trace.cubicTo(20, 20, 40, 70, 58, 36);
        trace.cubicTo(68, 16, 76, 30, 82, 8);
        p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(trace);
        QFont f(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(50);
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        p.setFont(f);
        p.setPen(light);
        p.drawText(QRect(96, 0, 300, 62), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KALVORA"));
        // The copy keeps the family, the style hint and the bold weight; only the size and the
        // letter spacing are changed.
        QFont small = f;
        small.setPixelSize(15);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        p.setFont(small);
        p.setPen(accent);
        p.drawText(QRect(98, 56, 300, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SOUND LEVEL LOGGING"));
        return img;
    }();
    return logo;
}
