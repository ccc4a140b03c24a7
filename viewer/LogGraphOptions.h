#pragma once
// The log graph's display choices and the values kept with them under
// "Settings\LogFrame". Read in one fixed order: the first value that cannot be
// read ends the reading and the rest keep their defaults.

#include <cstdint>

namespace viewer {

struct LogGraphOptions {
    bool showMin = false;
    bool showMax = true;
    bool showMean = false;
    bool showLcPeak = false;
    bool showRolling = false;
    bool showPeriod = true;
    bool showSession = true;
    bool showZoomed = true;
    bool showGrid = true;
    std::uint32_t visibleTime = 0;  // while recording; 0 = the whole log

    // Carried along only: there is no audio playback.
    bool listenToLogChannel = true;
    bool listenToBothChannels = false;
    bool boostPlayback = false;

    // Reads the LogFrame values in their order; false when one was missing.
    bool Load();
    bool Save() const;
};

// The value names, in reading order.
namespace LogFrameValue {
inline constexpr const char* ShowMax = "Show Max SPL";
inline constexpr const char* ShowMin = "Show Min SPL";
inline constexpr const char* ShowMean = "Show Ave SPL";
inline constexpr const char* ShowLcPeak = "Show LC Peak";
inline constexpr const char* ShowPeriod = "Show Period LEQ";
inline constexpr const char* ShowSession = "Show Session LEQ";
inline constexpr const char* ShowRolling = "Show Rolling LEQ";
inline constexpr const char* ListenLog = "Listen To Log Ch";
inline constexpr const char* ListenBoth = "Listen To Both Ch";
inline constexpr const char* Boost = "Boost Playback 20dB";
inline constexpr const char* VisibleTime = "Visible Time While Log";
inline constexpr const char* ShowZoomed = "Show Zoomed LEQ";
}  // namespace LogFrameValue

}  // namespace viewer
