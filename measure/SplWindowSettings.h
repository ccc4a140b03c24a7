#pragma once
// The SPL window's stored settings under "Settings\SPL Window": colour,
// layout, always on top, the remaining-Leq calculator's five settings, the
// block and panel switches, and the window's placement. Read in one chain that
// stops at the first missing or unreadable value; written in full.

#include "measure/SplLayout.h"

#include <cstdint>

class CRemainingLEQ;

struct SplWindowSettings {
    std::uint32_t colourChoice = 0;  // 0 Blue, 1 Dark Blue, 2 Green
    spl::Layout layout;
    bool alwaysOnTop = false;
    bool showRemaining = true;
    bool showControls = false;
    // The calculator's settings; they configure it only when all five were read.
    std::uint32_t remainingTime = 3600;  // s
    double remainingMax = 100.0;         // target Leq, dB
    bool remainingRestart = false;
    double remainingThreshold = 90.0;    // dB
    bool remainingAutoStart = false;
    bool remainingRead = false;
    std::int32_t windowRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool maximized = false;

    // Ranges of the numbers (the remaining-Leq dialog's).
    static constexpr std::uint32_t kMaxColour = 2;
    static constexpr std::uint32_t kMinTime = 60, kMaxTime = 10080 * 60;
    static constexpr double kMinLevel = 0.0, kMaxLevel = 200.0;

    // The stored place as a rectangle (right and bottom exclusive), its edges
    // clamped to kFarEdge pixels from the origin; false when it holds no area.
    // A damaged record (an edge at INT_MIN) so gives no overflow.
    static constexpr std::int32_t kFarEdge = 1 << 20;
    bool StoredPlace(spl::Rect& out) const;

    // The calculator's current five settings into the record, and back.
    void TakeRemaining(CRemainingLEQ& calculator);
    void ConfigureRemaining(CRemainingLEQ& calculator) const;
};

namespace SplWindowValue {
inline constexpr const char* ColourChoice = "Color Choice";
inline constexpr const char* Placement = "Placement";
inline constexpr const char* AlwaysOnTop = "Always On Top";
inline constexpr const char* RemainingTime = "Remaining LEQ Time";
inline constexpr const char* RemainingMax = "Remaining LEQ Max";
inline constexpr const char* RemainingRestart = "Remaining LEQ Restart";
inline constexpr const char* RemainingThreshold = "Remaining LEQ Threshold";
inline constexpr const char* RemainingAutoStart = "Remaining LEQ Use Threshold";
inline constexpr const char* ShowRemaining = "Show Remaining LEQ";
inline constexpr const char* ShowCustom = "Show Custom";
inline constexpr const char* WindowRect = "Window Rect";
inline constexpr const char* Maximized = "Maximized";
}  // namespace SplWindowValue

// Reads the chain; returns how many values were taken (12 when all were).
int LoadSplWindowSettings(SplWindowSettings& s);
bool SaveSplWindowSettings(const SplWindowSettings& s);
