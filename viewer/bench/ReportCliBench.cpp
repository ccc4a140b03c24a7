// `kalvora-cli report` of a fourteen-day log (120 960 records) into an A4 PDF,
// the whole command from start to exit (target 1 s), and the page alone.

#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/ReportPage.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    const char* d = std::getenv("KALVORA_BENCH_DIR");
    return d && *d ? d : "/tmp";
}

// kalvora-cli lies beside this program.
std::string Cli() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the length comes from its result; a failure gives an
    // empty string.
    std::string self(buf, n > 0 ? std::size_t(n) : 0);
    // Cuts after the last slash: /a/b/bench becomes /a/b/kalvora-cli. With an empty path rfind
    // gives npos, npos + 1 wraps to 0, and the bare name remains.
    return self.substr(0, self.rfind('/') + 1) + "kalvora-cli";
}

// Writes the log on the first call and hands out only its path afterwards, so both benchmarks read
// the same file.
const std::string& FortnightPath() {
    static const std::string path = [] {
        const std::string p = Folder() + "/kalvora-bench-report-fortnight.leq";
        vtest::LogShape s;
        s.records = 120960;
        CLeqData log;
        std::string why;
        if (!vtest::MakeLog(p, s, log, &why))
            std::fprintf(stderr, "cannot make the log: %s\n", why.c_str());
        return p;
    }();
    return path;
}

void BM_CliReportFortnight(benchmark::State& state) {
    const std::string out = Folder() + "/kalvora-bench-report.pdf";
    // Asking for the path here creates the log before timing starts. The quotes keep folders with
    // spaces as one argument.
    const std::string command = "'" + Cli() + "' report '" + FortnightPath() + "' -o '" + out + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("kalvora-cli report failed");
    }
    std::remove(out.c_str());
}

void BM_PdfPageFortnight(benchmark::State& state) {
    CLeqData log;
    bool noData = false;
    // Loaded once outside the loop, so only building the content and writing the PDF are timed.
    log.Load(FortnightPath(), noData);
    const std::string out = Folder() + "/kalvora-bench-page.pdf";
    for (auto _ : state) {
        const viewer::LogGraphState page;
        const ReportViewState view = viewer::ReportViewOf(page);
        const ReportPageContent content = viewer::LogReportContent(log, nullptr, page, view);
        std::string error;
        if (!WriteReportPdf(out, content, ReportPdfOptions{}, &error))
            state.SkipWithError(error.c_str());
    }
    std::remove(out.c_str());
}

BENCHMARK(BM_CliReportFortnight)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PdfPageFortnight)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication, which reads the variable as it starts; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removed only after the benchmarks have run, since both need the file.
    std::remove(FortnightPath().c_str());
    return 0;
}
