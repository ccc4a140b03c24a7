#pragma once
// The compliance plot: one panel per metric with window values, each window's
// value against the metric's limit over the log's time, with the log graph's
// axes and colours. Qt Gui only, like the log graph's renderer.

#include "log/CLeqData.h"
#include "profiles/Compliance.h"
#include "viewer/LogGraphMath.h"

#include <QRect>

#include <vector>

class QPainter;

namespace viewer {

struct CompliancePanel {
    std::size_t metric = 0;  // index into the result's metrics
    PlotRect plot;
    TimeSpan time;    // elapsed seconds of the log
    LevelSpan level;  // dB
    GraphScale Scale() const { return GraphScale(plot, time, level); }
};

// Panels for the metrics that have a series, stacked top to bottom in `rect`.
std::vector<CompliancePanel> CompliancePanels(const QRect& rect, QPainter& p, const CLeqData& log,
                                              const compliance::ComplianceResult& result);

// Draws every panel: grid, axes, the limit line and the series (a point at
// each window's end, elapsed from the log's start). Returns the panels drawn.
std::vector<CompliancePanel> DrawCompliancePlot(QPainter& p, const QRect& rect, const CLeqData& log,
                                                const compliance::ComplianceResult& result);

}  // namespace viewer
