#include "measure/ui/CSplRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

enum FontIndex { kLarge = 0, kHalf = 1, kThird = 2, kSixth = 3 };

QRgb ToQRgb(spl::Rgb c) { return qRgb(c.r, c.g, c.b); }

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

const SplGeometry::Text* SplGeometry::Find(const QString& text) const {
    for (const Text& t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// ---- glyphs -------------------------------------------------------------------------------

// Glyph images by font size, character and colour; drawn once, then copied.
struct CSplRenderer::Glyphs {
    struct Glyph {
        QImage image;
        int pad = 0;
    };
    struct Font {
        explicit Font(const QFont& f) : font(f), metrics(f) {}
        QFont font;
        QFontMetrics metrics;
        std::unordered_map<char16_t, int> advances;
        std::unordered_map<std::uint64_t, Glyph> glyphs;
    };

    static QFont MakeFont(int px) {
        QFont f(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(std::max(1, px));
        f.setWeight(QFont::Bold);
        f.setKerning(false);  // the values are set glyph by glyph
        return f;
    }

    Font& Get(int px) {
        auto it = fonts.find(px);
        if (it != fonts.end())
            return *it->second;
        if (fonts.size() >= 8)
            fonts.clear();  // a run of resizes: keep the sizes in use only
        return *fonts.emplace(px, std::make_unique<Font>(MakeFont(px))).first->second;
    }

    int Advance(Font& f, QChar c) {
        auto it = f.advances.find(c.unicode());
        if (it != f.advances.end())
            return it->second;
        const int a = f.metrics.horizontalAdvance(c);
        f.advances.emplace(c.unicode(), a);
        return a;
    }

    int Width(int px, const QString& text) {
        Font& f = Get(px);
        int w = 0;
        for (QChar c : text)
            w += Advance(f, c);
        return w;
    }

    const Glyph& GlyphOf(Font& f, QChar c, QRgb colour) {
        const std::uint64_t key = (std::uint64_t(colour) << 16) | c.unicode();
        auto it = f.glyphs.find(key);
        if (it != f.glyphs.end())
            return it->second;
        Glyph g;
        g.pad = f.font.pixelSize() / 4 + 2;
        const int w = Advance(f, c) + 2 * g.pad;
        g.image = QImage(std::max(1, w), std::max(1, f.metrics.height()), QImage::Format_ARGB32_Premultiplied);
        g.image.fill(Qt::transparent);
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
    struct Op {
        enum Kind : std::uint8_t { Fill, Text, Logo } kind = Fill;
        QRect rect;  // Fill: the area; Text: the text's cell
        QRgb colour = 0;
        int px = 0;
        QString text;
    };
    std::vector<Op> back, front, over;
    SplGeometry geometry;
    int px[4] = {};
    int height[4] = {};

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

void CSplRenderer::MakePlan(const QRect& area, const SplDrawState& s, Plan& plan) {
    using namespace spl;
    Glyphs& gl = *m_glyphs;
    const Scheme& sc = SchemeColours(s.scheme);
    const ItemInputs& in = s.items;
    const SplReadings& r = in.readings;
    const bool ov = r.overload;
    const bool au = std::strcmp(WeightingLetters(r.weighting), "AU") == 0;
    const Rect c{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};

    const int big = LargeFontHeight(c.Width(), au, s.dpi);
    plan.px[kLarge] = big;
    plan.px[kHalf] = std::max(1, big / 2);
    plan.px[kThird] = std::max(1, big / 3);
    plan.px[kSixth] = std::max(1, big / 6);
    for (int i = 0; i < 4; ++i)
        plan.height[i] = gl.Get(plan.px[i]).metrics.height();
    const int c1 = plan.height[kLarge], c3 = plan.height[kThird], c6 = plan.height[kSixth];
    const int w3 = gl.Advance(gl.Get(plan.px[kThird]), QChar('M'));

    SplGeometry& g = plan.geometry;
    for (int i = 0; i < 4; ++i)
        g.fontHeights[i] = plan.px[i];
    g.lineHeight = c3;

    const QRgb frame = ToQRgb(sc.k[ov ? 8 : 7]);
    const QRgb box = ToQRgb(sc.k[ov ? 6 : 5]);
    const QRgb k0 = ToQRgb(sc.k[0]), k1 = ToQRgb(sc.k[1]), k4 = ToQRgb(sc.k[4]);
    const QRgb grey = ToQRgb(kGrey);
    const QRgb white = qRgb(255, 255, 255);
    const auto ink = [&](Ink i) { return s.stale ? grey : ToQRgb(InkColour(sc, i)); };

    const auto fill = [](std::vector<Plan::Op>& ops, QRect rect, QRgb colour) {
        Plan::Op o;
        o.kind = Plan::Op::Fill;
        o.rect = rect;
        o.colour = colour;
        ops.push_back(std::move(o));
    };
    const auto fillRect = [&](std::vector<Plan::Op>& ops, const Rect& rc, QRgb colour) {
        fill(ops, QRect(rc.l, rc.t, rc.Width(), rc.Height()), colour);
    };
    const auto text = [&](std::vector<Plan::Op>& ops, int font, QRgb colour, int x, int y, const QString& t,
                          Anchor a = kTopLeft) {
        const int w = gl.Width(plan.px[font], t);
        const int h = plan.height[font];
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
        o.px = plan.px[font];
        o.text = t;
        ops.push_back(o);
        g.texts.push_back({t, o.rect, QColor::fromRgb(colour), font});
        return o.rect;
    };
    auto& back = plan.back;
    auto& front = plan.front;

    // 2. Frame and boxes.
    const Boxes b = ComputeBoxes(c, c1, c3);
    g.boxes = b;
    fillRect(back, c, frame);
    fillRect(back, b.upperLeft, box);
    fillRect(back, b.upperRight, box);
    fillRect(back, b.lower, box);
    if (s.showRemaining)
        fillRect(back, Rect{b.m - 2, c.t, b.m + 2, c.b}, frame);

    // 3. Upper readouts.
    ItemText it;
    for (const Rect* bx : {&b.upperLeft, &b.upperRight}) {
        const int code = bx == &b.upperLeft ? s.layout.UpperLeft() : s.layout.UpperRight();
        if (!FormatItem(true, code, in, it))
            continue;
        text(back, kThird, k0, bx->l + w3 / 3, bx->t + 2, Text(it.label));
        text(front, kLarge, ink(it.ink), (bx->l + bx->r) / 2, bx->t + c3, Text(it.value), kTopCentre);
        if (s.stale) {
            const int mid = bx->t + c3 + c1 / 2;
            Plan::Op o;
            const QString noData = QStringLiteral("NO DATA");
            const int w = gl.Width(plan.px[kHalf], noData) + w3;
            fill(plan.over, QRect((bx->l + bx->r) / 2 - w / 2, mid - plan.height[kHalf] / 2 - 2, w, plan.height[kHalf] + 4),
                 box);
            text(plan.over, kHalf, k1, (bx->l + bx->r) / 2, mid, noData, kMiddleCentre);
        }
    }

    // 4. Information lines.
    const int x0 = c.l + 4 + w3 / 3;
    const int top = b.yh + 4;
    text(back, kThird, k0, x0, top, QStringLiteral("Information:"));
    {
        const QString label = QStringLiteral(" Reset Peaks ");
        const int tw = gl.Width(plan.px[kThird], label);
        const int right = (b.lower.l + b.lower.r) / 2 - 7;
        const QRect button(right - (tw + 6), b.lower.t + 3, tw + 6, c3);
        const QRgb border = ToQRgb(s.resetHover ? sc.buttonTextHover : sc.buttonText);
        fill(back, button, border);
        fill(back, button.adjusted(2, 2, -2, -2), ToQRgb(s.resetHover ? sc.buttonFillHover : sc.buttonFill));
        text(back, kThird, border, button.center().x() + 1, button.top() + button.height() / 2, label, kMiddleCentre);
        g.resetButton = button;
    }
    struct Line {
        QString label, value;
        QRgb colour;
    };
    std::vector<Line> lines;
    for (int i = 0; i < 7; ++i)
        if (FormatItem(false, s.layout.Line(i), in, it))
            lines.push_back({Text(it.label), Text(it.value), ink(it.ink)});
    std::vector<Line> extra;
    if (s.layout.showLeqInterval) {
        char v[48];
        std::snprintf(v, sizeof v, ": %.0lfs", r.logInterval);
        extra.push_back({QStringLiteral("LEQ Int. (t)"), QString::fromLatin1(v), s.stale ? grey : k0});
    }
    if (s.layout.showElapsed)
        extra.push_back({QStringLiteral("Elapsed (t)"), ": " + Text(r.elapsedText), s.stale ? grey : k0});
    int widest = 0;
    for (const auto* list : {&lines, &extra})
        for (const Line& l : *list)
            widest = std::max(widest, gl.Width(plan.px[kThird], l.label));
    const int vx = x0 + widest + w3;
    int y = top + (3 * c3) / 2;
    for (const Line& l : lines) {
        // A line is written in its item's colour, label and value alike.
        text(front, kThird, l.colour, x0, y, l.label);
        text(front, kThird, l.colour, vx, y, l.value);
        y += c3;
    }
    if (!extra.empty()) {
        y += c3 / 2;
        for (const Line& l : extra) {
            text(back, kThird, k0, x0, y, l.label);
            text(front, kThird, l.colour, vx, y, l.value);
            y += c3;
        }
    }
    int last = y;

    // 5. Remaining-Leq block.
    if (s.showRemaining) {
        const int xr = b.upperRight.l + w3 / 3;
        text(back, kThird, in.remaining.running ? k0 : grey, xr, top, QStringLiteral("Remaining Leq:"));
        int yr = top + (3 * c3) / 2;
        for (int code : {kWhatsLeft, kUserPeriodLeq, kCurrentLeq, kTargetLeq, kElapsedTime, kRemainingTime,
                         kPerformanceTime}) {
            FormatItem(false, code, in, it);
            if (code == kPerformanceTime && s.showControls) {
                const QRect lr = text(back, kThird, ink(it.ink), xr, yr, Text(it.label) + ':');
                g.panel = QRect(lr.right() + 1 + w3 / 3, yr, std::max(0, c.r - 8 - (lr.right() + 1 + w3 / 3)), c3);
            } else {
                text(front, kThird, ink(it.ink), xr, yr, Text(it.label));
                text(front, kThird, ink(it.ink), xr + 11 * w3, yr, Text(it.value));
            }
            yr += c3;
        }
        last = std::max(last, yr);
    }
    g.lastLineBottom = last;

    // 6. Bottom ruler.
    const Ruler ru = ComputeRuler(c, c3, c6);
    const bool remainingRuler = s.showRemaining && s.layout.remainingRuler;
    const bool meter = !remainingRuler && s.layout.ruler != kNone && IsRulerItem(s.layout.ruler);
    if ((remainingRuler || meter) && ru.band.t >= last && ru.scaleRight > ru.scaleLeft) {
        g.rulerDrawn = true;
        fillRect(back, ru.band, frame);
        fillRect(back, Rect{ru.scaleLeft, ru.barTop, ru.scaleRight, ru.barBottom}, box);
        double low, span, value, warning = 0;
        int step;
        QString caption;
        const char* letters = WeightingLetters(r.weighting);
        if (remainingRuler) {
            low = in.remaining.targetLeq - 20.0;
            span = 40.0;
            step = 10;
            value = in.remaining.leqSoFar;
            caption = QStringLiteral("Remaining L%1eq").arg(QString::fromLatin1(letters));
        } else {
            const bool peak = s.layout.ruler == kLcPeak;
            const double hold = peak ? r.lcPeakHold : r.maxHold;
            const double topDb = RulerMeterTop(hold);
            low = topDb - 100.0;
            span = 100.0;
            step = 10;
            value = s.layout.ruler == kLmax ? r.lmax : s.layout.ruler == kLmin ? r.lmin : peak ? r.lcPeak : r.level;
            warning = peak ? in.lcPeakWarning : in.maxWarning;
            caption = QStringLiteral("dB%1").arg(QString::fromLatin1(peak ? WeightingLetters(r.peakWeighting) : letters));
        }
        const int ticks = static_cast<int>(span) / step;
        for (int i = 0; i <= ticks; ++i) {
            const double level = low + i * step;
            const int x = ScaleX(level, low, span, ru.scaleLeft, ru.scaleRight);
            fill(back, QRect(x, ru.tickTop, 1, ru.barTop - ru.tickTop), white);
            char label[32];
            if (remainingRuler && i * step == 20)
                std::snprintf(label, sizeof label, "> %.0lf <", level);
            else
                std::snprintf(label, sizeof label, "%.0lf", level);
            const Anchor a = i == 0 ? kBottomLeft : i == ticks ? kBottomRight : kBottomCentre;
            text(back, kSixth, white, x, ru.tickTop, QString::fromLatin1(label), a);
        }
        {
            const int xa = ScaleX(low + (ticks - 1) * step, low, span, ru.scaleLeft, ru.scaleRight);
            const int xb = ru.scaleRight;
            text(back, kSixth, white, (xa + xb) / 2, ru.tickTop, caption, kBottomCentre);
        }
        const int xv = ScaleX(value, low, span, ru.scaleLeft, ru.scaleRight);
        const int barH = ru.barBottom - ru.barTop;
        if (remainingRuler) {
            const bool running = in.remaining.running && !s.stale;
            const int xt = ScaleX(in.remaining.targetLeq, low, span, ru.scaleLeft, ru.scaleRight);
            const QRgb green = running ? qRgb(0, 220, 0) : grey, red = running ? qRgb(255, 0, 0) : grey;
            fill(front, QRect(ru.scaleLeft, ru.barTop, std::min(xv, xt) - ru.scaleLeft, barH), green);
            if (xv > xt)
                fill(front, QRect(xt, ru.barTop, xv - xt, barH), red);
        } else {
            const QRgb bar = s.stale ? grey : (value >= warning || ov) ? k1 : k0;
            fill(front, QRect(ru.scaleLeft, ru.barTop, xv - ru.scaleLeft, barH), bar);
            if (warning < low + span) {
                const int xw = ScaleX(warning, low, span, ru.scaleLeft, ru.scaleRight);
                fill(front, QRect(xw - 1, ru.barTop, 2, barH), k1);
            }
        }
        char v[32];
        std::snprintf(v, sizeof v, "%.1lf", value);
        const QString vt = QString::fromLatin1(v);
        const int vw = gl.Width(plan.px[kSixth], vt);
        const int cx = std::clamp((ru.scaleLeft + xv) / 2, ru.scaleLeft + vw / 2 + 2, ru.scaleRight - vw / 2 - 2);
        text(front, kSixth, remainingRuler ? white : frame, cx, (ru.barTop + ru.barBottom) / 2, vt, kMiddleCentre);
    }

    // 7. Overload, over the lines.
    if (ov)
        text(plan.over, kLarge, k1, (b.lower.l + b.lower.r) / 2, (b.lower.t + b.lower.b) / 2 - c1,
             QStringLiteral("O V E R L O A D"), kTopCentre);

    // 8. Logo band.
    if (!Logo().isNull() && last < c.b - 86) {
        g.logoDrawn = true;
        fillRect(back, Rect{c.l, c.b - 90, c.r, c.b}, frame);
        Plan::Op o;
        o.kind = Plan::Op::Logo;
        o.rect = QRect(c.l + 4, c.b - 86, 400, 82);
        back.push_back(o);
        text(back, kHalf, k4, c.r - 8, c.b - 8, AddressLine(), kBottomRight);
    }
}

// ---- drawing ------------------------------------------------------------------------------

CSplRenderer::CSplRenderer() : m_glyphs(std::make_unique<Glyphs>()) {}
CSplRenderer::~CSplRenderer() = default;

void CSplRenderer::Draw(QPainter& p, const QRect& rect, const SplDrawState& state) {
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    Plan plan;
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
    if (key != m_backgroundKey || m_background.size() != rect.size()) {
        m_background = QImage(rect.size(), QImage::Format_RGB32);
        QPainter bp(&m_background);
        paint(bp, plan.back);
        m_backgroundKey = std::move(key);
        ++m_backgroundBuilds;
    }
    p.drawImage(rect.topLeft(), m_background);
    p.save();
    p.translate(rect.topLeft());
    paint(p, plan.front);
    paint(p, plan.over);
    p.restore();

    m_geometry = std::move(plan.geometry);
    const QPoint o = rect.topLeft();
    for (SplGeometry::Text& t : m_geometry.texts)
        t.rect.translate(o);
    m_geometry.resetButton.translate(o);
    if (!m_geometry.panel.isNull())
        m_geometry.panel.translate(o);
}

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
    static const QImage logo = [] {
        QImage img(400, 82, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor light(255, 255, 255), accent(255, 200, 60);
        // Three bars of a meter.
        const int bars[3] = {30, 48, 66};
        for (int i = 0; i < 3; ++i) {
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
