#pragma once
// The program's small bitmaps, drawn in code by resource number. Magenta
// (255, 0, 255) marks the transparent pixels, as the buttons expect.

#include <QImage>

namespace res {

enum BitmapId : int {
    IDB_RESET = 154,         // blue framed square with a blue diamond
    IDB_STOP_DISABLED = 182, // grey square
    IDB_START_DISABLED = 183,// grey disc
    IDB_START_FLASH = 184,   // yellow disc
    IDB_START = 185,         // red disc
    IDB_STOP = 186,          // black square
};

inline constexpr QRgb kTransparent = 0xFFFF00FF;

// A null image for an unknown number.
QImage LoadBitmap(int id);

}  // namespace res
