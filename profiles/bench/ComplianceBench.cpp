// The compliance evaluation of a fourteen-day log, as `kalvora-cli compliance`
// runs it (load, evaluate), for every profile in turn.
// Target: all profiles together in at most 0.2 s.

#include "profiles/Compliance.h"
#include "profiles/ComplianceText.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;

void RemoveLogFile() {
    std::remove((g_dir + "/fourteen-days.leq").c_str());
    ::rmdir(g_dir.c_str());
}

// Fourteen days of records: evening sets above every limit, quiet days, a gap a day.
const std::string& LogFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/kalvora-bench-XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        g_dir = dir;
        std::atexit(RemoveLogFile);
        const std::string p = g_dir + "/fourteen-days.leq";
        CLeqData log;
        log.header.startTime = 1780308000;
        std::uint32_t elapsed = 0;
        for (std::uint32_t i = 0; i < CLeqData::kReservedRecords; ++i) {
            elapsed += (i % 8640 == 4000) ? 70 : 10;
            const double hour = std::fmod(elapsed / 3600.0, 24.0);
            const double level = (hour > 20 || hour < 2 ? 99.0 : 75.0) + 4.0 * std::sin(i * 0.37);
            LogRecord r;
            r.elapsed = elapsed;
            r.intervalLeq = float(level);
            r.levelMean = float(level);
            r.levelMin = float(level - 8);
            r.levelMax = float(level + 9);
            r.sessionLeq = float(level);
            r.duration = 10.0f;
            r.lcPeak = float(level + 25);
            log.records.push_back(r);
        }
        if (!log.Save(p))
            std::abort();
        return p;
    }();
    return path;
}

struct CountingSink : report::ITextSink {
    std::size_t bytes = 0;
    void Drain(std::string& text) override {
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
        text.clear();
    }
};

void BM_ComplianceAllProfiles(benchmark::State& state) {
    const std::string& path = LogFile();
    const bool series = state.range(0) != 0;
    for (auto _ : state) {
        for (const compliance::Profile& p : compliance::Profiles()) {
            CLeqData log;
            bool noData = false;
            if (!log.Load(path, noData))
                state.SkipWithError("cannot load the log");
            const compliance::ComplianceResult r = compliance::EvaluateLog(log, p, p.classes.front(), series);
            if (series) {
                // As the command writes it: piece by piece (to a sink that only counts here).
                CountingSink sink;
                compliance::WriteResultCsv(r, sink);
                benchmark::DoNotOptimize(sink.bytes);
            } else {
                std::string text = compliance::ResultJson(r);
                benchmark::DoNotOptimize(text);
            }
        }
    }
    state.SetLabel(series ? "with the --csv window series" : "verdict (--json)");
}
BENCHMARK(BM_ComplianceAllProfiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
