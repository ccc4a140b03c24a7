/*
 * Keeps the zoom dialog's span, duration and mode consistent while the user changes one of them.
 * The constructor brings the incoming values into range and then enters the stored mode. After
 * that each change sets its own value and adjusts the others, with the rules depending on the
 * mode. Times are unsigned seconds and durations whole minutes, so subtractions are guarded
 * against wrapping below zero.
 */
#include "viewer/ZoomLogModel.h"

#include "base/SettingsEntries.h"

#include <algorithm>
#include <climits>

namespace viewer {

namespace {

using Z = ZoomSettings;

// "Sel Duration" only when "Duration" could be read; a duration below a minute keeps the default.
const settings::EntryList<Z> kZoomEntries{RegKey::Zoom, settings::Reading::Chain,
                                          {
                                              settings::IntOrKeep("Duration", &Z::duration, 1, INT_MAX),
                                              settings::Bool("Sel Duration", &Z::durationMode),
                                          }};

}  // namespace

void ZoomSettings::Load() { kZoomEntries.Load(*this); }

bool ZoomSettings::Save() const { return kZoomEntries.Save(*this); }

ZoomLogModel::ZoomLogModel(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t from, std::uint32_t to,
                           const ZoomSettings& stored)
    : m_S(logStart), m_E(std::max(logEnd, logStart)), m_from(from), m_to(to) {
    if (m_from < m_S || m_from > StartMax())
        m_from = m_S;
    if (m_to < m_from + 60 || m_to > m_E)
        m_to = m_E;
    // Must be known before the stored duration is clamped to it, and the duration before Seconds()
    // is used. A log of 3600 s allows 60 minutes; one of 45 s still gets 1.
    m_durationMax = std::max<std::uint32_t>(1, (m_E - m_S) / 60);
    m_duration = std::clamp<std::uint32_t>(stored.duration, 1, m_durationMax);
    // For a log from 0 to 3600, a start of 3500 and 15 minutes, the stop is capped at 3540, then
    // KeepMinute moves it to 3560. Duration mode afterwards shifts the span to 2700..3600.
    m_to = std::min(m_from + Seconds(), StartMax());
    KeepMinute();
    m_durationMode = stored.durationMode;
    if (m_durationMode)
        EnterDurationMode();
    else
        EnterStopMode();
}

// A stop capped one minute before the log's end can meet a start that sits
// there already; the span then keeps its minute by a later stop.
void ZoomLogModel::KeepMinute() {
    if (m_to < m_from + 60)
        m_to = std::min(m_from + 60, m_E);
}

void ZoomLogModel::EnterStopMode() { m_durationMode = false; }

void ZoomLogModel::EnterDurationMode() {
    m_durationMode = true;
    // Moves the start back until the whole duration fits. The first test also keeps m_E -
    // Seconds() from wrapping.
    if (m_E < m_S + Seconds() || m_E - Seconds() < m_from)
        m_from = m_E >= m_S + Seconds() ? m_E - Seconds() : m_S;
    m_to = std::min(m_from + Seconds(), m_E);
}

void ZoomLogModel::StartPicked(std::uint32_t t) {
    m_from = std::clamp(t, StartMin(), StartMax());
    const std::uint32_t latest = m_durationMode ? (m_E >= m_S + Seconds() ? m_E - Seconds() : m_S)
                                                : (m_to >= 60 ? m_to - 60 : 0);
    if (m_from > latest)
        m_from = std::max(latest, m_S);
    if (m_durationMode) {
        m_to = std::min(m_from + Seconds(), m_E);
        // In a log shorter than a minute the division gives 0, so the duration is held at 1.
        m_duration = std::max<std::uint32_t>(1, (m_to - m_from) / 60);
    }
    KeepMinute();
}

// Here the stop gives way and the start stays: with a start of 600, a pick of 630 becomes 660.
// m_duration is left alone, so a return to duration mode uses the earlier duration.
void ZoomLogModel::StopPicked(std::uint32_t t) {
    m_to = std::clamp(t, StopMin(), StopMax());
    if (m_to < m_from + 60)
        m_to = m_from + 60;
}

void ZoomLogModel::DurationChanged(std::uint32_t minutes) {
    const std::uint32_t d = std::clamp<std::uint32_t>(minutes, 1, m_durationMax);
    m_to = std::min(m_from + d * 60, StartMax());
    KeepMinute();
    // The duration follows the span actually reached: in a log from 0 to 3600 with the start at
    // 3000, asking for 15 minutes stops at 3540 and leaves 9.
    m_duration = std::max<std::uint32_t>(1, (m_to - m_from) / 60);
}

bool ZoomLogModel::JumpTo(Jump j) {
    if (!m_durationMode)
        return false;
    // Signed 64-bit values let F - d fall below zero and still compare correctly with the log's
    // start.
    const std::int64_t d = Seconds();
    const std::int64_t F = m_from, S = m_S, E = m_E;
    std::int64_t start = S;
    switch (j) {
    case Jump::First: start = S; break;
    case Jump::Previous:
        if (F - d < S)
            return false;
        start = F - d;
        break;
    case Jump::Next:
        // A full duration must remain after the new start. With 900 s in a log from 0 to 3600, a
        // start of 1800 moves to 2700, but 2000 is refused; Last reaches the end instead.
        if (F + d > E - d)
            return false;
        start = F + d;
        break;
    case Jump::Last: start = std::max(E - d, S); break;
    }
    m_from = static_cast<std::uint32_t>(start);
    m_to = static_cast<std::uint32_t>(std::min(start + d, E));
    KeepMinute();
    return true;
}

ZoomSettings ZoomLogModel::Confirm(std::uint32_t fieldValue) {
    m_duration = std::clamp<std::uint32_t>(fieldValue, 1, m_durationMax);
    return ZoomSettings{m_duration, m_durationMode};
}

}  // namespace viewer
