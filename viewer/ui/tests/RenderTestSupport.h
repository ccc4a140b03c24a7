#pragma once
// What the viewer's picture tests share: the one GUI application, drawing a
// log into an image, and comparing images with a tolerance.

#include "viewer/ui/CLogGraphRenderer.h"

#include <QColor>
#include <QImage>

#include <string>

namespace vtest {

// Creates the process's QGuiApplication (or uses the QApplication already there).
void EnsureGuiApp();

struct Rendered {
    QImage image;
    viewer::LogGraphFrame frame;
};
Rendered Render(CLeqData& log, const viewer::LogGraphState& state, QSize size = {1280, 720}, unsigned flags = 0);

// Pixels whose channels differ by more than `tolerance`.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance = 0);
bool SameColour(QRgb pixel, const QColor& c, int tolerance = 0);
// Pixels of exactly this colour.
int CountColour(const QImage& image, const QColor& c);

// Compares with viewer/ui/tests/golden/NAME: at most `share` of the pixels may
// differ by more than `tolerance` per channel. KALVORA_UPDATE_GOLDEN=1 rewrites it.
void ExpectGoldenImage(const std::string& name, const QImage& image, int tolerance = 24, double share = 0.004);

}  // namespace vtest
