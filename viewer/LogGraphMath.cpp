/*
 * Turns a sound level log into the numbers its graph is drawn from, and mouse positions back into
 * times. Control starts with the level and time spans, because GraphScale is built from both. Its
 * pixels per second then pick the tick step, and the scale itself serves decimation, dragging and
 * the cursor readout. Spans, ticks and selections count seconds from the log's start, while
 * calendar and zoom dialog work uses absolute times based on the header's start time.
 * ApplySelection is the one function that takes the log for writing.
 */
#include "viewer/LogGraphMath.h"

#include "base/TextFormat.h"

#include "report/ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

using namespace leq;

namespace viewer {

using text::Format;

// With a maximum of 88.5 and a minimum of 42, 90.5 rounds up to a top of 100 and the bottom walks
// from 90 down to 40. A maximum of exactly 88 gives a top of 90.
LevelSpan ComputeLevelSpan(double overallMax, double overallMin, double overallPeak, bool showLcPeak) {
    // NaN takes the side that leaves the span as it would be without it.
    const auto bounded = [](double v, double ifNaN) {
        // std::clamp passes a NaN through, so it is caught first. If all levels are NaN, the
        // maximum becomes -1000 and the minimum 1000, which yields the span from 0 down to -10.
        return std::isnan(v) ? ifNaN : std::clamp(v, -kLevelBound, kLevelBound);
    };
    overallMax = bounded(overallMax, -kLevelBound);
    overallPeak = bounded(overallPeak, -kLevelBound);
    overallMin = bounded(overallMin, kLevelBound);
    double reference = overallMax;
    if (showLcPeak && overallPeak > reference)
        reference = overallPeak;
    LevelSpan s;
    const double want = reference + 2;
    s.top = want > 0 ? std::ceil(want / 10.0) * 10.0 : 0.0;
    // The span starts out 10 dB high, and the step limit below keeps it to 1010 dB at most, even
    // when the bounded levels lie 2000 dB apart.
    s.bottom = s.top - 10;
    // A bounded walk: a log without levels (or with absurd ones) still gets a span.
    for (int i = 0; i < 100 && s.bottom > overallMin - 2; ++i)
        s.bottom -= 10;
    return s;
}

TimeSpan ComputeTimeSpan(const ViewInput& in) {
    TimeSpan s;
    // A selection takes precedence over both recording and the visible time.
    if (in.selectionActive) {
        s.start = in.selectionStart;
        s.end = in.selectionEnd;
        return s;
    }
    s.end = in.recordCount < 2 ? 10.0 : double(in.lastElapsed);
    s.start = 0;
    // The window trails the newest record: with the last record at 300 s and 60 s visible it runs
    // from 240 to 300. At 40 s recorded it starts at 0 instead of -20.
    if (in.recording && in.visibleTime > 0)
        s.start = std::max(s.end - double(in.visibleTime), 0.0);
    return s;
}

bool ShowsLeftArrow(const ViewInput& in, const TimeSpan& span) {
    return in.recording && !in.selectionActive && span.start != 0;
}

GraphScale::GraphScale(const PlotRect& plot, const TimeSpan& time, const LevelSpan& level)
    : m_plot(plot), m_time(time), m_level(level) {
    // A span without length counts as 1, so the divisions below cannot produce an infinite scale.
    const double dt = time.length() > 0 ? time.length() : 1.0;
    const double dv = level.top - level.bottom > 0 ? level.top - level.bottom : 1.0;
    m_xScale = double(plot.right - plot.left) / dt;
    m_yScale = double(plot.bottom - plot.top) / dv;
}

double GraphScale::TimeAtExact(int x) const {
    // std::clamp needs its lower bound not above the upper one, hence the inner max for a plot
    // whose right edge lies left of its left edge. For a plot from 50 to 650 over 0 to 300 s the
    // scale is 2 pixels per second, and column 150 is 50 s.
    x = std::clamp(x, m_plot.left, std::max(m_plot.left, m_plot.right));
    return m_xScale > 0 ? m_time.start + double(x - m_plot.left) / m_xScale : m_time.start;
}

std::int64_t GraphScale::TimeAt(int x) const { return static_cast<std::int64_t>(TimeAtExact(x)); }

// With 1 pixel per second and text 10 high, a step of 30 s is not above 30 pixels, so 60 s is
// chosen. Its half, 30 s, is a listed time and above 20 pixels, so ticks fall every 30 s and
// labels every 60 s. A step of 300 s is not halved, because 150 s is not in the list.
TickPlan ChooseTickStep(double pixelsPerSecond, int textHeight) {
    TickPlan plan;
    bool found = false;
    for (std::uint32_t s : kTickSteps) {
        if (double(s) * pixelsPerSecond > 3.0 * textHeight) {
            plan.step = s;
            found = true;
            break;
        }
    }
    if (!found) {
        for (std::uint32_t s : kLongTickSteps) {
            // The step is stored before its width is tested, so a view too wide for all of them
            // ends with the longest step.
            plan.step = s;
            plan.withDate = true;
            if (double(s) * pixelsPerSecond > 3.0 * textHeight)
                break;
        }
    }
    // Only halves that fall on round clock times too.
    const double half = plan.step / 2;
    bool round = false;
    for (double s : {5.0, 30.0, 60.0, 300.0, 900.0, 1800.0, 3600.0, 10800.0, 21600.0, 43200.0, 86400.0})
        round = round || half == s;
    if (round && half * pixelsPerSecond > 2.0 * textHeight) {
        plan.step /= 2;
        plan.labelEveryOther = true;
    }
    return plan;
}

std::string TickLabel(const CLeqData& log, double t, const TickPlan& plan, bool withDay) {
    // Seconds since the log's start, not an absolute time; a negative time counts as 0 because the
    // type is unsigned.
    const auto when = static_cast<std::uint32_t>(std::max(0.0, std::round(t)));
    std::tm tm{};
    if (!plan.withDate && !withDay)
        return log.FormatRecordTime(when, false, true);
    if (!report::LocalTime(std::int64_t(log.header.startTime) + when, tm))
        return "<ERROR>";
    if (!plan.withDate)
        return Format("%s %d ", report::MonthAbbr(tm.tm_mon), tm.tm_mday) + log.FormatRecordTime(when, false, true);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // The distance between labels decides the format, not the distance between ticks: 12-hour
    // ticks with every other one labelled are a day apart and show the date.
    const double labelStep = plan.labelEveryOther ? 2 * plan.step : plan.step;
    if (labelStep >= 86400)
        return Format("%s %d", report::MonthAbbr(tm.tm_mon), tm.tm_mday);
    return Format("%s %02d:%02d", kDays[tm.tm_wday % 7], tm.tm_hour, tm.tm_min);
}

namespace {

// Seconds from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of a year and lets one
    // formula give the day of the year. The result is in days, 0 for 1970-01-01, and LocalOffset
    // multiplies it by 86400.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Local time minus UTC at an absolute time, in seconds.
std::int64_t LocalOffset(std::int64_t t) {
    // The local clock fields are read as if they were UTC, so the difference from the real time is
    // the offset: 3600 where local time is one hour ahead. When the conversion fails, the offset
    // is 0.
    std::tm tm{};
    if (!report::LocalTime(t, tm))
        return 0;
    const std::int64_t local = DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) * 86400 +
                               tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return local - t;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -7 by 5 gives -2, not
// -1. This matters for local times before the anchor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int LocalDay(std::int64_t t) {
    std::tm tm{};
    // The day of the year stays below 400, so each date gets its own number. The numbers have
    // holes between years and serve only to compare for equality; times that cannot be converted
    // share the value 0.
    return report::LocalTime(t, tm) ? tm.tm_year * 400 + tm.tm_yday : 0;
}

}  // namespace

