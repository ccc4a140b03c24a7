// Exporting a fourteen-day log as text, beside writing the same number of
// bytes with one fwrite. Both end with the file synced, as the export does,
// and both write to the same folder, which must be on a real disk: on a tmpfs
// fsync costs nothing and the comparison says nothing. KALVORA_BENCH_DIR names
// the folder (default: the current one).
// Target: the export takes at most twice as long; the last line says.

#include "log/LeqMath.h"
#include "report/ExportText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRecords = 120960;

constexpr long kTmpfsMagic = 0x01021994;

std::string Folder() {
    const char* d = std::getenv("KALVORA_BENCH_DIR");
    return d && *d ? d : ".";
}

bool OnRealDisk(benchmark::State& state) {
    struct statfs fs {};
    if (::statfs(Folder().c_str(), &fs) != 0) {
        state.SkipWithError("the bench folder cannot be examined");
        return false;
    }
    if (fs.f_type == kTmpfsMagic) {
        state.SkipWithError("the bench folder is on a tmpfs: set KALVORA_BENCH_DIR to a folder on a disk");
        return false;
    }
    return true;
}

CLeqData& FourteenDayLog() {
    static CLeqData* log = [] {
        auto* l = new CLeqData;
        l->path = "/logs/fortnight.leq";
        l->header.startTime = 1768481520;
        l->info = MakeDefaultInfo();
        double L = 0;
        for (std::size_t i = 0; i < kRecords; ++i) {
            LogRecord r;
            r.elapsed = std::uint32_t(10 * (i + 1));
            r.duration = 10;
            const double li = 70.0 + double((i * 7919) % 300) / 10.0;
            r.intervalLeq = float(li);
            r.levelMean = float(li - 0.7);
            r.levelMin = float(li - 6.3);
            r.levelMax = float(li + 4.6);
            r.lcPeak = float(li + 21.4);
            r.overload = (i % 997) == 0;
            L = i == 0 ? li : leqmath::CombineLeq(L, 10.0 * double(i), li, 10.0);
            r.sessionLeq = float(L);
            l->records.push_back(r);
            l->overallMax = std::max(l->overallMax, double(r.levelMax));
        }
        l->selectionLeq.assign(kRecords, 0.0f);
        return l;
    }();
    return *log;
}

std::size_t ReportSize() {
    static const std::size_t size = [] {
        ReportViewState view;
        CPrintLogGeneric w(FourteenDayLog(), view);
        std::string s;
        w.WriteTextReport(s, false, 0, false);
        return s.size();
    }();
    return size;
}

void BM_ExportText(benchmark::State& state) {
    CLeqData& log = FourteenDayLog();
    ReportViewState view;
    const std::string path = Folder() + "/kalvora-bench-export.txt";
    if (!OnRealDisk(state))
        return;
    for (auto _ : state) {
        if (!ExportText(log, view, path, false, 0, false)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ReportSize()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

void BM_FwriteSameSize(benchmark::State& state) {
    const std::string buffer(ReportSize(), 'x');
    const std::string path = Folder() + "/kalvora-bench-fwrite.txt";
    if (!OnRealDisk(state))
        return;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size() || std::fflush(f) != 0 ||
            ::fsync(fileno(f)) != 0) {
            state.SkipWithError("write failed");
            if (f)
                std::fclose(f);
            break;
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
    ::unlink(path.c_str());
}
BENCHMARK(BM_FwriteSameSize)->Unit(benchmark::kMillisecond);

// The text alone, without the file: where the export's time goes.
void BM_WriteTextReportInMemory(benchmark::State& state) {
    CLeqData& log = FourteenDayLog();
    ReportViewState view;
    CPrintLogGeneric w(log, view);
    for (auto _ : state) {
        std::string s;
        w.WriteTextReport(s, false, 0, false);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_WriteTextReportInMemory)->Unit(benchmark::kMillisecond);

// The console's table, and the wall-clock milliseconds of each run kept for the verdict.
class CVerdictReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1.0 : 1e-6);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CVerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto e = reporter.ms.find("BM_ExportText"), w = reporter.ms.find("BM_FwriteSameSize");
    if (e != reporter.ms.end() && w != reporter.ms.end() && w->second > 0) {
        const double ratio = e->second / w->second;
        std::printf("ExportText %.1f ms, fwrite + fsync of the same %zu bytes %.1f ms in %s: %.2f times (target 2): %s\n",
                    e->second, ReportSize(), w->second, Folder().c_str(), ratio, ratio <= 2.0 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
