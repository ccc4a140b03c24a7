/*
 * Lays out a compliance result as stacked panels and paints them. CompliancePanels keeps the
 * metrics that have a series, gives each an equal slice of the rectangle, a common time axis and a
 * level span of its own. DrawCompliancePlot takes that layout and places grid, limit and values
 * through each panel's scale, then returns the same panels, so a caller can map positions exactly
 * as drawn. A panel holds only the index of its metric, so it is meaningful only together with the
 * result it was made from.
 */
#include "viewer/ui/CCompliancePlot.h"

#include "viewer/ui/CLogGraphRenderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace viewer {
namespace {

using compliance::ComplianceResult;
using compliance::MetricResult;

// A metric with partial windows only ("too little data") still draws their values.
bool HasSeries(const MetricResult& m) { return (m.measurable() || m.partial) && !m.series.empty(); }

// Window ends as elapsed seconds of the log.
double Elapsed(const CLeqData& log, std::int64_t t) { return double(t - std::int64_t(log.header.startTime)); }

// Both extremes start at the limit, so the limit line lies within the span even when all values
// are on one side of it: limit 100 with values from 80 to 92 gives 80 to 100. Values that are not
// finite are skipped, as one of them would make the span endless.
LevelSpan PanelLevels(const MetricResult& m) {
    double hi = m.limit, lo = m.limit;
    for (const auto& w : m.series) {
        if (!std::isfinite(w.value))
            continue;
        hi = std::max(hi, w.value);
        lo = std::min(lo, w.value);
    }
    return ComputeLevelSpan(hi, lo, 0, false);
}

}  // namespace

// The painter is only asked for its font and device, so that the margins follow the text size;
// nothing is painted here.
std::vector<CompliancePanel> CompliancePanels(const QRect& rect, QPainter& p, const CLeqData& log,
                                              const ComplianceResult& result) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < result.metrics.size(); ++i)
        if (HasSeries(result.metrics[i]))
            shown.push_back(i);
    std::vector<CompliancePanel> panels;
    // Returning here also protects the division by shown.size() and the call to records.back()
    // below.
    if (shown.empty() || log.records.empty())
        return panels;
    const QFontMetrics fm(p.font(), p.device());
    const int h = fm.height();
    const int left = rect.left() + fm.horizontalAdvance(QStringLiteral("000 dB")) + h;
    // QRect::right() is the last pixel inside, so the 1 makes this edge exclusive; the drawing
    // therefore ends its lines at pr.right - 1.
    const int right = rect.right() + 1 - h;
    // Whole pixels only: a height of 500 for 3 panels gives slots of 166, and the last 2 pixels
    // stay unused.
    const int slot = rect.height() / int(shown.size());
    // All panels share this axis, so the same x is the same time in each. The minimum of 10 s
    // keeps its length above zero for a very short log.
    const TimeSpan time{0, std::max(10.0, double(log.records.back().elapsed))};
    for (std::size_t k = 0; k < shown.size(); ++k) {
        CompliancePanel panel;
        panel.metric = shown[k];
        // With a slot of 200 and a text height of 16 the plot runs from top + 24 to top + 168. A
        // slot of three and a half text heights or less leaves the plot no height.
        const int top = rect.top() + int(k) * slot;
        // The title above, the time labels below.
        panel.plot = PlotRect{left, top + h + h / 2, right, top + slot - 2 * h};
        panel.time = time;
        panel.level = PanelLevels(result.metrics[shown[k]]);
        panels.push_back(panel);
    }
    return panels;
}

