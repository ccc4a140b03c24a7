#pragma once
// What the commands over a log file share: the log and its output, the
// --zoom FROM:TO span in elapsed seconds, and opening the log to draw it.

#include <string>

class CLeqData;
class CliInvocation;
namespace viewer {
struct Selection;
}

// The --zoom span; `given` false without the option.
struct ZoomSpan {
    bool given = false;
    double from = 0, to = 0;
};

// The one log file and the --output of a command over a log; false with the
// usage error's text in `error`, which shows `outputExample` ("-o OUT.txt").
bool LogAndOutputFiles(const CliInvocation& cmd, const char* outputExample, std::string& log, std::string& output,
                       std::string& error);

// True, after saying "the output is the input log", when `output` is the log
// itself (also through a link or another spelling of its path).
bool OutputIsTheLog(const CliInvocation& cmd, const std::string& output, const std::string& log);

// --zoom "FROM:TO" with FROM < TO, when given; false with the usage error's
// text in `error`.
bool ZoomOptionOf(const CliInvocation& cmd, ZoomSpan& zoom, std::string& error);

// False with the usage error's text, which gives the log's span, when a zoom
// is given and no part of it lies within the log (a log with records).
bool ZoomInsideLog(const CLeqData& log, const ZoomSpan& zoom, std::string& error);

// Opens the log a graph or a page is drawn from: its damaged records left out
// by the rule every evaluation follows, the zoom checked against it, its
// British values made (the drawing only reads them) and the zoom selected as
// the graph selects it. 0, or the command's exit status after its one line.
int OpenLogForDrawing(const CliInvocation& cmd, const std::string& path, const ZoomSpan& zoom, CLeqData& log,
                      viewer::Selection& selection);
