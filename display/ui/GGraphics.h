#pragma once
// A drawing surface for the length of one paint.

#include <QPainter>

class GGraphics {
public:
    explicit GGraphics(QPaintDevice* device) : m_painter(device) {}
    QPainter& Painter() { return m_painter; }
    void FillSolidRect(const QRect& rect, const QColor& colour) { m_painter.fillRect(rect, colour); }

private:
    QPainter m_painter;
};
