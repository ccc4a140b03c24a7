/*
 * Lays out and paints a report page's information block and the legend strip of its log graph,
 * measuring everything from the scaled fonts. DrawPrintBlock uses a BlockPainter for one call; its
 * Draw keeps a running y for the left and right halves and passes the y each helper returns to the
 * next step. GraphLegendLayout only computes rectangles, and DrawGraphLegend takes its plot from
 * there, so both report the same plot for the same arguments. The painting code saves the
 * painter's state and restores it at the end.
 */
#include "report/ui/PrintBlockRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

// The floor of one pixel matters because Qt rejects a font pixel size of zero. At 96 dpi, 8 points
// give 8 × 96 / 72 = 10.67, so 11 pixels on paper; on screen they count as 10 points, 13 pixels.
int PrintScale::Pixels(double points) const {
    const double p = points + (screen ? 2.0 : 0.0);
    return std::max(1, static_cast<int>(std::lround(p * dpiY / 72.0)));
}

QFont ReportFont(double points, bool bold, const PrintScale& scale) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(scale.Pixels(points));
    f.setBold(bold);
    return f;
}

namespace {

struct Fonts {
    QFont f10b, f10, f8b, f8;
    int h10, h8, w8;
    explicit Fonts(const PrintScale& s)
        : f10b(ReportFont(10, true, s)), f10(ReportFont(10, false, s)), f8b(ReportFont(8, true, s)),
          f8(ReportFont(8, false, s)) {
        h10 = QFontMetrics(f10b).height();
        h8 = QFontMetrics(f8b).height();
        w8 = QFontMetrics(f8b).horizontalAdvance(QLatin1Char('M'));
    }
};

class BlockPainter {
public:
    BlockPainter(QPainter& p, const QRect& area, const PrintBlock& b, const PrintScale& s)
        : m_p(p), m_area(area), m_b(b), m_f(s) {
        // Values start this far right of their row's x, in large rows as well, so they line up
        // whatever their labels' widths.
        m_offset = QFontMetrics(m_f.f8b).horizontalAdvance(Utf8Text(b.valueOffsetLabel));
    }

    int Draw();

private:
    void Heading(int x, int y, const std::string& text) {
        m_p.setFont(m_f.f10b);
        m_p.drawText(QRect(x, y, m_area.width(), m_f.h10), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Utf8Text(text));
    }
    // One row; returns the y below it.
    int Row(int x, int y, const PrintRow& row, bool large, int valueRight = 0) {
        const int h = large ? m_f.h10 : m_f.h8;
        m_p.setFont(large ? m_f.f10b : m_f.f8b);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        if (!row.label.empty())
            m_p.drawText(QRect(x, y, m_area.right() - x, h), flags, Utf8Text(row.label));
        m_p.setFont(large ? m_f.f10 : m_f.f8);
        QString value = Utf8Text(row.value);
        const int vx = x + m_offset;
        if (valueRight > 0) {
            // Dotted values lose leading characters until they end before the edge.
            const QFontMetrics fm(m_p.font());
            // With vx 100, an edge of 160 and 10 pixels a character, seven dots would end at 170;
            // five are left, because ending exactly on the edge still counts as too long.
            while (!value.isEmpty() && vx + fm.horizontalAdvance(value) >= valueRight)
                value.remove(0, 1);
        }
        m_p.drawText(QRect(vx, y, std::max(0, m_area.right() - vx), h), flags, value);
        return y + h;
    }
    int Rows(int x, int y, const std::vector<PrintRow>& rows, bool large) {
        for (const PrintRow& r : rows)
            y = Row(x, y, r, large);
        return y;
    }
    // A white box with a 3-unit black border drawn outside it.
    void Box(int x, int top, int right, int bottom) {
        const QRect box(x, top, right - x, bottom - top);
        m_p.fillRect(box, Qt::white);
        QPen pen(Qt::black, 3);
        pen.setJoinStyle(Qt::MiterJoin);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
        // With x 10 and a width of 100 the fill covers pixels 10 to 109. The widened outline
        // centres the pen on 8 and 111, so its three pixels cover 7 to 9 and 110 to 112 and leave
        // the inside free.
        m_p.drawRect(box.adjusted(-2, -2, 1, 1));
        m_p.setPen(Qt::black);
    }
    int TableRows(int x, int y, const std::vector<PrintTable>& tables);
    // Tables stand side by side, so the longest sets the height. The two extra rows are the blank
    // line Draw leaves above them and the header: three rows take 5 × h8.
    int TableHeight(const std::vector<PrintTable>& tables) const {
        std::size_t rows = 0;
        for (const PrintTable& t : tables)
            rows = std::max(rows, t.rows.size());
        return tables.empty() ? 0 : static_cast<int>(rows + 2) * m_f.h8;
    }

