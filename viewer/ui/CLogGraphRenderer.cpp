/*
 * Paints the log graph with its legend, axes, gaps, warning lines, curves, summary box and
 * overload marks through a QPainter. DrawLogGraph takes the lock if it is free and builds a
 * GraphPainter for that one drawing. Its Draw first settles the geometry, from the legend to the
 * plot, the level and time spans, the scale and the records in view, and the drawing steps then
 * read these shared members. A curve is painted as a polyline, as rectangles and lines per pixel
 * column, or straight into the pixels of an image. The three ways widen the one-pixel curve by the
 * same set of offsets, which is what keeps their results alike.
 */
#include "viewer/ui/CLogGraphRenderer.h"

#include "report/CPrintLogGeneric.h"
#include "report/ui/PrintBlockRenderer.h"

#include <QFont>
#include <QImage>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <mutex>

using namespace leq;

namespace viewer {

namespace {

QFont GraphFont(double points, bool printing) {
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    // The sizes are the printed ones; the screen gets 2 points more.
    f.setPointSizeF(printing ? points : points + 2);
    return f;
}

QRect ToQRect(const PlotRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
// The right and bottom of a PlotRect lie one past the last pixel, while those of a QRect are the
// last pixel. A QRect from 10 with a width of 100 has right() 109 and becomes a PlotRect with
// right 110, so QRect::right() must not be copied over.
PlotRect ToPlotRect(const QRect& r) { return PlotRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The printed font sizes at the device's resolution; on screen two points more.
PrintScale ScaleOf(const QPainter& p, bool printing) {
    // Without a device there is no resolution to ask for, and 96 dots per inch stands in.
    const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
    return PrintScale{dpi, !printing};
}

// A border of `width` pixels inside the rectangle.
void FrameInside(QPainter& p, const QRect& r, int width, const QColor& c) {
    if (r.isEmpty())
        return;
    // Limits the border to the rectangle, so a very small one is filled and not overrun. Below,
    // bottom() and right() are inclusive, hence the + 1: in rows 0 to 99 a border of 2 covers 98
    // and 99.
    width = std::min({width, r.width(), r.height()});
    p.fillRect(QRect(r.left(), r.top(), r.width(), width), c);
    p.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), c);
    p.fillRect(QRect(r.left(), r.top(), width, r.height()), c);
    p.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), c);
}

// One-pixel axis and grid lines as rectangles: the raster engine fills those
// in spans, far faster than it strokes lines.
void HLine(QPainter& p, int x1, int x2, int y, const QColor& c) { p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), c); }
// Both ends are included, as in HLine: y1 = 10 and y2 = 14 fill five rows.
void VLine(QPainter& p, int x, int y1, int y2, const QColor& c) { p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), c); }

// The pixels the raster engine sets for a one-pixel line from (0, 0) to
// (1, dy): lines with whole-number ends rasterise the same wherever they are,
// so each step is drawn once and copied.
using JoinPattern = std::vector<QPoint>;
// A join is an inner segment of the polyline: no caps, as the engine draws those.
QPen JoinPen() {
    QPen pen(Qt::black, 0);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}
// Returns the pixels for a step of dy rows as offsets from the line's start, drawing them the
// first time a dy is asked for. The reference stays good after the lock is released, because a
// std::map does not move its entries and nothing here removes one.
const JoinPattern& StepJoin(int dy) {
    static std::mutex lock;
    static std::map<int, JoinPattern> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(dy);
    if (it != cache.end())
        return it->second;
    // Leaves two spare rows at either end. For dy = 3 the image has 8 rows and the line runs from
    // row 2 to row 5; for dy = -3 it starts at row 5 and ends at row 2.
    const int h = std::abs(dy) + 5;
    QImage probe(6, h, QImage::Format_Alpha8);
    probe.fill(0);
    const QPoint start(2, dy >= 0 ? 2 : h - 3);
    {
        QPainter p(&probe);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(JoinPen());
        p.drawLine(start, start + QPoint(1, dy));
    }
    JoinPattern pattern;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 6; ++x)
            if (probe.constScanLine(y)[x])
                pattern.push_back(QPoint(x, y) - start);
    return cache.emplace(dy, std::move(pattern)).first->second;
}

// The widths count repetitions of the widening and are not pen widths. Each repetition adds copies
// one pixel further right and down, so a width of 2 spreads a single point over columns 0 to 2 and
// rows 0 to 2 from it.
struct CurveStyle {
    QColor color;
    int screenWidth, printWidth;
};

const CurveStyle& SpecOf(int curve);

// Serves a single drawing. It keeps references to the painter, the log and the view state, so
// these must outlive it and the log must not change while it works; DrawLogGraph holds the lock
// for that time.
class GraphPainter {
public:
    GraphPainter(QPainter& p, const CLeqData& log, const LogGraphState& s, unsigned flags)
        : m_p(p), m_log(log), m_s(s), m_printing(flags & kDrawPrinting), m_naive(flags & kDrawNaive) {}

