/*
 * Lays out the report page from top to bottom and writes it as a PDF. LogReportContent gathers the
 * texts and the block from the log and leaves the graph as a callback, so the log is read again
 * when DrawReportPage runs it. DrawReportPage moves a running top edge down past each part, while
 * the footer's place is fixed from the bottom and limits the block and the comment lines.
 * WriteReportPdf draws the same page into memory and touches the file only once the PDF is
 * complete.
 */
#include "viewer/ui/ReportPage.h"

#include "log/LogGaps.h"
#include "report/ExportText.h"
#include "report/ui/PrintBlockRenderer.h"

#include "base/FileIO.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

void Rule(QPainter& p, int left, int right, int y) {
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(left, y, right, y);
}

}  // namespace

ReportPageLayout DrawReportPage(QPainter& p, const QRect& page, double dpiX, double dpiY,
                                const ReportPageContent& c) {
    ReportPageLayout out;
    // Compared in inches, since a device can have different resolutions in x and y; a square page
    // counts as portrait.
    out.landscape = page.height() / dpiY < page.width() / dpiX;
    const int inchX = static_cast<int>(dpiX), inchY = static_cast<int>(dpiY);
    QRect area = page;
    // The one-inch margin is at the top in landscape and at the left in portrait, the other three
    // sides get a quarter inch: 300 and 75 dots at 300 dpi.
    if (out.landscape)
        area.adjust(inchX / 4, inchY, -inchX / 4, -inchY / 4);
    else
        area.adjust(inchX, inchY / 4, -inchX / 4, -inchY / 4);
    out.area = area;
    const PrintScale scale{dpiY, false};

    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(Qt::black);

    // Heading.
    const QFont heading = ReportFont(14, true, scale);
    const int hm = QFontMetrics(heading).height();
    p.setFont(heading);
    int top = area.top();
    const QRect headRow(area.left(), top, area.width(), hm);
    p.drawText(headRow, Qt::AlignLeft | Qt::AlignTop, c.swedish ? QStringLiteral("SPL/Leq Logg") : QStringLiteral("SPL/Leq Log"));
    p.drawText(headRow, Qt::AlignRight | Qt::AlignTop,
               (c.swedish ? QStringLiteral("Mätdatum: %1") : QStringLiteral("Log Started: %1")).arg(Utf8Text(c.started)));
    top += hm;
    Rule(p, area.left(), area.right(), top);
    top += hm / 8;

    // Graph and information block.
    const int graphHeight = out.landscape ? area.width() / 4 : area.width() * 3 / 5;
    out.graph = QRect(area.left(), top, area.width(), graphHeight);
    // The callback may leave pen, font or clip changed, hence the save and restore. Without a
    // callback the space stays blank and the parts below keep their place.
    if (c.drawGraph) {
        p.save();
        c.drawGraph(p, out.graph);
        p.restore();
    }
    // QRect::bottom() is the last row inside the rectangle, so the next free row is one further.
    top = out.graph.bottom() + 1;
    const QFont f5 = ReportFont(5, false, scale);
    const QFont f8 = ReportFont(8, false, scale);
    const QFont f10b = ReportFont(10, true, scale);
    const int h5 = QFontMetrics(f5).height();
    const int h8 = QFontMetrics(f8).height();
    const int h10 = QFontMetrics(f10b).height();
    if (!c.coverage.empty()) {
        // The gaps in the log and how much of it was recorded, under the graph.
        p.setFont(f8);
        out.coverage = QRect(area.left(), top, area.width(), h8);
        p.drawText(out.coverage, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Utf8Text(c.coverage));
        top += h8 + h8 / 4;
    }
    out.block = QRect(area.left(), top, area.width(), graphHeight + inchY / 7);
    // Fixed before the block is drawn, because the block's clip and the room for comment lines
    // both depend on it.
    out.footerY = area.bottom() - h5 - h5 / 8;
    if (c.hasBlock) {
        // A long block (the Swedish quarter table on a landscape page) stops at the footer, not over it.
        p.save();
        // The height is held at 0 when the parts above already reach the footer, which leaves
        // nothing of the block visible.
        p.setClipRect(QRect(area.left(), top, area.width(), std::max(0, out.footerY - top)));
        // The block returns where the page goes on; without a block the comment moves up into its
        // place.
        top = DrawPrintBlock(p, out.block, c.block, scale);
        p.restore();
    }

    // Comment and footer.
    if (!c.comment.empty()) {
        top += h10;
        p.setFont(f10b);
        p.drawText(QRect(area.left(), top, area.width(), h10), Qt::AlignLeft | Qt::AlignTop,
                   c.swedish ? QStringLiteral("Kommentar:") : QStringLiteral("Comment:"));
        top += h10 + h10 / 8;
        p.setFont(f8);
        // Runs of printable characters; a tab counts as a space, at most 255 characters a run.
        const QString text = Utf8Text(c.comment);
        QString run;
        int y = top;
        // Draws the collected run as one line without wrapping, and cuts it after 255 characters.
        // False means the line would reach the footer; the loop then ends and the rest of the
        // comment is left out.
        const auto flush = [&] {
            if (y + h8 >= out.footerY)
                return false;
            p.drawText(QRect(area.left(), y, area.width(), h8), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       run.left(255));
            ++out.commentLines;
            run.clear();
            return true;
        };
        bool room = true;
        // Runs one step past the end, where a made-up line feed flushes the last line. "a\tb\n\nc"
        // gives "a b", an empty line and "c", so commentLines is 3. A carriage return is not
        // printable and drops out, so CR LF text works too.
        for (int i = 0; i <= text.size() && room; ++i) {
            const QChar ch = i < text.size() ? text[i] : QChar(u'\n');
            if (ch == u'\n') {
                room = flush();
                y += h8;
            } else if (ch == u'\t') {
                run += u' ';
            } else if (ch.isPrint()) {
                run += ch;
            }
        }
    }
    Rule(p, area.left(), area.right(), out.footerY);
    p.setPen(Qt::black);
    p.setFont(f5);
    const QRect footer(area.left(), out.footerY, area.width(), area.bottom() - out.footerY + 1);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Kalvora"));
    p.drawText(footer, Qt::AlignRight | Qt::AlignBottom, Utf8Text(c.notice));
    p.restore();
    return out;
}