    QPainter& m_p;
    const QRect m_area;
    const PrintBlock& m_b;
    Fonts m_f;
    int m_offset = 0;
};

// Measures each table's columns over header and cells before drawing it, then starts the next
// table to its right. Rows may be shorter than the header; cells beyond the header's columns are
// not drawn.
int BlockPainter::TableRows(int x, int y, const std::vector<PrintTable>& tables) {
    m_p.setFont(m_f.f8);
    const QFontMetrics fm(m_f.f8);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const int gap = fm.horizontalAdvance(QStringLiteral("   "));
    int gx = x;
    for (const PrintTable& t : tables) {
        // Columns follow the header texts' widths, with a gap between them.
        std::vector<int> cols;
        int cx = gx;
        for (std::size_t c = 0; c < t.header.size(); ++c) {
            int w = fm.horizontalAdvance(Utf8Text(t.header[c]));
            for (const auto& row : t.rows)
                if (c < row.size())
                    w = std::max(w, fm.horizontalAdvance(Utf8Text(row[c])));
            cols.push_back(cx);
            cx += w + (c == 0 ? fm.horizontalAdvance(QStringLiteral("  ")) : gap);
        }
        int ty = y;
        for (std::size_t c = 0; c < t.header.size(); ++c)
            m_p.drawText(QRect(cols[c], ty, m_area.right() - cols[c], m_f.h8), flags, Utf8Text(t.header[c]));
        ty += m_f.h8;
        for (const auto& row : t.rows) {
            for (std::size_t c = 0; c < row.size() && c < cols.size(); ++c)
                m_p.drawText(QRect(cols[c], ty, m_area.right() - cols[c], m_f.h8), flags, Utf8Text(row[c]));
            ty += m_f.h8;
        }
        gx = cx + gap;
    }
    return y + TableHeight(tables);
}

int BlockPainter::Draw() {
    const int left = m_area.left();
    const int top = m_area.top();
    const int half = m_area.width() / 2;
    const int labelX = left + m_f.w8 / 3;
    const int boxRight = left + half - 2 * m_f.w8;
    m_p.save();
    m_p.setPen(Qt::black);
    m_p.setBackgroundMode(Qt::TransparentMode);

    // Left: the location box.
    Heading(left, top, m_b.locationHeading);
    int y = top + m_f.h10 + m_f.h10 / 8;
    // The bottom is worked out from the row counts before any text is drawn, because Box fills its
    // area white and would wipe rows already there. It must match what Rows advances: h10 for a
    // large row, h8 for a small one.
    const int boxBottom = y + static_cast<int>(m_b.locationSmall.size()) * m_f.h8 +
                          static_cast<int>(m_b.locationLarge.size()) * m_f.h10 + m_f.h10 / 16;
    Box(left, y - m_f.h10 / 16, boxRight, boxBottom);
    y = Rows(labelX, y, m_b.locationLarge, true);
    Rows(labelX, y, m_b.locationSmall, false);
    int leftY = boxBottom;

    // Right: the equipment.
    const int rightX = left + half;
    Heading(rightX, top, m_b.equipmentHeading);
    int rightY = Rows(rightX + m_f.w8 / 3, top + m_f.h10 + m_f.h10 / 8, m_b.equipment, false);

    if (!m_b.correctionsHeading.empty()) {
        leftY += m_f.h8;
        Heading(left, leftY, m_b.correctionsHeading);
        leftY = Rows(labelX, leftY + m_f.h10 + m_f.h10 / 8, m_b.corrections, false);
    }

    // Results: below the equipment (generic) or below the corrections (Swedish).
    const int resultsTop = (m_b.statementBelowEquipment ? leftY : std::max(leftY, rightY)) + 3 * m_f.h8 / 2;
    // When the statement starts level with this heading, both halves must be cleared; otherwise
    // only the left one counts. With leftY 200, rightY 260 and h8 12 the heading goes to 278, or
    // to 218 when the statement is below the equipment.
    Heading(left, resultsTop, m_b.resultsHeading);
    y = resultsTop + m_f.h10 + m_f.h10 / 8;
    const int resultsBoxBottom = y + static_cast<int>(m_b.resultsBoxed.size()) * m_f.h10 +
                                 TableHeight(m_b.resultTables) + m_f.h10 / 16;
    Box(left, y - m_f.h10 / 16, boxRight, resultsBoxBottom);
    y = Rows(labelX, y, m_b.resultsBoxed, true);
    if (!m_b.resultTables.empty())
        TableRows(labelX, y + m_f.h8, m_b.resultTables);
    leftY = Rows(labelX, resultsBoxBottom + m_f.h8 / 2, m_b.resultsAfter, false);
    if (m_b.resultsAfter.empty())
        leftY = resultsBoxBottom - (m_b.resultTables.empty() ? 0 : m_f.h8);

    // Statement: at the results heading (generic) or below the equipment (Swedish).
    const int statementTop = m_b.statementBelowEquipment ? rightY + 3 * m_f.h8 / 2 : resultsTop;
    Heading(rightX, statementTop, m_b.statementHeading);
    const int sx = rightX + m_f.w8 / 3;
    y = Rows(sx, statementTop + m_f.h10 + m_f.h10 / 8, m_b.statement, false);
    y = Row(sx, y + m_f.h8, m_b.placeAndDate, false, m_area.right());
    y = Row(sx, y + 2 * m_f.h8, m_b.signature, false, m_area.right());

    m_p.restore();
    return std::max(leftY, y);
}

}  // namespace

