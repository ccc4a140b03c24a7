/*
 * Writes a log's text report, or hands over to ExportRecordsCsv when --csv is given. RunExport
 * gathers the options into a ReportViewState, which carries them to ExportText. What can be
 * refused without the log's contents is checked first; the zoom is tested against the log once it
 * is loaded. The output is compared with the log before the log is read, so that an export does
 * not replace its own source.
 */
#include "base/Prompt.h"
#include "log/CLeqData.h"
#include "log/SameFile.h"
#include "report/ExportText.h"
#include "viewer/LogGraphMath.h"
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
void ApplySelection(const CLeqData& log, const ZoomSpan& zoom, ReportViewState& view) {
    // Needs a log with at least one record, as back() and front() of an empty vector are
    // undefined. The selection may come out inactive, and RunExport then passes zoomActive as
    // false.
    const viewer::Selection s =
        viewer::SelectionFromTimes(zoom.from, zoom.to, log.records.back().elapsed, log.records.front().duration);
    view.zoomActive = s.active;
    view.zoomStart = s.start;
    view.zoomEnd = s.end;
}

int RunExport(CliInvocation& cli) {
    std::string logPath, output, why;
    if (!LogAndOutputFiles(cli, "OUT.txt", logPath, output, why))
        return cli.UsageError(why);
    if (cli.Has("csv")) {
        // These options shape the text report and are not passed to ExportRecordsCsv, so they are
        // refused rather than silently dropped.
        if (cli.Has("zoom") || cli.Has("report-interval") || cli.Has("comment") || cli.Has("tabs") || cli.Has("fahrenheit") ||
            cli.Has("encoding"))
            return cli.UsageError("--csv writes every record and takes no report options");
        return ExportRecordsCsv(cli, logPath, output);
    }

    ReportViewState view;
    view.tabSeparated = cli.Has("tabs");
    view.fahrenheit = cli.Has("fahrenheit");
    if (auto c = cli.Text("comment"))
        view.comment = *c;
    // The cast holds because the choice table in kExportCommand stores the ExportEncoding values
    // themselves; a choice added there needs a value of that enum.
    if (auto e = cli.Choice("encoding"))
        view.exportEncoding = static_cast<ExportEncoding>(*e);
    // The option's upper bound, 4294967295, is the largest 32-bit value, so the conversion from
    // double stays in range.
    if (auto ri = cli.Number("report-interval"))
        view.reportInterval = static_cast<std::uint32_t>(*ri);
    ZoomSpan zoom;
    if (!ZoomOptionOf(cli, zoom, why))
        return cli.UsageError(why);

    if (OutputIsTheLog(cli, output, logPath))
        return 1;

    CLeqData log;
    if (!cli.LoadLog(logPath, log))
        return 1;
    // Still a usage error, although the span it is tested against is known only after loading.
    if (!ZoomInsideLog(log, zoom, why))
        return cli.UsageError(why);
    if (zoom.given)
        ApplySelection(log, zoom, view);

    CQuietPrompt quiet;
    // SetPrompt is given the address of a local object, so the command line's own prompt must be
    // back in place before this function returns. The result is kept in ok first, so that this
    // happens on success and failure alike.
    SetPrompt(&quiet);
    std::string error;
    const bool ok = ExportText(log, view, output, view.zoomActive, view.reportInterval, view.tabSeparated, &error);
    InstallCliPrompt();
    if (!ok)
        return cli.Fail("failed to export the log: " + error);
    return 0;
}

}  // namespace

extern const CliCommand kExportCommand = {
    "export",
    "write the text report of a .leq log",
    kUsage,
    {CliText("output"), CliText("zoom"), CliWhole("report-interval", 0, 4294967295.0), CliText("comment"),
     CliChoices("encoding",
                {{"windows-1252", static_cast<int>(ExportEncoding::Windows1252)},
                 {"utf-8", static_cast<int>(ExportEncoding::Utf8)},
                 {"utf8", static_cast<int>(ExportEncoding::Utf8), false},
                 {"cp1252", static_cast<int>(ExportEncoding::Windows1252), false}}),
     CliFlag("tabs"), CliFlag("fahrenheit"), CliFlag("csv")},
    RunExport};
