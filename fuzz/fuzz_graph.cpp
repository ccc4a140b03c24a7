// The log graph's arithmetic on crafted logs: a few bytes choose the plot's
// size, the guideline, a selection and whether the log is recording; the rest
// are records in the current layout (39 bytes each), whatever their values —
// NaN, infinite and huge levels and durations, times running back. Spans,
// scales, ticks, decimation, gaps, readouts and the summary must stay defined.

#include "fuzz/FuzzSupport.h"
#include "log/CLeqData.h"
#include "viewer/LogGraphMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Turns one input into a log and a plot, then runs the graph's steps in the order they depend on
// each other. Bytes 0 and 1 size the plot, byte 2 holds the guideline and flag bits, bytes 3 to 6
// the selection and bytes 7 to 10 the start time. The records give the overall levels, and these
// with the selection give the level and time spans. One scale built from both spans then serves
// ticks, decimation and readouts.
constexpr std::size_t kHead = 11;

// A NaN in b leaves the running value as it was, so one NaN record cannot spoil the extremes.
// Infinite values do pass through.
double Extreme(double a, double b, bool high) {
    if (std::isnan(b))
        return a;
    return high ? std::max(a, b) : std::min(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < kHead)
        return 0;
    CLeqData log;
    log.info.guideSelector = data[2] & 3u;
    std::uint32_t start = 0;
    std::memcpy(&start, data + 7, 4);
    log.header.startTime = start;
    // The start values lie beyond every finite float, so the first finite level replaces them. If
    // all levels are NaN they stay, and hi remains below lo.
    double hi = -1e300, lo = 1e300, peak = -1e300;
    // A trailing piece shorter than a record is dropped: 49 bytes give no record, 50 give one.
    for (std::size_t at = kHead; at + LogRecord::kSize <= size; at += LogRecord::kSize) {
        LogRecord r;
        DecodeRecord(data + at, LogRecord::kSize, r);
        log.records.push_back(r);
        hi = Extreme(hi, r.levelMax, true);
        lo = Extreme(lo, r.levelMin, false);
        peak = Extreme(peak, r.lcPeak, true);
    }
    if (log.records.empty())
        return 0;
    log.overallMax = hi;
    log.overallMin = lo;
    log.overallPeak = peak;
    log.EnsureBritishValues();

    const bool recording = (data[2] >> 2) & 1u;
    const std::uint32_t lastElapsed = log.records.back().elapsed;
    viewer::Selection selection;
    // The two 16-bit bounds come in any order and are sorted before use. Without this bit the
    // selection keeps its default state.
    if ((data[2] >> 3) & 1u) {
        std::uint16_t from = 0, to = 0;
        std::memcpy(&from, data + 3, 2);
        std::memcpy(&to, data + 5, 2);
        selection = viewer::SelectionFromZoom(log, std::min(from, to), std::max(from, to));
        viewer::ApplySelection(log, selection);
    }

    // The inputs may be infinite or have hi below lo, yet the span must come out finite and not
    // empty.
    const viewer::LevelSpan level = viewer::ComputeLevelSpan(hi, lo, peak, (data[2] >> 4) & 1u);
    FUZZ_CHECK(std::isfinite(level.top) && std::isfinite(level.bottom) && level.top > level.bottom);

    viewer::ViewInput in;
    in.selectionActive = selection.active;
    in.selectionStart = selection.start;
    in.selectionEnd = selection.end;
    in.recordCount = log.records.size();
    in.lastElapsed = lastElapsed;
    in.recording = recording;
    const viewer::TimeSpan time = viewer::ComputeTimeSpan(in);

    // The width runs from 8 to 2048 pixels and the height from 8 to 1028.
    const viewer::PlotRect plot{40, 10, 40 + 8 + data[0] * 8, 10 + 8 + data[1] * 4};
    const viewer::GraphScale scale(plot, time, level);
    const viewer::TickPlan ticks = viewer::ChooseTickStep(scale.PixelsPerSecond(), 12);
    FUZZ_CHECK(ticks.step > 0);
    for (const viewer::Tick& t : viewer::TimeTicks(log.header.startTime, time, ticks))
        if (t.labelled)
            FUZZ_CHECK(!viewer::TickLabel(log, t.t, ticks, t.withDay).empty());
    (void)viewer::GridLevels(level, 10);

    const viewer::IndexRange range = viewer::RecordsInSpan(log.records, time.start, time.end);
    FUZZ_CHECK(range.last <= log.records.size());
    if (!range.empty()) {
        // Both series point into log.records, so the vector must not change before DecimateRecords
        // returns.
        const viewer::StridedFloats series[2] = {
            {reinterpret_cast<const unsigned char*>(log.records.data()) + offsetof(LogRecord, levelMax), sizeof(LogRecord)},
            {reinterpret_cast<const unsigned char*>(log.records.data()) + offsetof(LogRecord, intervalLeq), sizeof(LogRecord)}};
        std::vector<viewer::ColumnSpan> columns[2];
        viewer::DecimateRecords(log.records, range.first, range.last, series, 2, scale, columns);
        for (const viewer::IndexRange& run : viewer::RunsBetweenGaps(log.records, range.first, range.last))
            FUZZ_CHECK(run.last <= range.last);
    }
    (void)viewer::FindGaps(log.records);
    // Starts and ends near two pixels outside the plot, so positions off its edge are read too. A
    // width of 8 gives steps of 2.
    for (int x = plot.left - 2; x <= plot.right + 2; x += 1 + plot.width() / 7)
        (void)viewer::ReadoutAt(x, scale, log);

    viewer::SummaryInput summary;
    summary.selectionActive = selection.active;
    summary.recording = recording;
    summary.visibleFirst = selection.start;
    summary.visibleLast = selection.end;
    summary.hasVisible = selection.active;
    std::vector<float> zoomed;
    (void)viewer::ComputeSummary(log, summary, &zoomed);
    (void)viewer::EffectiveWarningLevels(log, recording, viewer::WarningLevels{});
    return 0;
}