std::vector<CompliancePanel> DrawCompliancePlot(QPainter& p, const QRect& rect, const CLeqData& log,
                                                const ComplianceResult& result) {
    p.save();
    p.fillRect(rect, colors::kScreenBackground);
    const std::vector<CompliancePanel> panels = CompliancePanels(rect, p, log, result);
    const QFontMetrics fm(p.font(), p.device());
    const int h = fm.height();
    for (const CompliancePanel& panel : panels) {
        const MetricResult& m = result.metrics[panel.metric];
        const GraphScale scale = panel.Scale();
        const PlotRect& pr = panel.plot;
        // A panel without room is not drawn but stays in the returned vector.
        if (pr.empty())
            continue;
        const QRect box(pr.left, pr.top, pr.width(), pr.height());
        p.fillRect(box, Qt::white);

        // Level grid every 2 dB, labelled every 10 dB.
        for (double v : GridLevels(panel.level, 2)) {
            const int y = scale.Y(v);
            // The fabs matters below zero: fmod(-12, 10) is -2, which would pass the test and
            // label a line that is no multiple of 10.
            const bool labelled = std::fmod(std::fabs(v), 10.0) < 1e-9;
            p.setPen(QPen(labelled ? colors::kGrey : colors::kLightGrey, 0));
            p.drawLine(pr.left, y, pr.right - 1, y);
            if (labelled) {
                p.setPen(Qt::black);
                p.drawText(QRect(rect.left(), y - h / 2, pr.left - rect.left() - h / 3, h),
                           Qt::AlignRight | Qt::AlignVCenter, QString::number(int(v)) + QStringLiteral(" dB"));
            }
        }
        // Time ticks as the log graph chooses them.
        // The labels stand upright here, so their width sets the spacing.
        const int labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00")) + h;
        const TickPlan plan = ChooseTickStep(scale.PixelsPerSecond(), std::max(h, labelWidth / 3 + 1));
        // Both ends get a tick: 3600 s at a step of 600 gives count 6 and seven ticks. The cap is
        // applied before the cast, so the loop stays bounded and the number fits an int however
        // small the step is.
        const int count = static_cast<int>(std::min(panel.time.length() / plan.step, 10000.0));
        for (int k = 0; k <= count; ++k) {
            const double t = panel.time.start + k * plan.step;
            const int x = scale.X(t);
            p.setPen(QPen(colors::kLightGrey, 0));
            p.drawLine(x, pr.top, x, pr.bottom - 1);
            p.setPen(Qt::black);
            p.drawLine(x, pr.bottom, x, pr.bottom + h / 3);
            // Only the label is left out at odd ticks; their lines are already drawn.
            if (plan.labelEveryOther && k % 2 != 0)
                continue;
            const QString text = QString::fromStdString(TickLabel(log, t, plan));
            // std::clamp requires a lower bound that is not above the upper one, so the upper one
            // is raised to rect.left() for a label wider than the picture.
            const int w = fm.horizontalAdvance(text);
            // Kept inside the picture at both ends.
            const int lx = std::clamp(x - w / 2, rect.left(), std::max(rect.left(), rect.right() + 1 - w));
            p.drawText(QRect(lx, pr.bottom + h / 3, w, h), Qt::AlignCenter, text);
        }
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        // A thin outline covers one pixel more than the rectangle's width and height, so it is
        // shrunk by one to stay inside the box.
        p.drawRect(box.adjusted(0, 0, -1, -1));

        // The limit, then the windows' values over it.
        const int yLimit = scale.Y(m.limit);
        p.setPen(QPen(colors::kMax, 1, Qt::DashLine));
        p.drawLine(pr.left, yLimit, pr.right - 1, yLimit);
        QPolygon line;
        std::vector<QPoint> partial;
        line.reserve(int(m.series.size()));
        for (const auto& w : m.series) {
            // A skipped value leaves no break: the line joins its neighbours directly.
            if (!std::isfinite(w.value))
                continue;
            // A block the log ends in is drawn where the log ends.
            const QPoint at(scale.X(Elapsed(log, std::min(w.end, result.coverage.end))), scale.Y(w.value));
            line << at;
            if (w.partial)
                partial.push_back(at);
        }
        // Keeps the line and the rings, which reach 3 pixels around their point, off the labels.
        // It has to end before the title, which stands above the box.
        p.setClipRect(box);
        p.setPen(QPen(colors::kSession, 1));
        if (line.size() > 1)
            p.drawPolyline(line);
        // Partial windows (their unmeasured part taken as silent) as rings.
        for (const QPoint& at : partial)
            p.drawEllipse(at, 3, 3);
        // One point makes no line, so a lone full window would be invisible without this; a lone
        // partial one already has its ring.
        if (line.size() == 1 && partial.empty())
            p.drawEllipse(line.front(), 2, 2);
        p.setClipping(false);

        p.setPen(Qt::black);
        const QString title = QString::fromStdString(m.metric + "  " + m.window) +
                              QStringLiteral("   limit %1 dB").arg(m.limit, 0, 'f', 1);
        p.drawText(QRect(pr.left, pr.top - h - h / 4, pr.width(), h), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    if (panels.empty()) {
        p.setPen(Qt::black);
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("No window values to plot"));
    }
    p.restore();
    return panels;
}

}  // namespace viewer