    LogGraphFrame Draw(const QRect& rect);

private:
    void DrawLevelAxis();
    void DrawTimeAxis();
    void DrawArrow();
    void DrawGaps();
    void DrawWarningLines();
    // The order is that of the style table in SpecOf, which is indexed by these values.
    enum Curve { kMinCurve, kMaxCurve, kMeanCurve, kLcPeakCurve, kRollingCurve, kPeriodCurve, kSessionCurve,
                 kZoomedCurve, kCurveCount };
    // Value reads a single record's level for the polylines; Values describes the same series as a
    // start address and a stride for the decimator. A new curve needs a case in both, or the
    // picture would change with the number of records.
    float Value(Curve c, std::size_t i) const;
    StridedFloats Values(Curve c) const;
    // The curves in their order, over the records in view: one pass over the
    // records feeds a decimator per curve.
    void DrawCurves(const Curve* curves, std::size_t n);
    void Stroke(QPolygon& poly, const CurveStyle& style);
    // The same pixels from a decimated curve: per column one rectangle per
    // offset column, and the joins between columns as lines (any device).
    void StrokeColumns(const std::vector<ColumnSpan>& spans, const CurveStyle& style);
    // The same again for an image: the one-pixel curve into a mask, widened
    // there, then written into the image's pixels. False when the device is not such an image.
    bool StrokeIntoImage(const std::vector<ColumnSpan>& spans, const CurveStyle& style);
    void DrawSummary();
    void DrawOverloads();
    QRect Inner() const;

    QPainter& m_p;
    const CLeqData& m_log;
    const LogGraphState& m_s;
    bool m_printing, m_naive;
    LogGraphFrame m_f;
    QRect m_rect;  // the whole picture
    GraphScale m_scale{PlotRect{}, TimeSpan{}, LevelSpan{}};
    // Half open: last is one past the final record in view, so the range is empty when both are
    // equal.
    IndexRange m_range;
    std::vector<IndexRange> m_runs;  // the records in view between gaps
    // Indexed by the position in the list given to DrawCurves and not by the Curve value. With
    // just the maximum and session curves shown, slots 0 and 1 are used. The same holds for
    // m_spans.
    std::vector<ColumnSpan> m_runSpans[kCurveCount];
    std::vector<ColumnSpan> m_spans[kCurveCount];
    std::vector<float> m_zoomedLeq;  // the zoomed range's running Leq, by record
    std::vector<uchar> m_row;
    QImage m_mask;
    QPolygon m_poly;
    std::vector<QRect> m_rects;
    std::vector<QLine> m_lines;
};

// The plot without its frame, whose thickness is the 4 or 2 pixels drawn in Draw. Used as the clip
// rectangle, it keeps curves and marks off the frame.
QRect GraphPainter::Inner() const {
    const int b = m_printing ? 4 : 2;
    return ToQRect(m_f.plot).adjusted(b, b, -b, -b);
}

LogGraphFrame GraphPainter::Draw(const QRect& rect) {
    // Set before anything can end the drawing early, so a picture too small for a plot still
    // counts as drawn and the page does not keep its image marked stale.
    m_f.drawn = true;
    m_rect = rect;
    // The legend strip sets the plot area.
    const ReportViewState view = ReportViewOf(m_s);
    const CPrintLogGeneric writer(m_log, view);
    const GraphLegend legend = writer.BuildGraphLegend(m_printing, m_s.recording, m_log.defaultInfo.guideline);
    QRect strip;
    GraphLegendLayout(rect, m_printing, ScaleOf(m_p, m_printing), &strip);
    m_f.legendBand = ToPlotRect(strip);
    m_f.plot = ToPlotRect(DrawGraphLegend(m_p, rect, m_printing, legend, ScaleOf(m_p, m_printing)));

    const QRect plot = ToQRect(m_f.plot);
    // Too small to hold a frame and a scale. The legend is already painted, and the returned frame
    // has its time and level spans at their defaults.
    if (plot.width() < 8 || plot.height() < 8)
        return m_f;
    m_p.fillRect(plot, Qt::white);
    FrameInside(m_p, plot, m_printing ? 4 : 2, Qt::black);

    const auto& recs = m_log.records;
    m_f.level = ComputeLevelSpan(m_log.overallMax, m_log.overallMin, m_log.overallPeak, m_s.options.showLcPeak);
    ViewInput vin;
    vin.selectionActive = m_s.selection.active;
    vin.selectionStart = m_s.selection.start;
    vin.selectionEnd = m_s.selection.end;
    vin.recordCount = recs.size();
    vin.lastElapsed = recs.empty() ? 0 : recs.back().elapsed;
    vin.recording = m_s.recording;
    vin.visibleTime = m_s.options.visibleTime;
    m_f.time = ComputeTimeSpan(vin);
    m_f.leftArrow = ShowsLeftArrow(vin, m_f.time);
    m_scale = GraphScale(m_f.plot, m_f.time, m_f.level);

    // Needs the time span found above, and everything below needs these two: the curves walk
    // m_runs, while the marks and the visible times use m_range.
    m_range = RecordsInSpan(recs, m_f.time.start, m_f.time.end);
    m_runs = RunsBetweenGaps(recs, m_range.first, m_range.last);
    m_f.hasVisible = !m_range.empty();
    if (m_f.hasVisible) {
        m_f.visibleFirst = recs[m_range.first].elapsed;
        m_f.visibleLast = recs[m_range.last - 1].elapsed;
    }

    // The order is the stacking order. Grid, gap hatching and warning lines come first so that the
    // curves lie over them, and the summary box and overload marks come last so that no curve
    // covers them.
    DrawLevelAxis();
    DrawTimeAxis();
    if (m_f.leftArrow)
        DrawArrow();
    DrawGaps();
    DrawWarningLines();

    // One record makes no curve, but it still gets its summary and overload mark below. The zoomed
    // curve is not in this list, because DrawSummary computes its values and draws it.
    if (recs.size() >= 2) {
        // A log read without being opened for viewing has no British values to show yet.
        const bool british =
            EffectiveGuideline(m_log, m_s.recording) == kGuidelineBritish && !m_log.BritishValuesPending();
        const LogGraphOptions& o = m_s.options;
        Curve curves[kCurveCount];
        std::size_t n = 0;
        if (o.showMin)
            curves[n++] = kMinCurve;
        if (o.showMax)
            curves[n++] = kMaxCurve;
        if (o.showMean)
            curves[n++] = kMeanCurve;
        if (o.showLcPeak && m_log.overallPeak > m_log.overallMax)
            curves[n++] = kLcPeakCurve;
        // rollingLeq is a list of its own beside the records and may be shorter. The curve reads
        // it by record number up to m_range.last, so a list that ends earlier leaves the curve
        // out.
        if (o.showRolling && british && m_log.rollingLeq.size() >= m_range.last)
            curves[n++] = kRollingCurve;
        if (o.showPeriod && british)
            curves[n++] = kPeriodCurve;
        if (o.showSession)
            curves[n++] = kSessionCurve;
        DrawCurves(curves, n);
    }
    if (!recs.empty()) {
        DrawSummary();
        DrawOverloads();
    }
    return m_f;
}

