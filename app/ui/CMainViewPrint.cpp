// The main view's printout commands: the comment, print, preview, page set-up
// and the PDF, all drawing the one page of viewer/ui.

#include "app/ui/CMainView.h"
#include "base/CThread.h"
#include "report/ui/CGuidelineDialogs.h"
#include "viewer/PrintSetup.h"
#include "viewer/ui/CLogFrame.h"
#include "viewer/ui/ReportPage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

// Made on first use and kept for the view's lifetime, so the paper and orientation chosen in one
// dialog are still there for the next print, preview or PDF. The kept set-up is read just this
// once; later calls return the same object.
QPrinter& CMainView::Printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        viewer::PrintSetup kept;
        kept.Load();
        if (!kept.printer.empty())
            m_printer->setPrinterName(QString::fromStdString(kept.printer));
        // The paper is kept as Qt's page size key, so the ids are walked until one has that key.
        // With no match the printer's default size stays.
        for (int id = 0; id < QPageSize::LastPageSize; ++id) {
            const QPageSize size(static_cast<QPageSize::PageSizeId>(id));
            if (size.key().toStdString() == kept.paper) {
                m_printer->setPageSize(size);
                break;
            }
        }
        m_printer->setPageOrientation(kept.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    return *m_printer;
}

// Reads m_printer without creating it, so Printer() must have been called before, as
// PrintSetupCommand() does.
void CMainView::KeepPageSetup() {
    viewer::PrintSetup kept;
    kept.printer = m_printer->printerName().toStdString();
    kept.paper = m_printer->pageLayout().pageSize().key().toStdString();
    kept.landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    // Without this right to save, the new set-up still holds in m_printer until the view goes.
    if (m_core->SavesSettings())
        kept.Save();
}

ReportViewState CMainView::PrintView() const {
    ReportViewState view;
    m_graph->FillReportView(view);
    // Set after FillReportView(), so that the main view's unit and comment win over whatever the
    // graph page filled in.
    view.fahrenheit = m_core->Settings().fahrenheit;
    view.comment = m_core->Settings().printComment;
    return view;
}

void CMainView::PaintReportPage(QPainter& painter, const QRect& page, double dpiX, double dpiY, bool preview) {
    CLeqData& log = m_core->Log();
    const ReportViewState view = PrintView();
    // Held until the page is drawn, so content and drawing come from one state of the log.
    CMutexLock lock(m_core->Log());
    const ReportPageContent content = viewer::LogReportContent(log, nullptr, m_graph->GraphState(), view, preview);
    DrawReportPage(painter, page, dpiX, dpiY, content);
}

namespace {

// The page onto a printer: its printable area at the printer's resolution.
void PrintOn(CMainView& view, QPrinter& printer, bool preview) {
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // The painter's origin on a printer is already the corner of the printable area, so just the
    // size is taken. With half-inch margins at 600 dpi the rectangle starts at (300, 300); passing
    // that on would apply the margins twice.
    const QRect page(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    view.PaintReportPage(painter, page, printer.logicalDpiX(), printer.logicalDpiY(), preview);
    painter.end();
}

}  // namespace

void CMainView::CommentCommand() {
    CPrintoutComment form(this);
    // PrintComment() refers to the setting itself, not to a copy; the settings are written out
    // when the form reports true.
    if (form.EditComment(PrintComment()))
        m_core->SaveSettings();
}

void CMainView::PrintCommand() {
    QPrinter& printer = Printer();
    // The report is a single page, so the range is fixed to 1-1 here and in the dialog's limits.
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintOn(*this, printer, false);
}

void CMainView::PrintPreviewCommand() {
    QPrintPreviewDialog dialog(&Printer(), this);
    // Points to a dialog on the stack, so it must be cleared as soon as exec() returns.
    m_preview = &dialog;
    // Emitted whenever the preview needs its pages again, for example after a change of
    // orientation, so the page is drawn anew from the current log.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintOn(*this, *printer, true); });
    dialog.exec();
    m_preview = nullptr;
}

void CMainView::PrintSetupCommand() {
    QPageSetupDialog dialog(&Printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        KeepPageSetup();
}

void CMainView::ExportPdfCommand() {
    const QString logPath = QString::fromStdString(m_core->Log().path);
    // Just the last suffix is replaced: /logs/run.1.csv proposes /logs/run.1.pdf.
    QString proposed = logPath.isEmpty() ? QStringLiteral("report.pdf")
                                         : QFileInfo(logPath).path() + u'/' + QFileInfo(logPath).completeBaseName() +
                                               QStringLiteral(".pdf");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), proposed,
                                                      QStringLiteral("PDF files (*.pdf);;All files (*)"));
    if (path.isEmpty())
        return;
    // Canonical paths see through links and relative parts, so another name for the log is caught
    // too. A file that does not exist yet has an empty canonical path and so differs from an
    // existing log.
    if (!logPath.isEmpty() && QFileInfo(path).canonicalFilePath() == QFileInfo(logPath).canonicalFilePath()) {
        QMessageBox::warning(this, QStringLiteral("Kalvora"), QStringLiteral("The PDF would replace the log."));
        return;
    }
    const QPageLayout layout = Printer().pageLayout();
    ReportPdfOptions options;
    options.landscape = layout.orientation() == QPageLayout::Landscape;
    // Letter is the one paper told apart; any other size leaves this option false.
    options.letter = layout.pageSize().id() == QPageSize::Letter;
    CLeqData& log = m_core->Log();
    const ReportViewState view = PrintView();
    std::string error;
    bool written;
    {
        // The block ends the lock before the warning below, whose event loop would otherwise run
        // with the log held.
        CMutexLock lock(m_core->Log());
        const ReportPageContent content = viewer::LogReportContent(log, nullptr, m_graph->GraphState(), view);
        written = WriteReportPdf(path.toStdString(), content, options, &error);
    }
    if (!written)
        QMessageBox::warning(this, QStringLiteral("Kalvora"),
                             QStringLiteral("Failed to export the PDF!\n\n%1").arg(QString::fromStdString(error)));
}
