/*
 * Checks the log, output and zoom arguments of a command over a log file and opens the log ready
 * for drawing. The argument checks leave their reason in `error`, while OutputIsTheLog and
 * OpenLogForDrawing report through the invocation. A zoom is checked twice: ZoomOptionOf looks at
 * its text alone, and ZoomInsideLog compares it with the loaded records.
 */
#include "tools/cli/LogCommandOptions.h"

#include "log/CLeqData.h"
#include "log/SameFile.h"
#include "tools/cli/CliCommand.h"
#include "viewer/LogGraphMath.h"

#include <algorithm>
#include <cstdio>

bool LogAndOutputFiles(const CliInvocation& cmd, const char* outputExample, std::string& log, std::string& output,
                       std::string& error) {
    if (cmd.Positional().size() != 1) {
        error = "expected exactly one log file (see --help)";
        return false;
    }
    log = cmd.Positional().front();
    output = cmd.Text("output").value_or("");
    if (output.empty()) {
        error = std::string("the output file is missing: -o ") + outputExample;
        return false;
    }
    return true;
}

bool OutputIsTheLog(const CliInvocation& cmd, const std::string& output, const std::string& log) {
    if (!IsSameFile(output, log))
        return false;
    cmd.Fail(kOutputIsInputText);
    return true;
}

bool ZoomOptionOf(const CliInvocation& cmd, ZoomSpan& zoom, std::string& error) {
    const auto text = cmd.Text("zoom");
    zoom.given = text.has_value();
    if (!text)
        return true;
    // "10:20" gives 10 and 20. In "1:2:3" the second part is "2:3", which ParseNumberOption
    // refuses, as it does the empty part of "10:".
    const auto colon = text->find(':');
    if (colon == std::string::npos) {
        error = "--zoom needs FROM:TO in elapsed seconds, not '" + *text + "'";
        return false;
    }
    if (!ParseNumberOption("zoom", text->substr(0, colon), 0, 4294967295.0, false, zoom.from, error) ||
        !ParseNumberOption("zoom", text->substr(colon + 1), 0, 4294967295.0, false, zoom.to, error))
        return false;
    if (zoom.from >= zoom.to) {
        error = "--zoom: FROM must be less than TO";
        return false;
    }
    return true;
}

bool ZoomInsideLog(const CLeqData& log, const ZoomSpan& zoom, std::string& error) {
    if (!zoom.given)
        return true;
    const double from = zoom.from, to = zoom.to;
    // The elapsed time counts to the end of a record, so the log starts one duration before the
    // first: elapsed 70 with duration 60 starts at 10. front() and back() need at least one
    // record.
    const LogRecord& first = log.records.front();
    const double start = std::max(0.0, double(first.elapsed) - double(first.duration));
    const double end = log.records.back().elapsed;
    // A partial overlap is enough: in a log from 0 to 600 s, 500:900 passes, while 600:900 only
    // touches the end and is refused.
    if (from < end && to > start)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "--zoom %.15g:%.15g lies outside the log, which spans %.15g to %.15g s", from, to,
                  start, end);
    error = text;
    return false;
}

int OpenLogForDrawing(const CliInvocation& cmd, const std::string& path, const ZoomSpan& zoom, CLeqData& log,
                      viewer::Selection& selection) {
    if (!cmd.LoadLog(path, log))
        return 1;
    // Runs before the zoom check, so the span is measured on the records that remain and an
    // emptied log never reaches front() or back().
    if (const std::size_t damaged = log.LeaveOutDamagedRecords(); log.records.empty())
        return cmd.Fail("cannot read " + path + ": no usable record (" + std::to_string(damaged) + " damaged)");
    std::string why;
    if (!ZoomInsideLog(log, zoom, why))
        return cmd.UsageError(why);
    log.EnsureBritishValues();
    // Without a zoom, `selection` stays as the caller passed it.
    if (zoom.given) {
        selection =
            viewer::SelectionFromTimes(zoom.from, zoom.to, log.records.back().elapsed, log.records.front().duration);
        viewer::ApplySelection(log, selection);
    }
    return 0;
}