void GraphPainter::DrawLevelAxis() {
    const QFont font = GraphFont(9, m_printing);
    const QFontMetrics fm(font, m_p.device());
    const int wm = fm.horizontalAdvance(QLatin1Char('M'));
    const int h = fm.height();
    const PlotRect& pr = m_f.plot;
    const QRect inner = Inner();
    m_p.setFont(font);

    if (m_s.options.showGrid) {
        const QColor grid = m_printing ? colors::kGrey : colors::kLightGrey;
        for (double v : GridLevels(m_f.level, 2)) {
            const int y = m_scale.Y(v);
            // A line on the frame or outside it is dropped, as HLine paints without a clip to the
            // plot.
            if (y > inner.top() && y < inner.bottom())
                HLine(m_p, inner.left(), inner.right(), y, grid);
        }
    }
    const std::vector<double> tens = GridLevels(m_f.level, 10);
    for (double v : tens) {
        const int y = m_scale.Y(v);
        if (y > pr.top && y < pr.bottom - 1)
            HLine(m_p, inner.left(), inner.right(), y, m_printing ? colors::kDarkGrey : colors::kGrey);
        // Ticks and labels stand left of the plot, and are drawn for the levels on the frame too.
        // The tick is as long as an M is wide; the label's box ends 2 pixels before it and is 200
        // wide, so right alignment lines the numbers up.
        HLine(m_p, pr.left - wm, pr.left - 1, y, Qt::black);
        m_p.setPen(QPen(Qt::black, 0));
        const QRect label(pr.left - wm - 2 - 200, y - h / 2, 200, h);
        m_p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::asprintf("%.0lf", v));
    }
    if (tens.size() >= 2) {
        // The unit sits halfway between the first two labels: with those at rows 300 and 250 it is
        // centred on 275. With fewer than two labels it is left out.
        const int y = (m_scale.Y(tens[0]) + m_scale.Y(tens[1])) / 2;
        m_p.setPen(QPen(Qt::black, 0));
        m_p.drawText(QRect(pr.left - wm - 2 - 200, y - h / 2, 200, h), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("dB"));
    }
}

void GraphPainter::DrawTimeAxis() {
    const QFont font = GraphFont(9, m_printing);
    const QFontMetrics fm(font, m_p.device());
    const int h = fm.height();
    const PlotRect& pr = m_f.plot;
    const QRect inner = Inner();
    // The step follows from the pixels per second and the label height, so the ticks depend on
    // both zoom and font.
    const TickPlan plan = ChooseTickStep(m_scale.PixelsPerSecond(), h);
    m_p.setFont(font);
    const QColor gridColor = m_printing ? colors::kGrey : colors::kLightGrey;
    const QPen black(Qt::black, 0);
    bool dayOwed = false;  // a label with the day left out: the next one carries it
    for (const Tick& tick : TimeTicks(m_log.header.startTime, m_f.time, plan)) {
        const int x = m_scale.X(tick.t);
        if (m_s.options.showGrid && x > inner.left() && x < inner.right())
            VLine(m_p, x, inner.top(), inner.bottom(), gridColor);
        VLine(m_p, x, pr.bottom, pr.bottom + h / 2 - 1, Qt::black);
        m_p.setPen(black);
        if (!tick.labelled)
            continue;
        const bool withDay = tick.withDay || dayOwed;
        const QString text = QString::fromStdString(TickLabel(m_log, tick.t, plan, withDay));
        // 0.6428 is the cosine of 50 degrees, the share of the text's width that the slanted label
        // takes horizontally. With h = 15 and w = 100 it reaches 10 + 65 = 75 pixels left of its
        // tick, so a tick at 70 in a picture starting at 0 gets no label.
        const int w = fm.horizontalAdvance(text);
        // A label that would run past the picture's left edge is left out rather than cut.
        if (x - 2 * h / 3 - static_cast<int>(std::ceil(0.6428 * w)) < m_rect.left()) {
            // The debt passes along a row of omitted labels: the day is added to the first one
            // that fits, even if that tick would not show it by itself.
            dayOwed = withDay;
            continue;
        }
        dayOwed = false;
        m_p.save();
        // The origin becomes the end of the text near the tick. The box lies to the left of it,
        // from -w to 0, so after the turn the text rises towards its tick from the lower left.
        m_p.translate(x - 2 * h / 3, pr.bottom + h / 2 + 2);
        m_p.rotate(-50);
        m_p.drawText(QRect(-w, 0, w, h), Qt::AlignRight | Qt::AlignTop, text);
        m_p.restore();
    }
}