int DrawPrintBlock(QPainter& painter, const QRect& area, const PrintBlock& block, const PrintScale& scale) {
    return BlockPainter(painter, area, block, scale).Draw();
}

QRect GraphLegendLayout(const QRect& graph, bool printing, const PrintScale& scale, QRect* stripOut) {
    const QFontMetrics m9(ReportFont(9, true, scale));
    const int h = m9.height();
    const int w = m9.horizontalAdvance(QStringLiteral("100"));
    const int wm = m9.horizontalAdvance(QLatin1Char('M'));
    const int wt = m9.horizontalAdvance(QStringLiteral("23:59:59"));

    // The time labels slant down to the left at 50 degrees from their ticks:
    // the one at the plot's left edge needs cos 50° of its width beside it.
    const int slanted = 2 * h / 3 + static_cast<int>(std::ceil(0.6428 * wt)) + 2;
    // The larger of two needs sets the left margin. With h 16, a time text of 50 pixels, "100" at
    // 22 and M at 12, slanted is 10 + 33 + 2 = 45 and just beats 22 + 12 + 10 = 44.
    QRect plot(QPoint(graph.left() + std::max(w + wm + 10, slanted), graph.top() + h / 2),
               QPoint(graph.right() - 6 - h / 4, graph.bottom() - 8 - wt - h));
    QRect strip;
    if (!printing) {
        strip = QRect(plot.left(), plot.top(), plot.width(), 2 * h);
        plot.setTop(strip.bottom() + 1 + h / 2);
    } else {
        strip = QRect(QPoint(graph.left(), graph.bottom() - h / 2 - 3 * h / 2), QPoint(plot.right(), graph.bottom() - h / 2));
        // Replaces the bottom set above, since the time labels now need their room between plot
        // and strip. With h 16 and wt 50 the strip starts 32 pixels above the graph's bottom and
        // the plot ends 98 above it.
        plot.setBottom(strip.top() - wt - h);
    }
    if (stripOut)
        *stripOut = strip;
    return plot;
}