bool CrossesMidnight(std::int64_t from, std::int64_t to) { return LocalDay(from) != LocalDay(to); }

std::vector<Tick> TimeTicks(std::uint32_t logStart, const TimeSpan& span, const TickPlan& plan) {
    std::vector<Tick> ticks;
    const auto step = static_cast<std::int64_t>(plan.step);
    // Written as a negation so that a NaN length is refused along with a negative one.
    if (step <= 0 || !(span.length() >= 0))
        return ticks;
    const std::int64_t labelStep = plan.labelEveryOther ? 2 * step : step;
    const std::int64_t from = std::int64_t(logStart) + static_cast<std::int64_t>(std::ceil(span.start));
    // The offset at the left edge holds for the whole span, so the ticks stay evenly spaced.
    const std::int64_t offset = LocalOffset(from);
    // Weeks run from Monday: 1970-01-01 was a Thursday.
    const std::int64_t anchor = step >= 7 * 86400 ? 4 * 86400 : 0;
    // Rounding is done in local time and then taken back: with from 1000, an offset of 3600 and a
    // step of 60, local 4600 rounds up to 4620 and the first tick is at 1020.
    const std::int64_t local = from + offset - anchor;
    std::int64_t at = (FloorDiv(local + step - 1, step)) * step + anchor - offset;  // the first at or after `from`
    const bool overMidnight =
        !plan.withDate && CrossesMidnight(from, std::int64_t(logStart) + static_cast<std::int64_t>(span.end));
    // No date has this number here, so the first labelled tick gets its day.
    int lastDay = -1;
    for (int n = 0; n < 10000; ++n, at += step) {
        const double t = double(at - std::int64_t(logStart));
        if (t > span.end + 1e-9)
            break;
        Tick tick;
        tick.t = t;
        // Measured on the clock rather than by position in the list, so the same times keep their
        // labels when the view scrolls. The second modulo brings a negative remainder into range.
        tick.labelled = ((at + offset - anchor) % labelStep + labelStep) % labelStep == 0;
        if (tick.labelled && overMidnight) {
            const int day = LocalDay(at);
            tick.withDay = day != lastDay;
            lastDay = day;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<double> GridLevels(const LevelSpan& span, double step) {
    std::vector<double> out;
    if (step <= 0)
        return out;
    // The small tolerance keeps the line at the bottom level despite rounding in the repeated
    // subtraction, and the size limit ends the loop for a tiny step.
    for (double v = span.top; v >= span.bottom - 1e-9 && out.size() < 1000; v -= step)
        out.push_back(v);
    return out;
}

IndexRange RecordsInSpan(const std::vector<LogRecord>& records, double start, double end) {
    // Both ends are inclusive: for records at 0, 5, 10 and 15 s, the span 5 to 10 gives [1, 3).
    // The second search starts at lo, so an end before the start yields an empty range, not an
    // inverted one.
    auto lo = std::lower_bound(records.begin(), records.end(), start,
                               [](const LogRecord& r, double t) { return double(r.elapsed) < t; });
    auto hi = std::upper_bound(lo, records.end(), end,
                               [](double t, const LogRecord& r) { return t < double(r.elapsed); });
    return {static_cast<std::size_t>(lo - records.begin()), static_cast<std::size_t>(hi - records.begin())};
}

// Records must be in time order, since a column is closed as soon as the pixel changes. Values 60,
// 72, 55 and 63 in one column keep 60 and 63 as first and last, 72 as highest and 55 as lowest.
// All curves share the column boundaries, so their outputs have equal length.
void DecimateRecords(const std::vector<LogRecord>& records, std::size_t first, std::size_t last,
                     const StridedFloats* values, std::size_t series, const GraphScale& scale,
                     std::vector<ColumnSpan>* out) {
    constexpr std::size_t kMax = 8;
    // The local arrays hold this many curves; further ones are ignored and their outputs are not
    // even cleared.
    series = std::min(series, kMax);
    for (std::size_t c = 0; c < series; ++c)
        out[c].clear();
    last = std::min(last, records.size());
    if (first >= last)
        return;
    float firstV[kMax], lastV[kMax], lo[kMax], hi[kMax];
    int x = scale.X(records[first].elapsed);
    auto open = [&](std::size_t i) {
        for (std::size_t c = 0; c < series; ++c)
            firstV[c] = lastV[c] = lo[c] = hi[c] = values[c][i];
    };
    auto flush = [&] {
        // Rows grow downwards: the highest value is the topmost row.
        for (std::size_t c = 0; c < series; ++c)
            out[c].push_back({x, scale.Y(firstV[c]), scale.Y(lastV[c]), scale.Y(hi[c]), scale.Y(lo[c])});
    };
    open(first);
    for (std::size_t i = first + 1; i < last; ++i) {
        const int xi = scale.X(records[i].elapsed);
        if (xi != x) {
            flush();
            x = xi;
            open(i);
            continue;
        }
        for (std::size_t c = 0; c < series; ++c) {
            const float v = values[c][i];
            lastV[c] = v;
            // A NaN fails both comparisons and leaves the extremes alone, unless it opened the
            // column.
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
        }
    }
    // The last column has no following record to close it.
    flush();
}

// The runs join without overlap and cover the whole range: a gap between records 4 and 5 of [0,
// 10) gives [0, 5) and [5, 10).
std::vector<IndexRange> RunsBetweenGaps(const std::vector<LogRecord>& records, std::size_t first, std::size_t last) {
    std::vector<IndexRange> runs;
    last = std::min(last, records.size());
    if (first >= last)
        return runs;
    std::size_t begin = first;
    for (std::size_t i = first + 1; i < last; ++i)
        if (leq::IsGapBetween(records[i - 1], records[i])) {
            runs.push_back({begin, i});
            begin = i;
        }
    runs.push_back({begin, last});
    return runs;
}

// In a 300 s log, 62.7 and 98.2 become 60 to 95, while two times near 299 become 280 to 295. In a
// log shorter than 20 s the start falls back to 0.
Selection SelectionFromTimes(double t1, double t2, std::uint32_t lastElapsed, double firstDuration) {
    if (t2 < t1)
        std::swap(t1, t2);
    const std::int64_t last = lastElapsed;
    const std::int64_t a = static_cast<std::int64_t>(std::clamp(t1, 0.0, double(last)));
    const std::int64_t b = static_cast<std::int64_t>(std::clamp(t2, 0.0, double(last)));
    std::int64_t start = a - a % 5;
    start = std::max<std::int64_t>(0, std::min(start, last - 20));
    std::int64_t end = b - b % 5;
    // Durations below one second would truncate to 0 and allow an empty selection, so the minimum
    // is 1 s.
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(firstDuration));
    end = std::max(end, start + step);
    return {true, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

void ApplySelection(CLeqData& log, const Selection& selection) {
    log.selectionActive = selection.active;
    // Reset first, so it stays 0 when the selection is cleared or holds no records.
    log.visibleFirst = 0;
    if (!selection.active)
        return;
    // The first record in view, as the graph finds it.
    const IndexRange range = RecordsInSpan(log.records, selection.start, selection.end);
    if (!range.empty())
        log.visibleFirst = log.records[range.first].elapsed;
}

bool MayStartDrag(Point p, const PlotRect& plot, std::size_t recordCount) {
    return recordCount >= 2 && p.x >= plot.left - 8 && p.x <= plot.right + 8 && p.y >= plot.top - 8 &&
           p.y <= plot.bottom;
}

// A press in the margin that MayStartDrag accepts is moved onto the plot. FinishDrag clamps the
// release, so an anchor left outside could make a plain drag look like one going left or up.
Point DragAnchor(Point p, const PlotRect& plot) {
    return {std::clamp(p.x, plot.left, plot.right), std::max(p.y, plot.top)};
}

Point ClampToPlot(Point p, const PlotRect& plot) {
    return {std::clamp(p.x, plot.left, plot.right), std::clamp(p.y, plot.top, plot.bottom)};
}

DragOutcome FinishDrag(Point anchor, Point release, const GraphScale& scale, const CLeqData& log, Selection& out) {
    release = ClampToPlot(release, scale.Plot());
    if (release.x < anchor.x || release.y < anchor.y) {
        out = Selection{};
        return DragOutcome::Cleared;
    }
    // The caller's selection is left untouched here, unlike in the cleared case above.
    if (release.x == anchor.x || log.records.empty())
        return DragOutcome::Unchanged;
    out = SelectionFromTimes(scale.TimeAtExact(anchor.x), scale.TimeAtExact(release.x), log.records.back().elapsed,
                             log.records.front().duration);
    return DragOutcome::Selected;
}

CursorReadout ReadoutAt(int x, const GraphScale& scale, const CLeqData& log) {
    log.EnsureBritishValues();
    CursorReadout out;
    const std::int64_t t = scale.TimeAt(x);
    const auto& recs = log.records;
    // A log over more than one day names the day too.
    const std::int64_t start = log.header.startTime;
    const bool withDate = !recs.empty() && CrossesMidnight(start, start + recs.back().elapsed);
    out.time = "t: " + log.FormatRecordTime(static_cast<std::uint32_t>(std::max<std::int64_t>(0, t)), withDate, true);
    // Finds the first record at or after the time, because a record covers the interval that ends
    // at its elapsed time. After a gap, a record at 100 s lasting 5 s answers for 96 s, but 95 s
    // still reads as no data.
    auto it = std::lower_bound(recs.begin(), recs.end(), t,
                               [](const LogRecord& r, std::int64_t v) { return std::int64_t(r.elapsed) < v; });
    if (it == recs.end())
        return out;
    if (it != recs.begin() && leq::IsGapBetween(*(it - 1), *it) &&
        double(t) <= double(it->elapsed) - std::max(0.0, double(it->duration))) {
        out.leq = std::string("Leq: ") + leq::kNoDataText;
        out.third = std::string(log.IsBritish() ? "pLeq: " : "Lmax: ") + leq::kNoDataText;
        return out;
    }
    out.leq = Format("Leq: %.1f", double(it->sessionLeq));
    out.third = log.IsBritish() ? Format("pLeq: %.1f", double(it->periodLeq)) : Format("Lmax: %.1f", double(it->levelMax));
    return out;
}

std::uint32_t ZoomBase(const CLeqData& log) { return log.header.startTime - log.header.startTime % 5; }

// With a base of 1000 and a last record at 600 s, 1060 to 1120 becomes 60 to 120, and 1000 to 1600
// is inactive. Times before the base count as 0.
Selection SelectionFromZoom(const CLeqData& log, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t base = ZoomBase(log);
    const std::uint32_t last = log.records.empty() ? 0 : log.records.back().elapsed;
    Selection s;
    s.start = from >= base ? from - base : 0;
    s.end = to >= base ? to - base : 0;
    s.active = !(from == base && to == base + last);
    return s;
}

std::uint32_t EffectiveGuideline(const CLeqData& log, bool recording) {
    return (!recording && !log.records.empty()) ? log.info.guideline : log.defaultInfo.guideline;
}

WarningLevels EffectiveWarningLevels(const CLeqData& log, bool recording, const WarningLevels& page) {
    if (recording || log.records.empty())
        return page;
    return {log.info.lmaxWarningLevel, log.info.leqWarningLevel, log.info.lcpeakWarningLevel};
}

SummaryBox ComputeSummary(const CLeqData& log, const SummaryInput& in, std::vector<float>* zoomedLeq) {
    SummaryBox box;
    if (log.records.empty())
        return box;
    const LogRecord& last = log.records.back();
    double L = last.sessionLeq;
    double M = log.overallMax;
    const char* w = report::WeightingLetters(log.header.weightingIndex);
    const char tl = (log.header.flags & kFlagSlow) ? 'S' : 'F';
    const bool british = EffectiveGuideline(log, in.recording) == kGuidelineBritish;
    std::string text;
    if (in.selectionActive) {
        double leqValue = 0, maxValue = -200.0;
        std::vector<float> scratch;
        if (!in.hasVisible || !log.LeqOverRange(leqValue, in.visibleFirst, in.visibleLast, log.header.leqCorrection,
                                                &maxValue, zoomedLeq ? *zoomedLeq : scratch)) {
            // Puts back the starting values whatever the failed call wrote. An L of 0 is not
            // negative, so the box still appears.
            leqValue = 0;
            maxValue = -200.0;
        } else {
            box.zoomCurve = in.showZoomed;
        }
        L = leqValue;
        M = maxValue;
        text = Format("Zoomed Area: %.0lf L%seq / %.0lf L%s%cmax", L, w, M, w, tl);
    } else if (in.recording) {
        if (!british)
            return box;
        // Until a rolling value exists, the session Leq of the last record stands in.
        if (!log.rollingLeq.empty())
            L = log.rollingLeq.back();
        // Early in a recording the label names the time elapsed so far: 120 s, not 900, for a 900
        // s window.
        const std::uint32_t window = GetBritishParams(log.info).rollingLength;
        text = Format("Last %s Leq: %.0lf L%seq", CLeqData::FormatIntervalLabel(std::min(window, last.elapsed)).c_str(),
                      L, w);
    } else {
        text = Format("Full Time: %.0lf L%seq / %.0lf L%s%cmax", L, w, M, w, tl);
    }
    if (L < 0)
        return box;
    box.shown = true;
    box.text = std::move(text);
    return box;
}

}  // namespace viewer