// A left-pointing arrow in the lower left corner of the plot, 20 pixels wide and high and 5 away
// from the edges. The sizes are fixed and do not grow with the printer's resolution.
void GraphPainter::DrawArrow() {
    const int l = m_f.plot.left, b = m_f.plot.bottom;
    const QPoint pts[] = {{l + 5, b - 15},  {l + 15, b - 25}, {l + 15, b - 20}, {l + 25, b - 20},
                          {l + 25, b - 10}, {l + 15, b - 10}, {l + 15, b - 5}};
    const QColor c = m_printing ? colors::kGrey : colors::kLightGrey;
    m_p.save();
    m_p.setPen(QPen(c, 0));
    m_p.setBrush(c);
    m_p.drawPolygon(pts, 7);
    m_p.restore();
}

void GraphPainter::DrawGaps() {
    // Only the records in view and their neighbours can bound a gap in view.
    const auto& recs = m_log.records;
    // Widened by one record on each side, within the log: for records 10 to 19 in view, 9 to 20
    // are examined. Otherwise a gap between records 9 and 10 would show no hatching, though part
    // of it is in view.
    const std::size_t from = m_range.first > 0 ? m_range.first - 1 : 0;
    const std::size_t to = std::min(recs.size(), m_range.last + 1);
    const std::vector<LogGap> gaps = FindGaps(recs, from, to);
    if (gaps.empty())
        return;
    const QRect inner = Inner();
    const QFont font = GraphFont(9, m_printing);  // as large as the axis labels
    const QFontMetrics fm(font, m_p.device());
    const QString label = QString::fromLatin1(leq::kNoDataText);
    m_p.save();
    m_p.setClipRect(inner);
    m_p.setFont(font);
    for (const LogGap& g : gaps) {
        const double a = g.start, b = double(g.start) + g.length;
        if (b <= m_f.time.start || a >= m_f.time.end)
            continue;
        const int x1 = std::max(m_scale.X(a), inner.left());
        // x2 is one past the last column, hence the + 1 on the inclusive right edge. A gap that
        // shrinks to no column at this scale is skipped.
        const int x2 = std::min(m_scale.X(b), inner.right() + 1);
        if (x2 <= x1)
            continue;
        const QRect r(x1, inner.top(), x2 - x1, inner.height());
        m_p.fillRect(r, QBrush(colors::kGapHatch, Qt::BDiagPattern));
        const int tw = fm.horizontalAdvance(label);
        // The text is written where it fits with 2 pixels to spare on either side; narrower gaps
        // keep the hatching alone.
        if (r.width() >= tw + 4) {
            m_p.setPen(colors::kGrey);
            m_p.drawText(QRect(r.left(), r.top() + 2, r.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                         label);
        }
    }
    m_p.restore();
}

void GraphPainter::DrawWarningLines() {
    const WarningLevels w = EffectiveWarningLevels(m_log, m_s.recording, m_s.pageWarnings);
    const QFont font = GraphFont(5, m_printing);
    const QFontMetrics fm(font, m_p.device());
    // The indent of the labels is measured in the larger axis font, not in the small font they are
    // written in.
    const int wm = QFontMetrics(GraphFont(9, m_printing), m_p.device()).horizontalAdvance(QLatin1Char('M'));
    const QRect inner = Inner();
    struct Line {
        double level;
        Qt::PenStyle style;
        QColor color;
        const char* label;
    };
    const Line lines[] = {{w.lcpeak, Qt::DashLine, colors::kMax, "LCpeak warning level"},
                          {w.lmax, Qt::SolidLine, colors::kMax, "LMax warning level"},
                          {w.leq, Qt::DashLine, colors::kSession, "Leq warning level"}};
    m_p.save();
    m_p.setClipRect(inner);
    m_p.setFont(font);
    for (const Line& l : lines) {
        const int y = m_scale.Y(l.level);
        // A level outside the scale has no place in the plot, so its line and label are both left
        // out.
        if (y <= m_f.plot.top || y >= m_f.plot.bottom)
            continue;
        m_p.setPen(QPen(l.color, 0, l.style));
        m_p.drawLine(inner.left(), y, inner.right(), y);
        m_p.setPen(l.color);
        // drawText takes the baseline here, so the ascent is added to put the text just below its
        // line.
        m_p.drawText(QPoint(m_f.plot.left + wm / 2, y + 1 + fm.ascent()), QString::fromLatin1(l.label));
    }
    m_p.restore();
}

// i counts from the start of the log, not from the start of the view. Rolling and zoomed values
// come from lists parallel to the records, whose lengths the callers check before they choose
// these curves.
float GraphPainter::Value(Curve c, std::size_t i) const {
    const LogRecord& r = m_log.records[i];
    switch (c) {
    case kMinCurve: return r.levelMin;
    case kMaxCurve: return r.levelMax;
    case kMeanCurve: return r.levelMean;
    case kLcPeakCurve: return r.lcPeak;
    case kRollingCurve: return m_log.rollingLeq[i];
    case kPeriodCurve: return r.periodLeq;
    case kSessionCurve: return r.sessionLeq;
    case kZoomedCurve: return m_zoomedLeq[i];
    default: return 0;
    }
}

const CurveStyle& SpecOf(int curve) {
    static const CurveStyle styles[] = {{colors::kMin, 1, 2},    {colors::kMax, 1, 2},     {colors::kMean, 1, 2},
                                      {colors::kLcPeak, 1, 2}, {colors::kRolling, 2, 3}, {colors::kPeriod, 2, 3},
                                      {colors::kSession, 3, 5}, {colors::kZoomed, 3, 5}};
    return styles[curve];
}

// For a field of the records the address is that of the field in record 0 and the step is the size
// of a whole record, so value i lies at i * sizeof(LogRecord). The addresses hold as long as the
// vectors are not resized, which the lock during drawing ensures.
StridedFloats GraphPainter::Values(Curve c) const {
    const auto* rec = reinterpret_cast<const unsigned char*>(m_log.records.data());
    auto field = [&](std::size_t offset) { return StridedFloats{rec + offset, sizeof(LogRecord)}; };
    switch (c) {
    case kMinCurve: return field(offsetof(LogRecord, levelMin));
    case kMaxCurve: return field(offsetof(LogRecord, levelMax));
    case kMeanCurve: return field(offsetof(LogRecord, levelMean));
    case kLcPeakCurve: return field(offsetof(LogRecord, lcPeak));
    case kPeriodCurve: return field(offsetof(LogRecord, periodLeq));
    case kRollingCurve: return {reinterpret_cast<const unsigned char*>(m_log.rollingLeq.data()), sizeof(float)};
    case kZoomedCurve: return {reinterpret_cast<const unsigned char*>(m_zoomedLeq.data()), sizeof(float)};
    case kSessionCurve:
    default: return field(offsetof(LogRecord, sessionLeq));
    }
}

// Chooses how the curves are painted. For a plot 800 pixels wide, up to 1600 records are joined as
// polylines; beyond that they are reduced to one span per pixel column first. kDrawNaive forces
// the polylines at any count. An empty range ends here, so the code below can rely on at least one
// record.
void GraphPainter::DrawCurves(const Curve* curves, std::size_t n) {
    if (m_range.empty() || n == 0)
        return;
    const auto& recs = m_log.records;
    // Up to a couple of records per column the polylines themselves are cheap:
    // the picture is then exactly the polyline one.
    const bool fewRecords = m_range.last - m_range.first <= std::size_t(2 * std::max(1, m_f.plot.width()));
    // No line crosses a gap: each run between gaps is a curve of its own.
    if (m_naive || fewRecords) {
        for (std::size_t c = 0; c < n; ++c)
            for (const IndexRange& run : m_runs) {
                m_poly.clear();
                for (std::size_t i = run.first; i < run.last; ++i)
                    m_poly.append(QPoint(m_scale.X(recs[i].elapsed), m_scale.Y(double(Value(curves[c], i)))));
                if (m_poly.size() == 1)
                    m_poly.append(m_poly.front());  // a record alone between gaps is a dot
                Stroke(m_poly, SpecOf(curves[c]));
            }
        return;
    }
    StridedFloats series[kCurveCount];
    for (std::size_t c = 0; c < n; ++c)
        series[c] = Values(curves[c]);
    // With a single run the decimator writes straight into m_spans. With several, each run is
    // decimated by itself and appended, because one pass over all of them would join the ends
    // across the gaps.
    if (m_runs.size() == 1) {
        DecimateRecords(recs, m_range.first, m_range.last, series, n, m_scale, m_spans);
    } else {
        for (std::size_t c = 0; c < n; ++c)
            m_spans[c].clear();
        for (const IndexRange& run : m_runs) {
            DecimateRecords(recs, run.first, run.last, series, n, m_scale, m_runSpans);
            for (std::size_t c = 0; c < n; ++c) {
                if (m_runSpans[c].empty())
                    continue;
                // Marks the first column after a gap so that the stroking leaves out the join to
                // it. The first run with columns has nothing before it and gets no mark.
                m_runSpans[c].front().breakBefore = !m_spans[c].empty();
                m_spans[c].insert(m_spans[c].end(), m_runSpans[c].begin(), m_runSpans[c].end());
            }
        }
    }
    // StrokeIntoImage returns false before it has painted anything, so the fallback never draws a
    // curve a second time.
    for (std::size_t c = 0; c < n; ++c)
        if (!StrokeIntoImage(m_spans[c], SpecOf(curves[c])))
            StrokeColumns(m_spans[c], SpecOf(curves[c]));
}

void GraphPainter::StrokeColumns(const std::vector<ColumnSpan>& spans, const CurveStyle& style) {
    if (spans.empty())
        return;
    const int w = m_printing ? style.printWidth : style.screenWidth;
    m_rects.clear();
    m_lines.clear();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const ColumnSpan& s = spans[i];
        // The copies in column x + d cover the rows of the offsets with that d:
        // (k+1,k), (k+1,k+1) and (k,k+1) for k < w.
        for (int d = 0; d <= w; ++d) {
            // For w = 2 and a span of rows 10 to 12, column x gets 11 to 13, column x + 1 gets 10
            // to 14 and column x + 2 gets 11 to 14. One rectangle per column thus replaces the six
            // shifted copies of the span.
            const int top = d == 0 ? s.lo + 1 : s.lo + d - 1;
            const int bottom = d == w ? s.hi + w : s.hi + d + 1;
            m_rects.emplace_back(s.x + d, top, 1, bottom - top + 1);
        }
        if (i + 1 < spans.size() && !spans[i + 1].breakBefore) {
            const ColumnSpan& t = spans[i + 1];
            // A join to the next column one row up or down adds no pixel of its own.
            if (t.x - s.x > 1 || std::abs(t.first - s.last) > 1) {
                // Joins are not merged like the columns: each is repeated at the 3 * w offsets
                // that Stroke uses.
                for (int k = 0; k < w; ++k)
                    for (const QPoint d : {QPoint(k + 1, k), QPoint(k + 1, k + 1), QPoint(k, k + 1)})
                        m_lines.emplace_back(s.x + d.x(), s.last + d.y(), t.x + d.x(), t.first + d.y());
            }
        }
    }
    m_p.save();
    m_p.setClipRect(Inner());
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(style.color);
    m_p.drawRects(m_rects.data(), int(m_rects.size()));
    QPen joins = JoinPen();
    joins.setColor(style.color);
    m_p.setPen(joins);
    m_p.setBrush(Qt::NoBrush);
    m_p.drawLines(m_lines.data(), int(m_lines.size()));
    m_p.restore();
}

