// One drawing of the log graph into a fresh 1280x720 image, no cached
// picture: a fourteen-day log with every curve on (target 16 ms), its last
// 15 minutes while recording (target 2 ms), and the naive drawing for
// comparison. `viewer_bench --write-logs DIR` stores the sample logs instead.

#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An unset variable and an empty one both fall back to /tmp.
std::string Folder() {
    const char* d = std::getenv("KALVORA_BENCH_DIR");
    return d && *d ? d : "/tmp";
}

vtest::LogShape Fortnight() {
    vtest::LogShape s;
    // At ten seconds a record this is 1,209,600 s, which is 14 days.
    s.records = 120960;
    s.guideline = leq::kGuidelineBritish;  // so the rolling and period curves are drawn too
    return s;
}

CLeqData& FourteenDayLog() {
    // Built on the first call and then shared by all drawings, since making this many records
    // costs far more than one drawing. It is never deleted, so it lives until the program exits.
    static CLeqData* log = [] {
        auto* l = new CLeqData;
        std::string why;
        if (!vtest::MakeLog(Folder() + "/kalvora-bench-fortnight.leq", Fortnight(), *l, &why))
            std::fprintf(stderr, "cannot make the log: %s\n", why.c_str());
        l->EnsureBritishValues();  // as opening it for viewing does
        std::remove((Folder() + "/kalvora-bench-fortnight.leq").c_str());
        return l;
    }();
    return *log;
}

viewer::LogGraphState AllCurves() {
    viewer::LogGraphState s;
    auto& o = s.options;
    o.showMin = o.showMax = o.showMean = o.showLcPeak = o.showRolling = o.showPeriod = o.showSession = true;
    return s;
}

void Draw(benchmark::State& state, const viewer::LogGraphState& view, unsigned flags) {
    // Fetched before the loop, so that building the log on first use stays out of the measured
    // time.
    CLeqData& log = FourteenDayLog();
    for (auto _ : state) {
        QImage image(1280, 720, QImage::Format_RGB32);
        // Declared after the image so that it is destroyed first; a QPainter must finish before
        // its paint device goes away.
        QPainter p(&image);
        const auto f = viewer::DrawLogGraph(p, QRect(0, 0, 1280, 720), log, nullptr, view, flags);
        // Using the result keeps the compiler from discarding the work that produced it.
        benchmark::DoNotOptimize(f.drawn);
    }
}

void BM_WholeFortnight(benchmark::State& state) { Draw(state, AllCurves(), 0); }
void BM_WholeFortnightNaive(benchmark::State& state) { Draw(state, AllCurves(), viewer::kDrawNaive); }
void BM_Last15Minutes(benchmark::State& state) {
    viewer::LogGraphState s = AllCurves();
    // The visible time limits the span only while recording; without this flag the whole fortnight
    // would be drawn.
    s.recording = true;
    s.options.visibleTime = 900;
    Draw(state, s, 0);
}

// Differs from BM_MaxOnly only in showMax, so the gap between the two timings is the cost of that
// one curve, and this one shows the cost of everything around the curves.
void BM_NoCurves(benchmark::State& state) {
    viewer::LogGraphState s;
    auto& o = s.options;
    o.showMax = o.showPeriod = o.showSession = false;
    Draw(state, s, 0);
}
void BM_MaxOnly(benchmark::State& state) {
    viewer::LogGraphState s;
    auto& o = s.options;
    o.showPeriod = o.showSession = false;
    Draw(state, s, 0);
}
BENCHMARK(BM_NoCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaxOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFortnight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Last15Minutes)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own choice of iterations and bounds how long the slow
// comparison runs.
BENCHMARK(BM_WholeFortnightNaive)->Unit(benchmark::kMillisecond)->Iterations(3);

// Returns the process exit status. The first log that cannot be made ends the run with 1, and
// samples written before it stay in the directory.
int WriteLogs(const std::string& dir) {
    struct Sample {
        const char* name;
        vtest::LogShape shape;
    };
    vtest::LogShape fortnight = Fortnight();
    fortnight.guideline = leq::kGuidelineGeneric;
    vtest::LogShape british;
    british.records = 1080;
    british.guideline = leq::kGuidelineBritish;
    vtest::LogShape gaps;
    gaps.records = 1080;
    gaps.gapEvery = 300;
    // At ten seconds a record, 40 missing records make a gap of 400 s.
    gaps.gapRecords = 40;
    for (const Sample& s : {Sample{"fortnight.leq", fortnight}, Sample{"british.leq", british},
                            Sample{"gaps.leq", gaps}}) {
        CLeqData log;
        std::string why;
        if (!vtest::MakeLog(dir + "/" + s.name, s.shape, log, &why)) {
            std::fprintf(stderr, "%s: %s\n", s.name, why.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before any Qt or benchmark set-up, as storing logs needs neither.
    if (argc == 3 && !std::strcmp(argv[1], "--write-logs"))
        return WriteLogs(argv[2]);
    // Has to precede the QGuiApplication, which picks its platform plugin when constructed. The
    // offscreen plugin needs no display, and a platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
