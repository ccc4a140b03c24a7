#pragma once
// What the live statistics push into the displays. The desktop program's
// widgets implement these; the command-line tool prints a progress line.

#include <cstdint>
#include <string>

// How long the displays wait for a reading before they show their values as
// stale: 3 s, or two reading periods when the readings come slower than that.
inline constexpr unsigned kStaleReadingMs = 3000;
inline constexpr unsigned StaleAfterMs(unsigned readingPeriodMs) {
    return 2 * readingPeriodMs > kStaleReadingMs ? 2 * readingPeriodMs : kStaleReadingMs;
}

// The level meter.
class IVUDlg {
public:
    virtual void SetScale(double top, double range) = 0;
    virtual void SetReferenceLevels(double reference, double second) = 0;
    virtual void SetWarningLevels(double maxWarning, double leqWarning) = 0;
    virtual void SetReadouts(double maxHold, double max, double level, double leq, bool fast, std::uint32_t weighting) = 0;
    // A0, A1, B0, B1, P0, P1 and the maxima of the B0, B1, P0, P1 windows; two overload flags.
    virtual void SetBars(const double bars[10], bool overload1, bool overload2) = 0;
    virtual void Reset(bool redraw) = 0;
    virtual void Refresh() = 0;
    virtual ~IVUDlg() = default;
};

// The meter toolbar.
class IMeterToolbar {
public:
    virtual ~IMeterToolbar() = default;
    virtual void SetElapsedText(const std::string& text) = 0;
    virtual void SetWeightingIndex(std::uint32_t index) = 0;
    virtual void SetTimeWeighting(bool /*fast*/) {}
    virtual void SetLogging(bool logging) = 0;
    // The start button's first (0) or second (1) scheduled-start image, while a start is pending.
    virtual void ShowScheduledStart(int image) = 0;
};

// The values of one SPL window update, in the window's order.
struct SplReadings {
    double continuousLeq = 0, periodLeq = 0, rollingLeq = 0, maxHold = 0, lmax = 0, lmin = 0, level = 0, lcPeak = 0,
           lcPeakHold = 0;
    std::uint32_t weighting = 0;
    std::uint32_t peakWeighting = 2;
    double logInterval = 10.0;
    std::string elapsedText;
    // Seconds of elapsedText since the last record: the remaining-Leq
    // calculator counts per record, and the window adds these to its elapsed time.
    std::uint32_t sinceRecord = 0;
    bool overload = false;
    bool fast = true;
    std::uint32_t periodPeakCount = 0;
    std::uint32_t peakCountPeriod = 60;
    std::uint32_t continuousPeakCount = 0;
};

// The large-digit SPL window.
class ISplWindow {
public:
    virtual ~ISplWindow() = default;
    virtual void SetReadings(const SplReadings& r) = 0;
    virtual void SetNameAndLocation(const std::string& /*name*/, const std::string& /*location*/) {}
};
