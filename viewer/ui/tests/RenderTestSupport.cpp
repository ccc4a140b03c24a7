/*
 * Draws log graphs into off-screen images and compares pictures, either with one another, with a
 * colour or with a stored PNG. Render() prepares the log and returns the picture together with its
 * frame, and the comparison helpers count pixels, so a test can allow a small number of
 * deviations. Everything rests on a running QGuiApplication, which Render() creates if there is
 * none.
 */
#include "viewer/ui/tests/RenderTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vtest {

namespace {
// Qt keeps a reference to argc and uses argv for as long as the application lives, so these sit at
// file scope and not on a function's stack.
int g_argc = 1;
char g_name[] = "kalvora-viewer-tests";
char* g_argv[] = {g_name, nullptr};
}  // namespace

// A process may hold only one application object, so one created elsewhere, such as a QApplication
// for widget tests, is used as it is.
void EnsureGuiApp() {
    if (!QGuiApplication::instance())
        new QGuiApplication(g_argc, g_argv);  // lives until the process ends
}

Rendered Render(CLeqData& log, const viewer::LogGraphState& state, QSize size, unsigned flags) {
    EnsureGuiApp();
    Rendered r;
    r.image = QImage(size, QImage::Format_RGB32);
    // What the page does when it opens a log and takes a selection; the drawing only reads.
    log.EnsureBritishValues();
    // Changes the caller's log: its selection follows state after the call, and an inactive
    // selection clears an earlier one.
    viewer::ApplySelection(log, state.selection);
    QPainter p(&r.image);
    r.frame = viewer::DrawLogGraph(p, QRect(QPoint(0, 0), size), log, nullptr, state, flags);
    return r;
}

// Counts a pixel once if at least one channel is off by more than tolerance. Pictures of different
// size count as wholly different, which also keeps b from being read outside its bounds.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

bool SameColour(QRgb p, const QColor& c, int tolerance) {
    return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
           std::abs(qBlue(p) - c.blue()) <= tolerance;
}

int CountColour(const QImage& image, const QColor& c) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (SameColour(image.pixel(x, y), c))
                ++n;
    return n;
}

// With the update variable set to something other than empty or "0", the picture is first saved as
// the new golden file and then compared with it like any other.
void ExpectGoldenImage(const std::string& name, const QImage& image, int tolerance, double share) {
    const std::string path = testsupport::SourceDir() + "/viewer/ui/tests/golden/" + name;
    if (const char* up = std::getenv("KALVORA_UPDATE_GOLDEN"); up && *up && std::string(up) != "0") {
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    }
    QImage expected(QString::fromStdString(path));
    ASSERT_FALSE(expected.isNull()) << "missing golden " << path;
    // A loaded PNG may come in another pixel format than the rendered picture, so both are brought
    // to the same one.
    expected = expected.convertToFormat(image.format());
    const int diff = DifferingPixels(expected, image, tolerance);
    // The limit is rounded down: a share of 0.001 of an 800 by 450 picture allows 360 pixels.
    EXPECT_LE(diff, int(share * image.width() * image.height()))
        << name << ": " << diff << " pixels differ from " << path;
}

}  // namespace vtest
