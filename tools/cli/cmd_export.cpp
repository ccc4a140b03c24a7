#include "base/Prompt.h"
#include "log/CLeqData.h"
#include "log/SameFile.h"
#include "report/ExportText.h"
#include "viewer/LogGraphMath.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: kalvora-cli export LOG.leq -o OUT.txt [OPTIONS]\n"
    "       kalvora-cli export LOG.leq --csv -o OUT.csv\n"
    "\n"
    "Writes the text report of a log with the writer its guideline selects,\n"
    "byte for byte as \"Export Log\" writes it.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE          the report file to write (replaced only when complete;\n"
    "                             never the log itself)\n"
    "  --zoom FROM:TO             export only this zoomed area, in elapsed seconds; the\n"
    "                             graph's selection rules apply (bounds rounded down to 5 s)\n"
    "  --report-interval SECONDS  one table row per interval (0: every record)\n"
    "  --tabs                     tab-separated text\n"
    "  --encoding windows-1252|utf-8\n"
    "                             characters of the report (default windows-1252);\n"
    "                             both end lines with CR LF, UTF-8 has no byte-order mark\n"
    "  --comment TEXT             the print comment\n"
    "  --fahrenheit               temperatures in degrees Fahrenheit\n"
    "  --csv                      the records as CSV instead (UTF-8, LF; levels with two\n"
    "                             decimals, times ISO 8601 local with their offset)\n"
    "  -h, --help                 this text\n";

// Keeps the core's message boxes off the terminal; the command prints its own line.
class CQuietPrompt : public IPrompt {
public:
    MsgAnswer Show(const std::string&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
};

// The graph's mouse selection rules, as the log graph applies them.
void ApplySelection(const CLeqData& log, double from, double to, ReportViewState& view) {
    const viewer::Selection s =
        viewer::SelectionFromTimes(from, to, log.records.back().elapsed, log.records.front().duration);
    view.zoomActive = s.active;
    view.zoomStart = s.start;
    view.zoomEnd = s.end;
}

}  // namespace

int CmdExport(int argc, char** argv) {
    // The parser knows long options only; -o is the usual short form.
    CliOutputAlias args(argc, argv);

    CliArgs cli(kUsage);
    cli.Value("output");
    cli.Value("zoom");
    cli.Value("report-interval");
    cli.Value("comment");
    cli.Value("encoding");
    cli.Flag("tabs");
    cli.Flag("fahrenheit");
    cli.Flag("csv");
    int code = 0;
    if (!ParseOrExit(cli, args.Argc(), args.Argv(), code))
        return code;

    auto usageError = [](const std::string& text) { return CommandMessage("export", text, 2); };
    std::string logPath, output, why;
    if (!LogAndOutputFiles(cli, "OUT.txt", logPath, output, why))
        return usageError(why);
    if (cli.Has("csv")) {
        if (cli.Get("zoom") || cli.Get("report-interval") || cli.Get("comment") || cli.Has("tabs") || cli.Has("fahrenheit"))
            return usageError("--csv writes every record and takes no report options");
        return ExportRecordsCsv(logPath, output);
    }

    ReportViewState view;
    view.tabSeparated = cli.Has("tabs");
    view.fahrenheit = cli.Has("fahrenheit");
    if (auto c = cli.Get("comment"))
        view.comment = *c;
    if (auto e = cli.Get("encoding")) {
        if (*e == "utf-8" || *e == "UTF-8" || *e == "utf8")
            view.exportEncoding = ExportEncoding::Utf8;
        else if (*e == "windows-1252" || *e == "cp1252")
            view.exportEncoding = ExportEncoding::Windows1252;
        else
            return usageError("--encoding must be windows-1252 or utf-8, not '" + *e + "'");
    }
    if (auto ri = cli.Get("report-interval")) {
        double seconds = 0;
        if (!ParseNumberOption("report-interval", *ri, 0, 4294967295.0, true, seconds, why))
            return usageError(why);
        view.reportInterval = static_cast<std::uint32_t>(seconds);
    }
    double zoomFrom = 0, zoomTo = 0;
    const auto zoom = cli.Get("zoom");
    std::string zoomError;
    if (zoom && !ParseZoomOption(*zoom, zoomFrom, zoomTo, zoomError))
        return usageError(zoomError);

    if (OutputIsTheLog("export", output, logPath))
        return 1;

    CLeqData log;
    bool noData = false;
    if (!log.Load(logPath, noData)) {
        std::fprintf(stderr, "kalvora-cli export: cannot read %s: %s\n", logPath.c_str(),
                     noData ? "the log contains no data" : log.getError().c_str());
        return 1;
    }
    if (zoom)
        ApplySelection(log, zoomFrom, zoomTo, view);

    CQuietPrompt quiet;
    SetPrompt(&quiet);
    std::string error;
    const bool ok = ExportText(log, view, output, view.zoomActive, view.reportInterval, view.tabSeparated, &error);
    InstallCliPrompt();
    if (!ok) {
        std::fprintf(stderr, "kalvora-cli export: failed to export the log: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
