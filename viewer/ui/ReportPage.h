#pragma once
// The one-page report: heading, the log graph, the information block, the
// comment and the footer, composed on any paint device (printer, preview, PDF,
// image). The graph is drawn by the caller's renderer into the rectangle given.
// Qt Gui only: the command-line tool writes the page without widgets.

#include "base/CThread.h"
#include "log/CLeqData.h"
#include "report/PrintBlock.h"
#include "report/ReportViewState.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <QRect>

#include <functional>
#include <string>

class QPainter;

struct ReportPageContent {
    bool swedish = false;          // guideline 3: Swedish heading and comment label
    std::string started;           // the log's start as the heading shows it
    bool hasBlock = false;         // false when the block cannot be drawn (it is left out)
    PrintBlock block;
    std::string comment;           // UTF-8; line feeds separate lines
    std::string notice;            // right end of the footer
    std::string coverage;          // under the graph when the log has gaps (UTF-8); empty: no line
    // Draws the log graph for print into the rectangle.
    std::function<void(QPainter&, const QRect&)> drawGraph;
};

// Where the parts of the page went; for tests and previews.
struct ReportPageLayout {
    QRect area;      // inside the margins
    QRect graph;
    QRect block;
    QRect coverage;  // empty without the coverage line
    int footerY = 0;
    int commentLines = 0;  // comment lines drawn
    bool landscape = false;
};

// Composes the page on `painter` over the printable `page` of a device with
// the given resolution (dots per inch in x and y).
ReportPageLayout DrawReportPage(QPainter& painter, const QRect& page, double dpiX, double dpiY,
                                const ReportPageContent& content);

inline constexpr const char* kReportNotice = "Kalvora sound level logger - measured values as recorded";

// Writes the page into a PDF (text embedded, selectable) at `path`: whole or not
// at all, never half a file. False with `error` set when it cannot be written.
struct ReportPdfOptions {
    bool landscape = false;
    bool letter = false;  // US Letter instead of A4
    int dpi = 300;
};
bool WriteReportPdf(const std::string& path, const ReportPageContent& content, const ReportPdfOptions& options,
                    std::string* error);

namespace viewer {

// The page of a log as the desktop prints it and the command-line tool writes
// it: the heading's start, the block of the log's guideline, the comment of
// `view` and the graph drawn for print with the page's curves and zoom. The
// content refers to `log` and `lock`, which must outlive it; the caller holds
// the log's lock while it builds and draws the page. `preview` marks a print preview.
ReportPageContent LogReportContent(CLeqData& log, CMutex* lock, const LogGraphState& state,
                                   const ReportViewState& view, bool preview = false);

}  // namespace viewer
