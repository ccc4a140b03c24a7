/*
 * Draws a log as a single printed page and saves it as a PDF, without a window. The options are
 * checked first, so a wrong one ends as a usage error before the log is opened. Opening the log
 * also fills the selection in the graph state, and the report view is derived from that state.
 * Content and page format then go to the PDF writer, whose reason for a failure becomes the
 * command's message.
 */
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"
#include "tools/cli/LogDrawing.h"

#include "base/FileIO.h"
#include "viewer/ui/ReportPage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: kalvora-cli report LOG.leq -o REPORT.pdf [OPTIONS]\n"
    "\n"
    "Writes the one-page report of a log, as the desktop program prints it, into\n"
    "a PDF: heading, log graph with its legend, the information block of the\n"
    "log's guideline, the comment and the footer. The text is embedded.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the PDF to write (replaced only when complete)\n"
    "  --zoom FROM:TO      the zoomed span in elapsed seconds; the graph and the\n"
    "                      block report that span (bounds rounded down to 5 s)\n"
    "  --comment TEXT      the printout comment (line feeds start new lines)\n"
    "  --fahrenheit        temperatures in degrees Fahrenheit\n"
    "  --landscape         landscape page (default portrait)\n"
    "  --paper SIZE        a4 (default) or letter\n"
    "  -h, --help          this text\n";

int RunReport(CliInvocation& cmd) {
    std::string logPath, output, why;
    if (!LogAndOutputFiles(cmd, "REPORT.pdf", logPath, output, why))
        return cmd.UsageError(why);
    ReportPdfOptions pdf;
    pdf.landscape = cmd.Has("landscape");
    // The number comes from the choice table below: letter is 1, and a missing option counts as 0,
    // a4.
    pdf.letter = cmd.Choice("paper").value_or(0) == 1;
    ZoomSpan zoom;
    if (!ZoomOptionOf(cmd, zoom, why))
        return cmd.UsageError(why);

    // Must come before the writing, which replaces the output file.
    if (OutputIsTheLog(cmd, output, logPath))
        return 1;
    // The page's defaults; the log's own block gives the warning levels and the guideline.
    viewer::LogGraphState state;
    CLeqData log;
    if (const int status = OpenLogForDrawing(cmd, logPath, zoom, log, state.selection))
        return status;
    log.defaultInfo = log.info;
    // Taken after the opening, which sets the selection in state; the command's own options are
    // then laid over it.
    ReportViewState view = viewer::ReportViewOf(state);
    view.fahrenheit = cmd.Has("fahrenheit");
    view.comment = cmd.Text("comment").value_or("");

    // Held in a variable so that it lives through both layout and writing.
    const auto gui = logcmd::HeadlessGui();
    const ReportPageContent content = viewer::LogReportContent(log, nullptr, state, view);
    // The writer's reasons name the file where it matters ("cannot create OUT: ...").
    if (!WriteReportPdf(output, content, pdf, &why))
        return cmd.Fail(why);
    return 0;
}

}  // namespace

extern const CliCommand kReportCommand = {
    "report",
    "write the one-page report of a .leq log into a PDF",
    kUsage,
    {CliText("output"), CliText("zoom"), CliText("comment"), CliChoices("paper", {{"a4", 0}, {"letter", 1}}),
     CliFlag("fahrenheit"), CliFlag("landscape")},
    RunReport};