// Returns true when the curve is finished, which includes having nothing to draw, and false when
// StrokeColumns has to do it. Curves with fewer spans than a quarter of the plot's width are left
// to that as well: at 800 pixels, fewer than 200.
bool GraphPainter::StrokeIntoImage(const std::vector<ColumnSpan>& spans, const CurveStyle& style) {
    if (spans.empty())
        return true;
    QPaintDevice* dev = m_p.device();
    // The pixels are written behind the painter's back, so a shift, scale or rotation set on it
    // would not be applied. Such a painter goes the ordinary way.
    if (!dev || dev->devType() != QInternal::Image || !m_p.transform().isIdentity())
        return false;
    auto* image = static_cast<QImage*>(dev);
    // The code below writes one QRgb per pixel and takes painter coordinates as pixel positions,
    // which needs 32 bits per pixel and a ratio of 1.
    if (image->depth() != 32 || image->devicePixelRatio() != 1.0)
        return false;
    const int w = m_printing ? style.printWidth : style.screenWidth;
    const QRect inner = Inner().intersected(image->rect());
    if (inner.isEmpty())
        return true;
    // A sparse curve is cheaper as a few rectangles and lines.
    if (spans.size() * 4 < std::size_t(inner.width()))
        return false;
    // The mask reaches kPad pixels above and left of the plot: the copies are
    // moved right and down, so a pixel there can land inside.
    constexpr int kPad = 8;
    // Image position minus (ox, oy) is mask position. With the plot's inside starting at column
    // 50, ox is 42 and image column 50 is mask column 8.
    const int ox = inner.left() - kPad, oy = inner.top() - kPad;
    const QSize size(inner.width() + kPad, inner.height() + kPad);
    // The mask is kept from curve to curve and made anew when the size changes. Its old or
    // undefined contents do no harm, since the rows in use are cleared below.
    if (m_mask.size() != size)
        m_mask = QImage(size, QImage::Format_Alpha8);

    // Finds the mask rows the curve can reach, so that clearing, widening and copying skip the
    // rest. The bottom gets w + 1 more rows because the widening moves pixels down by up to w.
    int top = size.height(), bottom = -1;
    for (const ColumnSpan& s : spans) {
        top = std::min(top, s.lo - oy);
        bottom = std::max(bottom, s.hi - oy);
    }
    top = std::max(0, top - 1);
    bottom = std::min(size.height() - 1, bottom + w + 1);
    // The curve lies wholly above or below the mask, so there is nothing to paint.
    if (bottom < top)
        return true;
    uchar* const mask = m_mask.bits();
    const std::size_t bpl = std::size_t(m_mask.bytesPerLine());
    auto maskRow = [mask, bpl](int y) { return mask + std::size_t(y) * bpl; };
    // Clear the rows the curve reaches and those the widening reads above them.
    const int clearFrom = std::max(0, top - w - 1);
    std::memset(maskRow(clearFrom), 0, std::size_t(bottom - clearFrom + 1) * bpl);

    // The one-pixel curve: the column runs straight into the mask, the joins
    // with the pixels the raster engine gives such a line.
    const int W = size.width(), H = size.height();
    m_lines.clear();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const ColumnSpan& s = spans[i];
        const int mx = s.x - ox;
        // A column outside the mask is not drawn, but its join is still looked at, because the
        // line to the next column may come back inside.
        if (mx >= 0 && mx < W) {
            const int a = std::max(0, s.lo - oy), b = std::min(H - 1, s.hi - oy);
            uchar* p = maskRow(std::max(a, 0)) + mx;
            for (int y = a; y <= b; ++y, p += bpl)
                *p = 0xff;
        }
        if (i + 1 == spans.size())
            break;
        const ColumnSpan& t = spans[i + 1];
        if (t.breakBefore)
            continue;  // a gap: no join
        const int dy = t.first - s.last;
        if (t.x - s.x == 1 && std::abs(dy) <= 1)
            continue;  // a join one row up or down adds no pixel of its own
        // Joins over more than one column are collected and drawn together by a QPainter below.
        // Steps to the neighbouring column, the usual case in a dense curve, use the ready
        // pattern.
        if (t.x - s.x != 1) {
            m_lines.emplace_back(s.x - ox, s.last - oy, t.x - ox, t.first - oy);
            continue;
        }
        for (const QPoint q : StepJoin(dy)) {
            const int px = mx + q.x(), py = s.last - oy + q.y();
            // These are plain bytes without a painter's clipping, so each pixel is checked against
            // the mask's edges.
            if (px >= 0 && px < W && py >= 0 && py < H)
                maskRow(py)[px] = 0xff;
        }
    }
    if (!m_lines.empty()) {
        // The mask stores alpha alone, and the opaque black pen writes 0xff there, the same value
        // as the column runs.
        QPainter mp(&m_mask);
        mp.setRenderHint(QPainter::Antialiasing, false);
        mp.setPen(JoinPen());
        mp.drawLines(m_lines.data(), int(m_lines.size()));
    }

    // Widen in place, bottom row first: the offsets {(k,k) : k < w} and then
    // {(1,0), (1,1), (0,1)} give the (k+1,k), (k+1,k+1), (k,k+1) of the curve.
    // Eight mask bytes at a time.
    auto orShifted = [](uchar* dst, const uchar* src, int n) {
        int x = 0;
        for (; x + 8 <= n; x += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, dst + x, 8);
            std::memcpy(&b, src + x, 8);
            a |= b;
            std::memcpy(dst + x, &a, 8);
        }
        for (; x < n; ++x)
            dst[x] |= src[x];
    };
    const int rowEnd = std::min(H - 1, bottom);
    // Row y reads rows above it, which must still hold the thin curve, so the loop runs upwards.
    // Going down, a row would take in already widened ones and the curve would smear. For w = 3,
    // row y takes row y - 1 shifted by 1 and row y - 2 shifted by 2.
    for (int y = rowEnd; y >= top; --y) {
        for (int k = 1; k < w && y - k >= 0; ++k)
            orShifted(maskRow(y) + k, maskRow(y - k), W - k);
    }
    m_row.resize(std::size_t(W) + 8);
    uchar* const tmp = m_row.data();
    // For w = 2 the first pass gave (0,0) and (1,1); adding (1,0), (1,1) and (0,1) to both gives
    // the six offsets of Stroke. This pass too goes upwards, as it reads the row above before that
    // one is changed.
    for (int y = rowEnd; y >= top; --y) {
        uchar* row = maskRow(y);
        // tmp[x] = row[x-1] | above[x-1] | above[x]
        tmp[0] = 0;
        // The row is built in tmp because it is shifted onto itself. Its unshifted pixels are not
        // taken over, as (0,0) is not among the offsets.
        std::memcpy(tmp + 1, row, std::size_t(W - 1));
        if (y > 0) {
            const uchar* above = maskRow(y - 1);
            orShifted(tmp + 1, above, W - 1);
            orShifted(tmp, above, W);
        }
        std::memcpy(row, tmp, std::size_t(W));
    }

    const QRgb rgb = style.color.rgb();
    // Limits the copy to the inside of the plot. Pixels in the mask's margin have done their work
    // in the widening and stay out of the picture.
    const int y0 = std::max(inner.top(), oy + top), y1 = std::min(inner.bottom(), oy + rowEnd);
    const int n = inner.width();
    uchar* const pixels = image->bits();
    const std::size_t ibpl = std::size_t(image->bytesPerLine());
    for (int y = y0; y <= y1; ++y) {
        // Skips the margin: the first byte belongs to the first column inside the frame, so m and
        // px advance together.
        const uchar* m = maskRow(y - oy) + (inner.left() - ox);
        auto* px = reinterpret_cast<QRgb*>(pixels + std::size_t(y) * ibpl) + inner.left();
        int x = 0;
        for (; x + 8 <= n; x += 8) {
            // Reads eight mask bytes as one number, so the empty stretches that make up much of a
            // row are passed over with a single test.
            std::uint64_t word;
            std::memcpy(&word, m + x, 8);
            if (!word)
                continue;
            for (int k = 0; k < 8; ++k)
                if (m[x + k])
                    px[x + k] = rgb;
        }
        for (; x < n; ++x)
            if (m[x])
                px[x] = rgb;
    }
    return true;
}

