// Loading a fourteen-day log against reading the same bytes with one fread,
// for a generic log and for a British one (period Leq recomputed and the
// rolling Leq of every record, over the longest window, 480 minutes).
// Target: either Load at most five times the plain read.

#include "log/CLeqData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

void RemoveLogFiles() {
    std::remove((g_dir + "/fourteen-days.leq").c_str());
    std::remove((g_dir + "/fourteen-days-british.leq").c_str());
    ::rmdir(g_dir.c_str());
}

std::string MakeLog(const char* name, bool british) {
    if (g_dir.empty()) {
        char dir[] = "/tmp/kalvora-bench-XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        g_dir = dir;
        std::atexit(RemoveLogFiles);
    }
    const std::string p = g_dir + "/" + name;
    CLeqData log;
    if (british) {
        log.info.guideline = leq::kGuidelineBritish;
        SetBritishParams(log.info, BritishParams{900, 0, 28800});
    }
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
}

const std::string& LogFile() {
    static const std::string path = MakeLog("fourteen-days.leq", false);
    return path;
}

const std::string& BritishLogFile() {
    static const std::string path = MakeLog("fourteen-days-british.leq", true);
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

void BM_LoadFourteenDaysBritish(benchmark::State& state) {
    const std::string& p = BritishLogFile();
    CLeqData log;
    for (auto _ : state) {
        bool noData = false;
        if (!log.Load(p, noData) || log.rollingLeq.size() != CLeqData::kReservedRecords)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.rollingLeq.data());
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
BENCHMARK(BM_LoadFourteenDaysBritish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadFourteenDays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
