#pragma once
// The log graph's arithmetic without a window: level and time spans, the
// mapping of records to pixels, tick steps, per-column decimation, gaps in a
// log, the mouse selection rules, the cursor readout and the summary box text.
// The renderer, the page, the command-line plot and later compliance plots
// share it.

#include "log/CLeqData.h"
#include "log/LogGaps.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace viewer {

// A rectangle as the graph's geometry uses it: right and bottom are the
// coordinates of the far edges (left + width, top + height).
struct PlotRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PlotRect&) const = default;
};

// Rounding half away from zero, as the curve geometry asks. A damaged value
// (infinite, huge, NaN) lands far outside any picture instead of overflowing:
// kFarPixel is where the geometry can still add a picture's size to it.
inline constexpr int kFarPixel = 1 << 28;
inline int RoundToInt(double v) {
    if (!(v > -kFarPixel))  // NaN too
        return -kFarPixel;
    if (v > kFarPixel)
        return kFarPixel;
    // lround without the library call.
    return v >= 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(0.5 - v);
}

struct LevelSpan {
    double top = 100, bottom = 40;
};
// Top: the smallest multiple of 10 dB at least reference + 2 (0 when that is
// not above 0), the reference being the highest maximum or, with the LCpeak
// curve on and higher, the highest peak; bottom: 10 dB steps down until it is
// at most the lowest level − 2. Levels no meter gives (infinite, NaN, beyond
// ±kLevelBound) count as that bound, so a damaged log still gets a finite span.
inline constexpr double kLevelBound = 1000.0;
LevelSpan ComputeLevelSpan(double overallMax, double overallMin, double overallPeak, bool showLcPeak);

struct TimeSpan {
    double start = 0, end = 10;
    double length() const { return end - start; }
};
struct ViewInput {
    bool selectionActive = false;
    double selectionStart = 0, selectionEnd = 0;
    std::size_t recordCount = 0;
    std::uint32_t lastElapsed = 0;
    bool recording = false;
    std::uint32_t visibleTime = 0;  // 0: the whole log
};
TimeSpan ComputeTimeSpan(const ViewInput& in);
// The left arrow: recording a partial view without a selection.
bool ShowsLeftArrow(const ViewInput& in, const TimeSpan& span);

// Time and level to pixels, and back.
class GraphScale {
public:
    GraphScale(const PlotRect& plot, const TimeSpan& time, const LevelSpan& level);
    int X(double t) const { return m_plot.left + RoundToInt((t - m_time.start) * m_xScale); }
    int Y(double v) const {
        // A damaged record (NaN, huge) lands far outside the plot instead of overflowing.
        if (!(v > -1e6))
            v = -1e6;
        else if (v > 1e6)
            v = 1e6;
        return m_plot.bottom - RoundToInt((v - m_level.bottom) * m_yScale);
    }
    double PixelsPerSecond() const { return m_xScale; }
    // Whole seconds at column x, x clamped to the plot.
    std::int64_t TimeAt(int x) const;
    double TimeAtExact(int x) const;
    const PlotRect& Plot() const { return m_plot; }
    const TimeSpan& Time() const { return m_time; }
    const LevelSpan& Level() const { return m_level; }

private:
    PlotRect m_plot;
    TimeSpan m_time;
    LevelSpan m_level;
    double m_xScale = 0, m_yScale = 0;
};

// The time axis: the first step whose length in pixels exceeds three times
// the text height (3600 s when none does), halved with every other tick
// labelled while half a step is still longer than twice the text height.
// Views of many hours go on with longer steps (up to a week), so a fortnight
// does not get hundreds of hourly labels; those ticks are labelled with the
// date as well.
struct TickPlan {
    double step = 3600;
    bool labelEveryOther = false;
    bool withDate = false;
};
TickPlan ChooseTickStep(double pixelsPerSecond, int textHeight);
inline constexpr std::uint32_t kTickSteps[] = {5, 10, 30, 60, 120, 300, 600, 1800, 3600};
inline constexpr std::uint32_t kLongTickSteps[] = {7200, 10800, 21600, 43200, 86400, 172800, 604800};
// A tick's label: the clock time (rounded down to 5 s), with the day before it
// ("Jan 16 00:00:00") when `withDay`; on long steps "Fri 20:00", or "Jan 16"
// when the labels are a day or more apart.
std::string TickLabel(const CLeqData& log, double t, const TickPlan& plan, bool withDay = false);

// The ticks of the time axis over the span (elapsed seconds of a log that began
// at `logStart`): on round clock times, multiples of the step in local time
// (weeks from Monday), every other one labelled when the plan says so. On a
// span over midnight the first label and the first of each new day carry the day.
struct Tick {
    double t = 0;
    bool labelled = true;
    bool withDay = false;
    bool operator==(const Tick&) const = default;
};
std::vector<Tick> TimeTicks(std::uint32_t logStart, const TimeSpan& span, const TickPlan& plan);
// Whether the local dates of two absolute times differ.
bool CrossesMidnight(std::int64_t from, std::int64_t to);

