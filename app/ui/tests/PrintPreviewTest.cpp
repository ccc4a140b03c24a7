// The print preview of the main view and the PDF are the same drawing: the
// preview, opened offscreen and grabbed, matches the PDF rendered at the same
// resolution. The comment goes onto the page.

#include "app/ui/tests/ShellTestSupport.h"
#include "viewer/ui/CLogFrame.h"
#include "viewer/ui/ReportPage.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace shelltest;
using testsupport::TempDir;

namespace {

// The white page inside the preview's grey surround.
QRect PageIn(const QImage& grab) {
    QRect box;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (qGray(grab.pixel(x, y)) >= 250)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Mean absolute grey difference per pixel, 0 .. 255, over the rows from `top` to `bottom`.
double MeanDifference(const QImage& a, const QImage& b, int top = 0, int bottom = -1) {
    if (bottom < 0)
        bottom = a.height();
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * (bottom - top));
}

}  // namespace

TEST(PrintPreview, ShowsTheSamePageAsThePdf) {
    TempDir dir;
    Shell s;
    s.frame->show();
    ASSERT_TRUE(s.core().OpenLogForViewing(WriteLog(dir.file("stored.leq"), 400), "failed"));
    s.view().PrintComment() = "Stage left, row 12\nsecond line";
    s.view().Printer().setPageSize(QPageSize(QPageSize::A4));
    s.view().Printer().setPageOrientation(QPageLayout::Portrait);
    s.view().Printer().setPageMargins(QMarginsF(0, 0, 0, 0));  // as the PDF, which has no unprintable edge

    QImage grab;
    QTimer::singleShot(0, [&] {
        QPrintPreviewDialog* dialog = s.view().PrintPreview();
        ASSERT_NE(dialog, nullptr);
        dialog->resize(1100, 1400);
        auto* widget = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        widget->setZoomFactor(1.0);  // the page at the screen's resolution
        QApplication::processEvents();
        widget->updatePreview();
        QApplication::processEvents();
        grab = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        dialog->reject();
    });
    ASSERT_TRUE(s.view().OnCommand(57609));
    ASSERT_FALSE(grab.isNull());
    if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
        grab.save(QString::fromUtf8(out) + "/preview.png");

    // The same page through the PDF writer, at the preview's resolution.
    const std::string pdf = dir.file("page.pdf");
    {
        CMutexLock lock(s.core().Log());
        ReportViewState view;
        s.view().GraphPage().FillReportView(view);
        view.comment = s.view().PrintComment();
        const ReportPageContent content =
            viewer::LogReportContent(s.core().Log(), nullptr, s.view().GraphPage().GraphState(), view);
        std::string error;
        ReportPdfOptions options;
        options.dpi = s.view().Printer().resolution();  // the page drawn at the printer's resolution
        ASSERT_TRUE(WriteReportPdf(pdf, content, options, &error)) << error;
    }
    const QRect page = PageIn(grab);
    ASSERT_GT(page.width(), 300);
    const int dpi = static_cast<int>(std::lround(page.width() / (210.0 / 25.4)));
    ASSERT_EQ(0, testsupport::RunCommand({"pdftoppm", "-r", std::to_string(dpi), "-png", "-singlefile", pdf,
                                          dir.file("page")}));
    QImage rendered = QImage(QString::fromStdString(dir.file("page.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(rendered.isNull());
    if (const char* out = std::getenv("KALVORA_SAVE_IMAGES"))
        rendered.save(QString::fromUtf8(out) + "/preview-pdf.png");
    EXPECT_NEAR(rendered.width(), page.width(), 3);
    EXPECT_NEAR(rendered.height(), page.height(), 4);
    // The grid's hairlines at the printer's resolution come out differently in
    // the two rasterisers; the heading, the block, the comment and the footer
    // (everything below the graph's legend) are compared.
    const QImage shown = grab.copy(page).scaled(rendered.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int below = rendered.height() * 43 / 100;
    // At a quarter of the size, so a pixel's shift of the text does not count.
    const QSize quarter = rendered.size() / 4;
    const QImage shownSmall = shown.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage renderedSmall = rendered.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage blank(quarter, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const double same = MeanDifference(shownSmall, renderedSmall, below / 4);
    const double none = MeanDifference(blank, renderedSmall, below / 4);
    std::printf("below the graph: %.2f against %.2f for a blank page\n", same, none);
    EXPECT_LT(same, none / 2);
    // The curve is in the same place: the red pixels of the graph overlap.
    int red = 0, both = 0;
    for (int y = 0; y < below; ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb a = rendered.pixel(x, y), b = shown.pixel(x, y);
            const bool ra = qRed(a) > 160 && qGreen(a) < 110, rb = qRed(b) > 160 && qGreen(b) < 110;
            red += ra;
            both += ra && rb;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(both, red / 3);
}
