#pragma once
// The zoom dialog's rules without its window: a span [from, to] of at least a
// minute inside [logStart, logEnd], chosen as start plus duration or as start
// and stop time, with jumps of one duration through the log. The dialog shows
// what this holds and forwards every change here.

#include <cstdint>

// The target of the zoom dialog: the log graph.
class IZoomLogCallback {
public:
    virtual ~IZoomLogCallback() = default;
    // Absolute seconds on the dialog's clock.
    virtual void SetZoom(std::uint32_t from, std::uint32_t to) = 0;
};

namespace viewer {

struct ZoomSettings {
    std::uint32_t duration = 15;  // minutes ("Duration")
    bool durationMode = true;     // "Sel Duration"
    // Reads "Duration" and, only when it could be read, "Sel Duration".
    void Load();
    bool Save() const;
};

class ZoomLogModel {
public:
    enum class Jump { First, Previous, Next, Last };

    // Opening: clamps the current span, takes the stored duration and mode.
    ZoomLogModel(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t from, std::uint32_t to,
                 const ZoomSettings& stored);

    void EnterStopMode();
    void EnterDurationMode();
    void StartPicked(std::uint32_t t);
    void StopPicked(std::uint32_t t);
    void DurationChanged(std::uint32_t minutes);
    // False when the jump does nothing.
    bool JumpTo(Jump j);
    // "&OK": the duration field's value clamped to its range becomes the duration.
    ZoomSettings Confirm(std::uint32_t fieldValue);

    std::uint32_t From() const { return m_from; }
    std::uint32_t To() const { return m_to; }
    std::uint32_t Duration() const { return m_duration; }
    bool DurationMode() const { return m_durationMode; }
    std::uint32_t LogStart() const { return m_S; }
    std::uint32_t LogEnd() const { return m_E; }
    std::uint32_t DurationMax() const { return m_durationMax; }
    // Picker ranges.
    std::uint32_t StartMin() const { return m_S; }
    std::uint32_t StartMax() const { return m_E >= m_S + 60 ? m_E - 60 : m_S; }
    std::uint32_t StopMin() const { return m_S + 60; }
    std::uint32_t StopMax() const { return m_E; }

private:
    std::uint32_t Seconds() const { return m_duration * 60; }
    void KeepMinute();

    std::uint32_t m_S, m_E;
    std::uint32_t m_from, m_to;
    std::uint32_t m_duration;
    std::uint32_t m_durationMax;
    bool m_durationMode;
};

}  // namespace viewer
