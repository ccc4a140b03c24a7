#pragma once
// The level meter's arithmetic without a window: layout, scale dragging and
// fitting, readout texts, bar shading and the tooltip text. Kept free of Qt so
// it can be table-tested and reused by other front ends.

#include <cstdint>
#include <string>

struct SettingsRecord;

namespace vumeter {

inline constexpr double kMinTop = -100.0;
inline constexpr double kMaxTop = 200.0;

// Rounds to the nearest integer, halves away from zero.
long Nearest(double x);

// The meter is drawn at its designed size up to this width; a wider meter
// scales its fonts and bar with the width, never below 1.
inline constexpr int kDesignWidth = 92;
double WidthScale(int meterWidth);
// A designed length at that scale.
int Scaled(int designed, double scale);

// Where the parts of the meter go, in meter coordinates (left = top = 0,
// right and bottom exclusive). h: line height of the large font, m: of the scale font.
struct Layout {
    int t2 = 0;             // top of the scale area less its 12-pixel lead
    int boxTop = 0;         // t2 + 12
    int boxBottom = 0;      // Bb
    int y0 = 0;             // first row of the bar column
    int yb = 0;             // last row of the bar column
    double pixelsPerDb = 0;
    int labelStep = 3;      // dB between scale labels
    bool hasScale = false;  // false: the meter is too short, readouts only
};
Layout ComputeLayout(int right, int bottom, int h, int m, double range);

// Row of a level, measured from the top of the scale (origin y0 or boxTop).
int LevelRow(double top, double level, double pixelsPerDb, int origin);

// New scale top while dragging: the press was at pressY with the scale at
// startTop; the mouse is now at mouseY, clamped to [meterTop, meterBottom].
double DragTop(double startTop, int pressY, int mouseY, int meterTop, int meterBottom, double pixelsPerDb);

// Scale top that fits a recent maximum (the double click).
double FitTop(double level);

// "%.*lf": one decimal below 100, none from 100 up.
std::string ReadoutText(double value);

// Scale label d dB below the top: the number, or "dB" in the 6 dB place.
std::string ScaleLabel(double top, double d);

// Weighting letters by index 0..8 ("E" at 8 on the live displays); "" outside.
const char* WeightingLetters(std::uint32_t index);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// Squared-weight colour mix, clamped per channel.
Rgb Blend(Rgb c1, Rgb c2, double t);
// Colour of one bar row: green at the bottom to yellow at the 12 dB line,
// yellow to red above it.
Rgb BarRowColour(int y, int y0, int y12, int yb);

// Microphone name shown in the tooltip: last path component cut at its first ".".
std::string MicName(const std::string& entry);
std::string TooltipText(const SettingsRecord& settings);

}  // namespace vumeter
