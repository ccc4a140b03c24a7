#pragma once
// Draws the printed information block of a report page and the fonts the
// printed page uses. Paints with QPainter only, so the command-line tool can
// render a page without widgets.

#include "report/PrintBlock.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <string>

class QPainter;

// UTF-8 text of the report model for drawing.
inline QString Utf8Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sizes of the printed fonts on one device: points × dpi / 72; on screen two points more.
struct PrintScale {
    double dpiY = 96.0;
    bool screen = false;
    int Pixels(double points) const;
};

// "Arial" (a metric-compatible face where Arial is missing) at `points`.
QFont ReportFont(double points, bool bold, const PrintScale& scale);

// Draws `block` into `area`; returns the y where the block ends.
int DrawPrintBlock(QPainter& painter, const QRect& area, const PrintBlock& block, const PrintScale& scale);

// Where the legend strip (`strip`, when given) and the plot go in `graph`.
QRect GraphLegendLayout(const QRect& graph, bool printing, const PrintScale& scale, QRect* strip = nullptr);

// The legend strip over the log graph in `graph`; returns the plot rectangle
// left for the curves (the strip above it on screen, below it on paper).
QRect DrawGraphLegend(QPainter& painter, const QRect& graph, bool printing, const GraphLegend& legend,
                      const PrintScale& scale);
