#include "report/ui/PrintBlockRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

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
        m_p.drawRect(box.adjusted(-2, -2, 1, 1));
        m_p.setPen(Qt::black);
    }
    int TableRows(int x, int y, const std::vector<PrintTable>& tables);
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

    QRect plot(QPoint(graph.left() + w + wm + 10, graph.top() + h / 2),
               QPoint(graph.right() - 6 - h / 4, graph.bottom() - 8 - wt - h));
    QRect strip;
    if (!printing) {
        strip = QRect(plot.left(), plot.top(), plot.width(), 2 * h);
        plot.setTop(strip.bottom() + 1 + h / 2);
    } else {
        strip = QRect(QPoint(graph.left(), graph.bottom() - h / 2 - 3 * h / 2), QPoint(plot.right(), graph.bottom() - h / 2));
        plot.setBottom(strip.top() - wt - h);
    }
    if (stripOut)
        *stripOut = strip;
    return plot;
}

QRect DrawGraphLegend(QPainter& p, const QRect& graph, bool printing, const GraphLegend& legend,
                      const PrintScale& scale) {
    const QFont f9b = ReportFont(9, true, scale);
    const QFont f8b = ReportFont(8, true, scale);
    const QFont f20b = ReportFont(20, true, scale);
    const QFontMetrics m9(f9b);
    const int h = m9.height();
    const int wm = m9.horizontalAdvance(QLatin1Char('M'));
    QRect strip;
    const QRect plot = GraphLegendLayout(graph, printing, scale, &strip);

    p.save();
    const int border = printing ? 4 : 2;
    p.fillRect(strip, Qt::white);
    QPen pen(Qt::black, border);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(strip.adjusted(border / 2, border / 2, -(border + 1) / 2, -(border + 1) / 2));
    const QRect inside = strip.adjusted(border, border, -border, -border);
    p.setClipRect(inside);

    const QFontMetrics m8(f8b);
    const int mid = inside.center().y();
    const int sample = 3 * wm;
    int x = inside.left() + wm / 2;
    p.setFont(f8b);
    for (const LegendEntry& e : legend.entries) {
        const QString label = Utf8Text(e.label);
        p.setPen(Qt::black);
        p.drawText(QRect(x, inside.top(), inside.right() - x, inside.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += m8.horizontalAdvance(label) + wm / 3;
        if (e.red >= 0) {
            p.setPen(QPen(QColor(e.red, e.green, e.blue), std::max(2, h / 8)));
            p.drawLine(x, mid, x + sample, mid);
            x += sample;
        }
        x += wm;
    }
    p.setPen(Qt::black);
    const QString over = Utf8Text(legend.overloadLabel);
    p.drawText(QRect(x, inside.top(), inside.right() - x, inside.height()), Qt::AlignLeft | Qt::AlignVCenter, over);
    x += m8.horizontalAdvance(over) + wm / 4;
    p.setFont(f20b);
    p.setPen(Qt::red);
    {
        // The star's own outline is centred, raised by a fifth of the text height.
        const QFontMetrics m20(f20b);
        const QRect star = m20.tightBoundingRect(QStringLiteral("*"));
        p.drawText(QPoint(x - star.left(), mid - star.center().y() - h / 5), QStringLiteral("*"));
        x += m20.horizontalAdvance(QLatin1Char('*')) + wm;
    }

    // Screen only: the values at the right end, laid out from the right.
    p.setFont(f8b);
    p.setPen(Qt::black);
    int rx = inside.right() - wm / 2;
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
