#pragma once
// Tells when a display's values have gone stale: no reading for 3 s, or for two
// reading periods when the readings come slower than that.

#include "display/DisplayInterfaces.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

class CStaleWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A reading arrived now.
    void Reading() {
        const Clock::time_point now = Clock::now();
        if (m_any) {
            // The period is followed slowly upwards, so one long gap does not stretch it.
            const std::int64_t interval = Ms(now - m_last);
            m_periodMs = m_periodMs == 0 ? interval : std::min(2 * m_periodMs, interval);
        }
        m_any = true;
        m_last = now;
    }
    bool IsStale() const {
        if (!m_any)
            return true;
        const std::int64_t limit =
            m_limitMs > 0 ? m_limitMs : StaleAfterMs(static_cast<unsigned>(std::min<std::int64_t>(m_periodMs, 60000)));
        return Ms(Clock::now() - m_last) >= limit;
    }
    // A fixed limit instead (tests); 0 goes back to the rule above.
    void SetLimit(std::int64_t ms) { m_limitMs = ms; }

private:
    static std::int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }
    Clock::time_point m_last{};
    bool m_any = false;
    std::int64_t m_periodMs = 0;
    std::int64_t m_limitMs = 0;
};
