/*
 * Computes the numbers, colours and texts of the level meter as free functions that keep no state
 * between calls. ComputeLayout turns the meter's size, font heights and dB range into pixel
 * positions and a pixels-per-dB factor, which LevelRow and DragTop take to convert between
 * decibels and rows. Blend mixes the colours for BarRowColour, and TooltipText uses MicName to
 * shorten the microphone entry.
 */
#include "display/VUMeterMath.h"

#include "base/SettingsRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vumeter {

long Nearest(double x) { return std::lround(x); }

double WidthScale(int meterWidth) { return std::max(1.0, static_cast<double>(meterWidth) / kDesignWidth); }

int Scaled(int designed, double scale) { return static_cast<int>(Nearest(designed * scale)); }

Layout ComputeLayout(int right, int bottom, int h, int m, double range) {
    Layout l;
    l.t2 = 3 * h;
    l.boxTop = l.t2 + 12;
    l.boxBottom = bottom - 6 - m;
    l.y0 = l.t2 + 13;
    l.yb = l.boxBottom - 2;
    // All conditions must hold: with h = 23, t2 is 69, so a meter 98 pixels high leaves 29 and
    // shows no scale.
    l.hasScale = bottom - l.t2 >= 30 && right > 0 && range > 0 && l.boxBottom > l.boxTop + 1;
    l.pixelsPerDb = range > 0 ? (l.boxBottom - l.boxTop) / range : 0.0;
    // Labels 3 dB apart need more than 1.1 line heights between them, otherwise they go 6 dB
    // apart.
    l.labelStep = 3.0 * l.pixelsPerDb <= 1.1 * m ? 6 : 3;
    return l;
}

int LevelRow(double top, double level, double pixelsPerDb, int origin) {
    // The row is not clamped, so a level well above top lands above origin.
    return static_cast<int>(Nearest((top - level) * pixelsPerDb)) + origin;
}

double DragTop(double startTop, int pressY, int mouseY, int meterTop, int meterBottom, double pixelsPerDb) {
    const double q = 5.0 * pixelsPerDb;
    // Without a scale, pixelsPerDb is 0 and the division below would fail.
    if (q <= 0) return startTop;
    const int y = std::clamp(mouseY, meterTop, meterBottom);
    const int delta = pressY - y;
    const long n = Nearest(std::abs(delta) / q);
    if (n <= 0) return startTop;
    // A negative delta means the mouse is below the press point. At 2 pixels per dB, 20 pixels
    // down is n = 2 and adds 10 dB.
    const double top = delta < 0 ? startTop + 5.0 * n : startTop - 5.0 * n;
    return std::clamp(top, kMinTop, kMaxTop);
}

double FitTop(double level) {
    // The margin keeps the maximum off the top edge: 91.3 becomes 93.8 and gives 95.
    const double v = level + 2.5;
    double top = kMinTop;
    if (v <= kMinTop) return top;
    while (top < v && top < kMaxTop) top += 5.0;
    return top;
}

std::string ReadoutText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*lf", value < 100.0 ? 1 : 0, value);
    return text;
}

std::string ScaleLabel(double top, double d) {
    // Both label steps, 3 and 6, reach 6 exactly, so the comparison needs no tolerance.
    if (d == 6.0) return "dB";
    char text[64];
    std::snprintf(text, sizeof text, "%.0lf", top - d);
    return text;
}

const char* WeightingLetters(std::uint32_t index) {
    static const char* const letters[] = {"A", "B", "C", "D", "U", "AU", "Z", "M", "E"};
    return index < 9 ? letters[index] : "";
}

Rgb Blend(Rgb c1, Rgb c2, double t) {
    // The weights add up to 1 only at t = 0 and t = 1; outside that range they exceed 1 and the
    // clamp in mix is essential.
    const double a = (1.0 - t) * (1.0 - t), b = t * t;
    auto mix = [&](int x, int y) {
        return std::clamp(static_cast<int>(std::floor(x * a + y * b + 0.5)), 0, 255);
    };
    return {mix(c1.r, c2.r), mix(c1.g, c2.g), mix(c1.b, c2.b)};
}

Rgb BarRowColour(int y, int y0, int y12, int yb) {
    constexpr Rgb red{255, 0, 0}, yellow{255, 255, 0}, green{0, 255, 0};
    // The parameter runs outside 0..1 so that the squared weights brighten
    // rather than darken the middle of each zone.
    if (y >= y12) {
        const double span = std::max(1, yb - y12);
        // t runs from 1 at yb to 2 at y12. Halfway, at 1.5, the weights are 0.25 and 2.25, giving
        // (64, 255, 0).
        return Blend(yellow, green, 1.0 + (yb - y) / span);
    }
    const double span = std::max(1, y12 - y0);
    return Blend(red, yellow, -(y - y0) / span);
}

std::string MicName(const std::string& entry) {
    if (entry.empty()) return "<Unspecified>";
    std::string name = entry;
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // The folders are already gone, so a dot in a folder name does not cut the name.
    const auto dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name;
}

std::string TooltipText(const SettingsRecord& s) {
    const std::uint32_t ch = s.channelIndex < static_cast<std::uint32_t>(SettingsRecord::kChannels) ? s.channelIndex : 0;
    // strnlen stops at the field size, so a title that fills its field without a terminator is not
    // read past its end.
    const std::string entry(s.channelTitle[ch], strnlen(s.channelTitle[ch], SettingsRecord::kTextSize));
    static const char* const classes[] = {"Unknown class", "Class 1", "Class 2"};
    const int cls = s.micClass[ch];
    char text[512];
    std::snprintf(text, sizeof text,
                  "Mic: %s [%s]  Sensitivity: %.3lfV/Pa         Device: Tarnvik Model 40, %ums reading rate",
                  MicName(entry).c_str(), cls >= 0 && cls <= 2 ? classes[cls] : classes[0], s.micSensitivity[ch],
                  static_cast<unsigned>(s.readingRate));
    return text;
}

}  // namespace vumeter