void GraphPainter::Stroke(QPolygon& poly, const CurveStyle& style) {
    const int width = m_printing ? style.printWidth : style.screenWidth;
    m_p.save();
    m_p.setClipRect(Inner());
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setPen(QPen(style.color, 0));
    // The widened curve: per repetition three copies at (+1,0), (+1,+1) and
    // (0,+1) from an origin that moves by (+1,+1). The points are moved
    // rather than the painter, which keeps the raster engine on its fast path.
    QPoint at(0, 0);
    for (int k = 0; k < width; ++k) {
        for (const QPoint d : {QPoint(k + 1, k), QPoint(k + 1, k + 1), QPoint(k, k + 1)}) {
            // Moves the points by the difference from the copy before: the first three moves are
            // (1,0), (0,1) and (-1,0), which give the offsets (1,0), (1,1) and (0,1).
            poly.translate(d - at);
            at = d;
            m_p.drawPolyline(poly);
        }
    }
    // The polygon belongs to the caller, so it is moved back to where it came from.
    poly.translate(-at);
    m_p.restore();
}

void GraphPainter::DrawSummary() {
    SummaryInput in;
    in.selectionActive = m_s.selection.active;
    in.recording = m_s.recording;
    in.showZoomed = m_s.options.showZoomed;
    in.hasVisible = m_f.hasVisible;
    in.visibleFirst = m_f.visibleFirst;
    in.visibleLast = m_f.visibleLast;
    // Also fills m_zoomedLeq, which the zoomed curve reads by record number. It therefore has to
    // run before DrawCurves, and the size check below keeps a list that ends too early from being
    // read.
    const SummaryBox box = ComputeSummary(m_log, in, &m_zoomedLeq);
    if (box.zoomCurve && m_zoomedLeq.size() >= m_range.last) {
        const Curve zoomed = kZoomedCurve;
        DrawCurves(&zoomed, 1);
    }
    if (!box.shown)
        return;
    const QFont font = GraphFont(11, m_printing);
    const QFontMetrics fm(font, m_p.device());
    const QString text = QString::fromStdString(box.text);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    const int right = m_f.plot.right - 8, bottom = m_f.plot.bottom - 8;
    // The box is the text's size plus 17 by 16 pixels and ends 8 pixels from the plot's right and
    // bottom edges: a text of 200 by 20 gets a box of 217 by 36.
    const int left = right - w - 17, top = bottom - h - 16;
    const QRect r(left, top, right - left, bottom - top);
    m_p.fillRect(r, m_printing ? QColor(Qt::white) : colors::kSummary);
    m_p.setPen(QPen(Qt::black, 0));
    m_p.setBrush(Qt::NoBrush);
    // Two outlines make a border two pixels thick, the first on the box's own outermost pixels and
    // the second just outside them. drawRect paints one pixel beyond a QRect's width and height,
    // hence the - 1 here.
    m_p.drawRect(r.adjusted(0, 0, -1, -1));
    m_p.drawRect(r.adjusted(-1, -1, 0, 0));
    m_p.setFont(font);
    m_p.drawText(QRect(left + 5, top + 4, w + 8, h), Qt::AlignLeft | Qt::AlignTop, text);
    m_f.summaryBox = r;
    m_f.summaryText = box.text;
}

