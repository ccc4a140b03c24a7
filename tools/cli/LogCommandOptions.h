#pragma once
// What the commands over a log file share: the log and its output, and the
// --zoom FROM:TO span in elapsed seconds.

#include <string>

class CLeqData;
class CliInvocation;

// The one log file and the --output of a command over a log; false with the
// usage error's text in `error`, which shows `outputExample` ("-o OUT.txt").
bool LogAndOutputFiles(const CliInvocation& cmd, const char* outputExample, std::string& log, std::string& output,
                       std::string& error);

// True, after saying "the output is the input log", when `output` is the log
// itself (also through a link or another spelling of its path).
bool OutputIsTheLog(const CliInvocation& cmd, const std::string& output, const std::string& log);

// "FROM:TO" with FROM < TO; false with the usage error's text in `error`.
bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& error);

// False with the usage error's text, which gives the log's span, when no part
// of FROM:TO lies within the log (a log with records).
bool ZoomInsideLog(const CLeqData& log, double from, double to, std::string& error);
