#pragma once
// "Export Log": the text report of a log written to a file by the writer of
// its guideline, and the pieces of the command around it.

#include "log/CLeqData.h"
#include "report/CPrintLogBritish1.h"
#include "report/CPrintLogGeneric.h"
#include "report/CPrintLogSPINFO2.h"
#include "report/ReportViewState.h"

#include <cstdint>
#include <string>

// The three writers a log view holds.
class CReportWriters {
public:
    CReportWriters(CLeqData& log, const ReportViewState& view)
        : generic(log, view), british(log, view), spinfo(log, view), m_log(log) {}

    // The text report's and the printed block's writer of the log's guideline
    // (the table in report/GuidelineWriters.cpp).
    IPrintLog& TextWriter();
    IPrintLog& PrintWriter();

    CPrintLogGeneric generic;
    CPrintLogBritish1 british;
    CPrintLogSPINFO2 spinfo;

private:
    CLeqData& m_log;
};

inline constexpr const char* kExportFailedText = "Failed to export the log!\n\nTip: Try to save on another drive.";
inline constexpr const char* kExportLogFailedText = "Failed to export logfile! ";
inline constexpr const char* kNotEnoughMemoryText = "not enough memory";
inline constexpr const char* kExportZoomQuestion =
    "Do you only want to export the zoomed area?\n\nSelect No if you want to export the whole log.";

// The desktop command's box for an output that is the log itself.
inline constexpr const char* kExportOntoLogText =
    "The export would replace the log itself!\n\nPlease choose another file name for the text report.";

// Writes the report to `path`, never over the log's own file (`error` is then
// kOutputIsInputText). The file appears complete or not at all: the
// report goes to a temporary file in the same folder, which is synced and then
// renamed over the target. A file that cannot be created gives false without
// a message; a report or write failure removes the temporary file, leaves any
// earlier file at `path` as it was, and shows kExportFailedText. `error`, when
// given, receives a one-line reason.
bool ExportText(CLeqData& log, const ReportViewState& view, const std::string& path, bool zoomOnly,
                std::uint32_t reportInterval, bool tabSeparated, std::string* error = nullptr);

// The command's question when a zoom is active (Yes/No/Cancel).
enum class ZoomExportChoice { WholeLog, ZoomedOnly, Cancel };
ZoomExportChoice AskZoomExport(bool zoomActive);

// The log's path with its extension replaced by ".txt" (unchanged without one).
std::string ProposedExportPath(const std::string& logPath);

// The command after the file dialog: ExportText with the view's report
// interval and tab setting, and kExportLogFailedText when it fails;
// kExportOntoLogText when `path` is the log itself.
bool ExportLog(CLeqData& log, const ReportViewState& view, const std::string& path, bool zoomOnly);
