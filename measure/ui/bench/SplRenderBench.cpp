// The SPL window's repaint at 1920 x 1080: after new readings (the values
// change, the rest comes from the cache; the target is 5 ms, a reading period
// is 125 ms at its fastest) and after a resize (everything is drawn anew; the
// target is 30 ms). Run by hand: build/bin/measure_spl_render_bench.

#include "measure/ui/CSplRenderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

SplDrawState State(int i) {
    SplDrawState s;
    SplReadings& r = s.items.readings;
    r.continuousLeq = 90.0 + (i % 97) * 0.1;
    r.maxHold = 104.0 + (i % 13) * 0.1;
    r.lmax = 95.0 + (i % 71) * 0.1;
    r.lmin = 70.0 + (i % 31) * 0.1;
    r.level = 88.0 + (i % 53) * 0.1;
    r.lcPeak = 120.0 + (i % 41) * 0.1;
    r.lcPeakHold = 128.0;
    r.weighting = 0;
    r.peakWeighting = 2;
    r.elapsedText = "01h02m" + std::to_string(10 + i % 50) + "s";
    r.periodPeakCount = static_cast<std::uint32_t>(i % 5);
    r.continuousPeakCount = 7;
    s.items.remaining.running = true;
    s.items.remaining.elapsed = 750;
    s.items.remaining.remainingLeq = 96.0 + (i % 29) * 0.1;
    s.items.remaining.leqSoFar = 97.0 + (i % 19) * 0.1;
    s.items.remaining.userPeriodLeq = 95.0 + (i % 23) * 0.1;
    return s;
}

void RepaintAfterReading(benchmark::State& state) {
    CSplRenderer renderer;
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&target);
        renderer.Draw(p, target.rect(), State(0));
    }
    int i = 1;
    for (auto _ : state) {
        QPainter p(&target);
        renderer.Draw(p, target.rect(), State(i++));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["background_builds"] = renderer.BackgroundBuilds();
}
BENCHMARK(RepaintAfterReading)->Unit(benchmark::kMillisecond);

// Every repaint at another size, as while the window is dragged larger.
void RepaintAfterResize(benchmark::State& state) {
    CSplRenderer renderer;
    int i = 0;
    for (auto _ : state) {
        const int w = 1920 - (i % 40) * 3;
        QImage target(w, 1080, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        renderer.Draw(p, target.rect(), State(i++));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(RepaintAfterResize)->Unit(benchmark::kMillisecond);

// A size never seen: no glyph of the fonts' sizes is cached yet.
void FirstPaintAtNewSize(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        CSplRenderer renderer;
        QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        renderer.Draw(p, target.rect(), State(i++));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(FirstPaintAtNewSize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