bool WriteReportPdf(const std::string& path, const ReportPageContent& content, const ReportPdfOptions& options,
                    std::string* error) {
    QBuffer buffer;
    // The page is built in memory, so a failure to start it leaves the path untouched. The inner
    // scope ends the painter and the writer before the bytes are read.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Kalvora"));
        pdf.setTitle(content.swedish ? QStringLiteral("SPL/Leq Logg") : QStringLiteral("SPL/Leq Log"));
        pdf.setResolution(options.dpi);
        // No margins here: DrawReportPage takes its own off the full sheet, and a second set would
        // shrink the page.
        pdf.setPageLayout(QPageLayout(QPageSize(options.letter ? QPageSize::Letter : QPageSize::A4),
                                      options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            if (error)
                *error = "cannot start the PDF page";
            return false;
        }
        const QRect page(0, 0, pdf.width(), pdf.height());
        DrawReportPage(painter, page, pdf.logicalDpiX(), pdf.logicalDpiY(), content);
        painter.end();
    }
    fileio::AtomicFile file(".kalvora-report-");
    const QByteArray& bytes = buffer.data();
    // Each step runs only if the one before succeeded, so a failed write is never committed.
    return file.Create(path, error) && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), error) &&
           file.Commit(error);
}

namespace viewer {

ReportPageContent LogReportContent(CLeqData& log, CMutex* lock, const LogGraphState& state,
                                   const ReportViewState& view, bool preview) {
    ReportPageContent c;
    const std::uint32_t guideline = log.info.guideline;
    c.swedish = guideline == leq::kGuidelineSwedish;
    c.started = log.FormatLogClock(true, true, 0, guideline);
    CReportWriters writers(log, view);
    // An empty log has no block, and BuildPrintBlock is then not called at all.
    c.hasBlock = !log.records.empty() && writers.PrintWriter().BuildPrintBlock(c.block);
    c.comment = view.comment;
    c.notice = kReportNotice;
    c.coverage = leq::CoverageLine(log, leq::FindGaps(log.records));
    const unsigned flags = kDrawPrinting | (preview ? kDrawPreview : 0u);
    // The state is copied, so the caller's may go away before the page is drawn; log and lock are
    // held by reference and pointer.
    c.drawGraph = [&log, lock, state, flags](QPainter& p, const QRect& r) {
        DrawLogGraph(p, r, log, lock, state, flags);
    };
    return c;
}

}  // namespace viewer
