// Loading a fourteen-day log against reading the same bytes with one fread,
// for a generic log and for a British one, and for a generic one into a new
// log object (nothing of an earlier load reused). Target: each Load at most
// three times the plain read. A British log's period and rolling Leq (over the
// longest window, 480 minutes) are worked out on first need; their time is
// shown apart, as the graph, the British report and the CSV export pay it once.

#include "log/CLeqData.h"
#include "tests/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;
std::map<std::string, double> g_ms;  // the fastest time per benchmark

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

constexpr std::int64_t kFileBytes = 2084 + 39 * std::int64_t(CLeqData::kReservedRecords);

template <typename Body>
void Timed(benchmark::State& state, const char* name, Body body) {
    double best = 1e300;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body(state);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileBytes);
    auto it = g_ms.find(name);
    if (it == g_ms.end() || best < it->second)
        g_ms[name] = best;
}

void BM_LoadFourteenDays(benchmark::State& state) {
    const std::string& p = LogFile();
    CLeqData log;
    Timed(state, "generic", [&](benchmark::State& s) {
        bool noData = false;
        if (!log.Load(p, noData))
            s.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.records.data());
    });
}

// A log object of its own each time, as a window opening a file has: nothing
// of an earlier load to reuse.
void BM_LoadFourteenDaysFresh(benchmark::State& state) {
    const std::string& p = LogFile();
    Timed(state, "fresh", [&](benchmark::State& s) {
        CLeqData log;
        bool noData = false;
        if (!log.Load(p, noData))
            s.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.records.data());
    });
}

void BM_LoadFourteenDaysBritish(benchmark::State& state) {
    const std::string& p = BritishLogFile();
    CLeqData log;
    Timed(state, "british", [&](benchmark::State& s) {
        bool noData = false;
        if (!log.Load(p, noData) || !log.IsBritish())
            s.SkipWithError("load failed");
        benchmark::DoNotOptimize(log.records.data());
    });
}

// The period and rolling Leq of the whole British log, once it is loaded.
void BM_BritishValuesFourteenDays(benchmark::State& state) {
    const std::string& p = BritishLogFile();
    CLeqData log;
    double best = 1e300;
    for (auto _ : state) {
        state.PauseTiming();
        bool noData = false;
        if (!log.Load(p, noData))
            state.SkipWithError("load failed");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        log.EnsureBritishValues();
        best = std::min(best,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (log.rollingLeq.size() != CLeqData::kReservedRecords)
            state.SkipWithError("no rolling Leq");
        benchmark::DoNotOptimize(log.rollingLeq.data());
    }
    g_ms["british values"] = best;
}

void BM_FreadFourteenDays(benchmark::State& state) {
    const std::string& p = LogFile();
    std::vector<char> buf(kFileBytes + 1);
    Timed(state, "fread", [&](benchmark::State&) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf.data());
    });
}

BENCHMARK(BM_FreadFourteenDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFourteenDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFourteenDaysBritish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFourteenDaysFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BritishValuesFourteenDays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!testsupport::RunBenchmarks(argc, argv))
        return 1;
    // The verdict on the fastest iteration of each: a busy machine slows some of them.
    const auto ms = [](const char* name) {
        const auto it = g_ms.find(name);
        return it == g_ms.end() ? 0.0 : it->second;
    };
    const double fread = ms("fread");
    if (fread <= 0)
        return 0;
    const struct {
        const char* name;
        const char* what;
    } loads[] = {{"generic", "generic log"}, {"british", "British log"}, {"fresh", "generic log into a new log object"}};
    for (const auto& load : loads) {
        if (ms(load.name) <= 0)
            continue;
        const double ratio = ms(load.name) / fread;
        std::printf("Load of the fourteen-day %s %.2f ms, one fread %.2f ms: %.2f times (target 3): %s\n", load.what,
                    ms(load.name), fread, ratio, ratio <= 3.0 ? "met" : "NOT MET");
    }
    if (ms("british values") > 0)
        std::printf("Period and rolling Leq of the British log, on first need: %.2f ms\n", ms("british values"));
    return 0;
}