// Levels of the level axis, from the top: grid every 2 dB, labelled lines every 10 dB.
std::vector<double> GridLevels(const LevelSpan& span, double step);

// Which records lie in [start, end] of elapsed time: [first, last) as indexes
// (records arrive in time order).
struct IndexRange {
    std::size_t first = 0, last = 0;
    bool empty() const { return first >= last; }
};
IndexRange RecordsInSpan(const std::vector<LogRecord>& records, double start, double end);

// A polyline point.
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Per pixel column the first and last point and the lowest and highest row:
// drawn as the column's vertical run plus the joins between columns, these
// give the same pixels as the polyline through every record, because within
// a column the line only runs up and down.
struct ColumnSpan {
    int x = 0;
    int first = 0, last = 0;  // rows of the column's first and last record
    int lo = 0, hi = 0;       // topmost and bottommost row
    bool breakBefore = false;  // a gap lies before it: no join from the previous column
    bool operator==(const ColumnSpan&) const = default;
};
// Values read as floats `stride` bytes apart (a field of LogRecord, or a float array).
struct StridedFloats {
    const unsigned char* base = nullptr;
    std::size_t stride = sizeof(float);
    float operator[](std::size_t i) const {
        float v;
        std::memcpy(&v, base + i * stride, sizeof v);
        return v;
    }
};
// One pass over the records [range.first, range.last) in time order: the
// column spans of `series` curves at once (values indexed by record), each
// record read from memory once.
void DecimateRecords(const std::vector<LogRecord>& records, std::size_t first, std::size_t last,
                     const StridedFloats* values, std::size_t series, const GraphScale& scale,
                     std::vector<ColumnSpan>* out);

// Where records are missing (log/LogGaps.h).
using leq::CoveredShare;
using leq::FindGaps;
using leq::LogGap;
// The runs of records in [first, last) between gaps: a curve is drawn run by run.
std::vector<IndexRange> RunsBetweenGaps(const std::vector<LogRecord>& records, std::size_t first, std::size_t last);

// The mouse selection: a release to the right of the anchor turns the two
// columns into a span, start rounded down to 5 s and at the latest 20 s
// before the log's end, end rounded down to 5 s and at least one record
// interval after the start.
struct Selection {
    bool active = false;
    std::uint32_t start = 0, end = 0;
};
Selection SelectionFromTimes(double t1, double t2, std::uint32_t lastElapsed, double firstDuration);
// Tells the log a new selection: whether one is active and its first record,
// which the log's clock texts start from.
void ApplySelection(CLeqData& log, const Selection& selection);
enum class DragOutcome { Unchanged, Cleared, Selected };
DragOutcome FinishDrag(Point anchor, Point release, const GraphScale& scale, const CLeqData& log, Selection& out);
// Whether a left press may start a selection: two records and the point in the
// plot widened by 8 pixels to the left, the right and the top.
bool MayStartDrag(Point p, const PlotRect& plot, std::size_t recordCount);
// The anchor (x clamped to the plot, y not above its top) and the corner while
// moving (clamped to the plot).
Point DragAnchor(Point p, const PlotRect& plot);
Point ClampToPlot(Point p, const PlotRect& plot);

// The three status panes under the cursor. leq/third are empty when no record
// reaches the time (the panes then keep their text), and say "no data" inside a gap.
struct CursorReadout {
    std::string time, leq, third;
};
CursorReadout ReadoutAt(int x, const GraphScale& scale, const CLeqData& log);

// The zoom dialog's clock: absolute times aligned to 5 s.
std::uint32_t ZoomBase(const CLeqData& log);
// The span SetZoom(from, to) makes: the selection, inactive when it covers the whole log.
Selection SelectionFromZoom(const CLeqData& log, std::uint32_t from, std::uint32_t to);

// The box in the bottom-right corner. `drawZoomCurve` tells whether the
// zoomed-Leq curve belongs to the picture (computed first, as the box does).
struct SummaryBox {
    bool shown = false;
    std::string text;
    bool zoomCurve = false;
};
struct SummaryInput {
    bool selectionActive = false;
    bool recording = false;
    bool showZoomed = true;
    std::uint32_t visibleFirst = 0, visibleLast = 0;
    bool hasVisible = false;
};
// Computes L and M and the text; the zoomed range's running Leq goes into
// `zoomedLeq` when given (indexed by record), the log is only read.
SummaryBox ComputeSummary(const CLeqData& log, const SummaryInput& in, std::vector<float>* zoomedLeq = nullptr);

// The guideline the graph follows: the log's own when a stored log with
// records is shown, that of defaultInfo while recording or empty.
std::uint32_t EffectiveGuideline(const CLeqData& log, bool recording);
// Warning levels likewise: the log's own, or the page's.
struct WarningLevels {
    double lmax = 115, leq = 100, lcpeak = 135;
};
WarningLevels EffectiveWarningLevels(const CLeqData& log, bool recording, const WarningLevels& page);

}  // namespace viewer