void GraphPainter::DrawOverloads() {
    const QFont font = GraphFont(20, m_printing);
    const QFontMetrics fm(font, m_p.device());
    const int h = fm.height(), w = fm.horizontalAdvance(QLatin1Char('*'));
    // Twice as wide as the mark and as high as the font, placed around the origin: with h = 30 it
    // runs from 15 above the point to 15 below. Adding the record's position gives its cell.
    const QRect cell(-w, h / 2 - h, 2 * w, h);  // around the record's point
    const QRect inner = Inner();
    m_p.save();
    m_p.setClipRect(inner);
    m_p.setFont(font);
    m_p.setPen(colors::kMax);
    // On an image the mark is drawn once and copied: a long log has thousands.
    QImage stamp;
    QPaintDevice* dev = m_p.device();
    // The stamp uses the same cell and alignment as the direct drawing below, so both put the mark
    // in the same place. Under a transformed painter, or on another device, the stamp stays null
    // and the text is drawn each time.
    if (dev && dev->devType() == QInternal::Image && m_p.transform().isIdentity()) {
        stamp = QImage(cell.size(), QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter sp(&stamp);
        sp.setFont(font);
        sp.setPen(colors::kMax);
        sp.drawText(QRect(QPoint(0, 0), cell.size()), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("*"));
    }
    // Each point gets one mark, however many records share it.
    std::vector<bool> seen;
    for (std::size_t i = m_range.first; i < m_range.last; ++i) {
        const LogRecord& r = m_log.records[i];
        if (!r.overload)
            continue;
        const QPoint at(m_scale.X(r.elapsed), m_scale.Y(r.levelMax));
        // Points outside the plot's inside are not tracked, as they have no index in seen. They
        // are still drawn, since part of a mark may reach into the clip rectangle.
        if (inner.contains(at)) {
            if (seen.empty())
                seen.assign(std::size_t(inner.width()) * std::size_t(inner.height()), false);
            // One flag per pixel, row by row: in a plot 100 wide, the point 5 right and 2 down has
            // index 205. The flags are allocated at the first overload inside, so a log without
            // overloads pays nothing.
            const std::size_t k =
                std::size_t(at.y() - inner.top()) * std::size_t(inner.width()) + std::size_t(at.x() - inner.left());
            if (seen[k])
                continue;
            seen[k] = true;
        }
        if (!stamp.isNull())
            m_p.drawImage(at + cell.topLeft(), stamp);
        else
            m_p.drawText(cell.translated(at), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("*"));
    }
    m_p.restore();
}

}  // namespace

