// Loading a fourteen-day log against reading the same bytes with one fread.
// Target: Load at most five times the plain read.

#include "log/CLeqData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

void RemoveLogFile() {
    std::remove((g_dir + "/fourteen-days.leq").c_str());
    ::rmdir(g_dir.c_str());
}

const std::string& LogFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/kalvora-bench-XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        g_dir = dir;
        std::atexit(RemoveLogFile);
        const std::string p = g_dir + "/fourteen-days.leq";
        CLeqData log;
        for (std::uint32_t i = 0; i < CLeqData::kReservedRecords; ++i) {
            LogRecord r;
            r.elapsed = 10 * (i + 1);
            r.levelMin = 60.0f + float(i % 7);
            r.levelMax = 80.0f + float(i % 11);
            r.levelMean = 70.0f;
            r.sessionLeq = 75.0f;
            r.intervalLeq = 72.0f + float(i % 5);
            r.duration = 10.0f;
            r.lcPeak = 110.0f;
            log.records.push_back(r);
        }
        if (!log.Save(p))
            std::abort();
        return p;
    }();
    return path;
}

void BM_LoadFourteenDays(benchmark::State& state) {
    const std::string& p = LogFile();
    CLeqData log;
    for (auto _ : state) {
        bool noData = false;
        if (!log.Load(p, noData))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.records.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2084 + 39 * CLeqData::kReservedRecords));
}

void BM_FreadFourteenDays(benchmark::State& state) {
    const std::string& p = LogFile();
    std::vector<char> buf(2084 + 39 * CLeqData::kReservedRecords + 1);
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buf.size() - 1));
}

BENCHMARK(BM_LoadFourteenDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadFourteenDays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