QRect DrawGraphLegend(QPainter& p, const QRect& graph, bool printing, const GraphLegend& legend,
                      const PrintScale& scale) {
    const QFont f9b = ReportFont(9, true, scale);
    const QFontMetrics m9(f9b);
    const int h = m9.height();
    QRect strip;
    const QRect plot = GraphLegendLayout(graph, printing, scale, &strip);

    p.save();
    const int border = printing ? 4 : 2;
    p.fillRect(strip, Qt::white);
    QPen pen(Qt::black, border);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline is pulled in by half the pen so that the whole border stays within the strip.
    // The clip set below then keeps long entries off the border.
    p.drawRect(strip.adjusted(border / 2, border / 2, -(border + 1) / 2, -(border + 1) / 2));
    const QRect inside = strip.adjusted(border, border, -border, -border);
    p.setClipRect(inside);

    // The entries at 8 points (the star at 20), the spacing in M widths of 9
    // points; on a narrow strip all of it smaller until the entries fit, and
    // on two rows when one row would need too small a size.
    struct Sizes {
        QFont label, star;
        int wm, sample;
        double factor;
    };
    const auto sizesAt = [&](double factor) {
        // On screen ReportFont adds its two points after the factor, so text shrinks less than the
        // spacing: at 0.5 a label goes from 10 points to 6, while wm is halved.
        Sizes z{ReportFont(8 * factor, true, scale), ReportFont(20 * factor, true, scale), 0, 0, factor};
        z.wm = std::max(1, static_cast<int>(m9.horizontalAdvance(QLatin1Char('M')) * factor));
        z.sample = 3 * z.wm;
        return z;
    };
    // Each entry's width with the space after it; the overload label and its star last.
    const auto widths = [&](const Sizes& z) {
        const QFontMetrics m(z.label);
        std::vector<int> w;
        for (const LegendEntry& e : legend.entries)
            w.push_back(m.horizontalAdvance(Utf8Text(e.label)) + z.wm / 3 + (e.red >= 0 ? z.sample : 0) + z.wm);
        w.push_back(m.horizontalAdvance(Utf8Text(legend.overloadLabel)) + z.wm / 4 +
                    QFontMetrics(z.star).horizontalAdvance(QLatin1Char('*')) + z.wm / 2);
        return w;
    };
    // The first entry of each row when the entries are filled into `rows` rows; empty when they do not fit.
    const auto wrap = [&](const Sizes& z, int rows) {
        const std::vector<int> w = widths(z);
        std::vector<std::size_t> starts{0};
        int x = z.wm / 2;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (x + w[i] > inside.width() && i > starts.back()) {
                starts.push_back(i);
                x = z.wm / 2;
            }
            if (x + w[i] > inside.width() || int(starts.size()) > rows)
                return std::vector<std::size_t>{};
            x += w[i];
        }
        return starts;
    };
    Sizes z = sizesAt(1.0);
    std::vector<std::size_t> rowStarts = wrap(z, 1);
    // z is reassigned with each try, so the size that fits is also the one drawn with. Two rows
    // start again from 0.8 because each holds fewer entries. If nothing fits, z keeps the last and
    // smallest size.
    for (double factor = 0.95; factor >= 0.6 && rowStarts.empty(); factor -= 0.05)
        rowStarts = wrap(z = sizesAt(factor), 1);
    for (double factor = 0.8; factor >= 0.4 && rowStarts.empty(); factor -= 0.05)
        rowStarts = wrap(z = sizesAt(factor), 2);
    if (rowStarts.empty())
        rowStarts = {0};  // whatever does not fit is cut at the strip's end
    const QFontMetrics m8(z.label);
    const int wm = z.wm;
    const int rows = int(rowStarts.size());
    const int rowHeight = inside.height() / rows;
    std::size_t item = 0;
    int x = inside.left() + wm / 2, mid = inside.top() + rowHeight / 2;
    // Must run after each entry, since item is compared with the indexes in rowStarts. The
    // overload label counts as the item after the last entry and can itself begin the second row.
    const auto nextItem = [&] {
        ++item;
        for (int r = 1; r < rows; ++r)
            if (item == rowStarts[std::size_t(r)]) {
                x = inside.left() + wm / 2;
                mid = inside.top() + r * rowHeight + rowHeight / 2;
            }
    };
    const auto rowRect = [&] { return QRect(x, mid - rowHeight / 2, inside.right() - x, rowHeight); };
    p.setFont(z.label);
    for (const LegendEntry& e : legend.entries) {
        const QString label = Utf8Text(e.label);
        p.setPen(Qt::black);
        p.drawText(rowRect(), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += m8.horizontalAdvance(label) + wm / 3;
        if (e.red >= 0) {
            p.setPen(QPen(QColor(e.red, e.green, e.blue), std::max(2, h / 8)));
            p.drawLine(x, mid, x + z.sample, mid);
            x += z.sample;
        }
        x += wm;
        nextItem();
    }
    p.setPen(Qt::black);
    const QString over = Utf8Text(legend.overloadLabel);
    p.drawText(rowRect(), Qt::AlignLeft | Qt::AlignVCenter, over);
    x += m8.horizontalAdvance(over) + wm / 4;
    p.setFont(z.star);
    p.setPen(Qt::red);
    {
        // The star's own outline is centred, raised by a fifth of the text height.
        const QFontMetrics m20(z.star);
        const QRect star = m20.tightBoundingRect(QStringLiteral("*"));
        // Text is placed by its baseline, so the outline's offsets are subtracted. With mid 50, an
        // outline centre 12 above the baseline and h 16 at full size, the baseline goes to 50 + 12
        // - 3 = 59 and the star's centre to 47.
        p.drawText(QPoint(x - star.left(), mid - star.center().y() - static_cast<int>(h * z.factor) / 5), QStringLiteral("*"));
        x += m20.horizontalAdvance(QLatin1Char('*')) + wm;
    }
    if (rows > 1)
        x = inside.right();  // no room for the values beside two rows

    // Screen only: the values at the right end, laid out from the right.
    p.setFont(z.label);
    p.setPen(Qt::black);
    int rx = inside.right() - wm / 2;
    // Going backwards keeps the last values when room runs out and drops the earlier ones. With x
    // 200, rx 400, wm 12 and texts of 90 pixels, two fit, at 310 and 208; a third would start at
    // 106.
    for (auto it = legend.values.rbegin(); it != legend.values.rend(); ++it) {
        const QString text = Utf8Text(it->label) + QLatin1Char(' ') + Utf8Text(it->value);
        const int tw = m8.horizontalAdvance(text);
        if (rx - tw < x)
            break;  // no room left beside the entries
        p.drawText(QRect(rx - tw, inside.top(), tw, inside.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        rx -= tw + wm;
    }
    p.restore();
    return plot;
}