// Gives the plot area by the same layout call and scale as a drawing uses, without painting. band
// may be null when the legend's strip is not wanted.
PlotRect PlotLayout(const QRect& rect, QPainter& p, bool printing, PlotRect* band) {
    QRect strip;
    const PlotRect plot = ToPlotRect(GraphLegendLayout(rect, printing, ScaleOf(p, printing), &strip));
    if (band)
        *band = ToPlotRect(strip);
    return plot;
}

// Carries the selection and curve choices over to the form the legend writer and the reports read.
// Fields not set here keep the defaults of ReportViewState, so a caller with values of its own has
// to add them afterwards, as CLogFrame::FillReportView does.
ReportViewState ReportViewOf(const LogGraphState& state) {
    ReportViewState view;
    view.zoomActive = state.selection.active;
    view.zoomStart = state.selection.start;
    view.zoomEnd = state.selection.end;
    const LogGraphOptions& o = state.options;
    view.showMin = o.showMin;
    view.showMax = o.showMax;
    view.showMean = o.showMean;
    view.showRolling = o.showRolling;
    view.showPeriod = o.showPeriod;
    view.showSession = o.showSession;
    view.showZoom = o.showZoomed;
    return view;
}

// lock may be null, in which case the caller must see to it that the log does not change during
// the drawing. Otherwise the lock is held until the return, which covers all reading of the log by
// GraphPainter.
LogGraphFrame DrawLogGraph(QPainter& p, const QRect& rect, const CLeqData& log, CMutex* lock,
                           const LogGraphState& state, unsigned flags) {
    const bool printing = flags & kDrawPrinting;
    const QColor background = printing ? QColor(Qt::white) : colors::kScreenBackground;
    std::unique_lock<CMutex> guard;
    if (lock) {
        // Tries once and does not wait, so painting never stalls behind the thread that writes the
        // log. A busy log gives a plain background and a default frame without the drawn mark that
        // GraphPainter::Draw sets, by which the caller can tell that it has to draw again.
        guard = std::unique_lock<CMutex>(*lock, std::try_to_lock);
        if (!guard.owns_lock()) {
            p.fillRect(rect, background);
            return LogGraphFrame{};
        }
    }
    // The clip, font, pen and brush set while drawing are undone by the restore, so the caller's
    // painter comes back as it was.
    p.save();
    p.fillRect(rect, background);
    p.setClipRect(rect);
    GraphPainter painter(p, log, state, flags);
    LogGraphFrame f = painter.Draw(rect);
    p.restore();
    return f;
}

}  // namespace viewer
