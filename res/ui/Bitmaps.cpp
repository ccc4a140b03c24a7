/*
 * Draws the button pictures in code instead of loading them. LoadBitmap picks a shape and its
 * colours by resource number, and each shape starts from Blank, whose magenta background the
 * buttons take as transparent.
 */
#include "res/ui/Bitmaps.h"

#include <QPainter>
#include <QPainterPath>

namespace res {
namespace {

constexpr int kSize = 18;

QImage Blank() {
    QImage img(kSize, kSize, QImage::Format_RGB32);
    img.fill(kTransparent);
    return img;
}

// Pixel-exact shapes without antialiasing: the magenta key must stay exact.
QImage Disc(QColor fill, QColor rim) {
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(QPen(rim, 1));
    p.setBrush(fill);
    p.drawEllipse(QRect(2, 2, 13, 13));
    // a small highlight so the disc reads as a lamp
    p.setPen(Qt::NoPen);
    // lighter(150) raises the brightness by half, so the highlight follows the lamp's own colour.
    p.setBrush(fill.lighter(150));
    p.drawEllipse(QRect(5, 5, 4, 3));
    return img;
}

QImage Square(QColor fill, QColor rim) {
    QImage img = Blank();
    QPainter p(&img);
    // The rim is the outer square showing through: the fill is 10 wide inside 12, leaving one
    // pixel on each side.
    p.fillRect(QRect(3, 3, 12, 12), rim);
    p.fillRect(QRect(4, 4, 10, 10), fill);
    return img;
}

QImage ResetSymbol() {
    QImage img = Blank();
    QPainter p(&img);
    const QColor blue(0, 0, 192);
    p.setPen(QPen(blue, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 1, 15, 15));
    QPolygon diamond;
    diamond << QPoint(9, 3) << QPoint(14, 8) << QPoint(9, 13) << QPoint(4, 8);
    p.setBrush(QColor(64, 96, 255));
    p.drawPolygon(diamond);
    return img;
}

}  // namespace

// The disabled and flashing pictures reuse the shape of the normal ones, so a button changes
// colour without moving.
QImage LoadBitmap(int id) {
    switch (id) {
    case IDB_START: return Disc(QColor(230, 0, 0), QColor(110, 0, 0));
    case IDB_START_FLASH: return Disc(QColor(255, 220, 0), QColor(140, 110, 0));
    case IDB_START_DISABLED: return Disc(QColor(160, 160, 160), QColor(110, 110, 110));
    case IDB_STOP: return Square(QColor(0, 0, 0), QColor(0, 0, 0));
    case IDB_STOP_DISABLED: return Square(QColor(160, 160, 160), QColor(128, 128, 128));
    case IDB_RESET: return ResetSymbol();
    default: return {};
    }
}

}  // namespace res
