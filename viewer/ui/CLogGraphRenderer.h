#pragma once
// The one drawing of the log graph: background, the legend strip, the
// plot with its axes, grid, gap bands, warning lines, curves, summary box and
// overload marks. The page paints through it into an off-screen image; the
// command-line plot, the tests and printing call it with their own device.
// It opens no window (Qt Gui only).

#include "base/CThread.h"
#include "log/CLeqData.h"
#include "report/ReportViewState.h"
#include "viewer/LogGraphMath.h"
#include "viewer/LogGraphOptions.h"

#include <QColor>
#include <QRect>

#include <cstdint>

class QPainter;

namespace viewer {

enum DrawFlag : unsigned {
    kDrawPrinting = 1,  // printed colours and widths, white background
    kDrawPreview = 2,   // a print preview (kept for the printed page)
    kDrawNaive = 4,     // every record as its own polyline point, each offset drawn (the reference picture)
};

// What the page knows besides the log.
struct LogGraphState {
    LogGraphOptions options;
    Selection selection;
    WarningLevels pageWarnings;  // while no stored log is shown
    bool recording = false;
};

// What a drawing found out, for the mouse, the readout and the tests.
struct LogGraphFrame {
    bool drawn = false;  // false when the log's lock was busy
    PlotRect plot;
    PlotRect legendBand;
    TimeSpan time;
    LevelSpan level;
    bool hasVisible = false;
    std::uint32_t visibleFirst = 0, visibleLast = 0;
    bool leftArrow = false;
    QRect summaryBox;  // empty without a box
    std::string summaryText;
    GraphScale Scale() const { return GraphScale(plot, time, level); }
};

namespace colors {
inline const QColor kScreenBackground{220, 230, 255};
inline const QColor kMin{0, 160, 160};
inline const QColor kMax{220, 0, 0};
inline const QColor kMean{255, 0, 255};
inline const QColor kLcPeak{128, 64, 0};
inline const QColor kRolling{0, 160, 0};
inline const QColor kPeriod{96, 96, 255};
inline const QColor kSession{0, 0, 192};
inline const QColor kZoomed{0, 128, 192};
inline const QColor kLightGrey{192, 192, 192};
inline const QColor kGrey{128, 128, 128};
inline const QColor kDarkGrey{64, 64, 64};
inline const QColor kSummary{255, 255, 128};
inline const QColor kGapHatch{170, 170, 170};
}  // namespace colors

// The report writers' view of the page: zoom and curve choices.
ReportViewState ReportViewOf(const LogGraphState& state);

// The plot rectangle for a drawing rectangle, with the legend strip's band
// above it on screen or below it when printing (the strip's layout).
PlotRect PlotLayout(const QRect& rect, QPainter& p, bool printing, PlotRect* band = nullptr);

// Draws the whole picture into `rect`. `lock`, when given, is tried without
// waiting; a busy lock leaves only the background. The log is only read: a
// British log's period and rolling Leq are worked out before (opening a log
// for viewing, or recording it), the selection is told the log by
// ApplySelection.
LogGraphFrame DrawLogGraph(QPainter& p, const QRect& rect, const CLeqData& log, CMutex* lock,
                           const LogGraphState& state, unsigned flags = 0);

}  // namespace viewer
