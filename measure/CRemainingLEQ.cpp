/*
 * Keeps an energy budget for a performance of fixed length. Update takes one record at a time,
 * adds it to the Leq so far and works out what average the remaining seconds may still have.
 * Configure and Restart zero the count; CheckThreshold can start it when a level is loud enough.
 * The rolling user-period Leq runs beside this, even while the count stands still. The public
 * methods that change state take the object's own lock, and some nest, so the lock must admit the
 * same thread twice.
 */
#include "measure/CRemainingLEQ.h"

#include "log/CLeqData.h"
#include "log/LeqMath.h"

#include <algorithm>

CRemainingLEQ::CRemainingLEQ() {
    Configure(3600, 100.0, false, 90.0, false);
    m_userPeriod = 60;
    ClearUserPeriod();
}

std::string CRemainingLEQ::FormatDuration(std::uint32_t seconds) { return CLeqData::FormatDuration(seconds); }

void CRemainingLEQ::Configure(std::uint32_t performanceTime, double targetLeq, bool restartWhenFinished,
                              double threshold, bool autoStart) {
    CMutexLock lock(*this);
    m_performanceTime = performanceTime;
    m_targetLeq = targetLeq;
    m_restart = restartWhenFinished;
    m_threshold = threshold;
    m_autoStart = autoStart;
    m_leqSoFar = 0.0;
    m_remainingLeq = 0.0;
    m_elapsed = 0;
    m_running = !autoStart;
    m_remainingDefined = true;
    m_totalText = FormatDuration(performanceTime);
    m_elapsedText = FormatDuration(0);
    m_remainingText = FormatDuration(performanceTime);
}

void CRemainingLEQ::Restart() {
    m_leqSoFar = 0.0;
    m_remainingLeq = 0.0;
    m_elapsed = 0;
    m_running = true;
    m_remainingDefined = true;
}

void CRemainingLEQ::CheckThreshold(double lSlow) {
    CMutexLock lock(*this);
    if (!m_running && m_autoStart && lSlow >= m_threshold)
        Restart();
}

void CRemainingLEQ::Update(double level, std::uint32_t dt) {
    CMutexLock lock(*this);
    UpdateUserPeriod(level, dt);
    if (!m_running) {
        if (!m_restart)
            return;
        Restart();
    }
    const std::uint32_t newElapsed = m_elapsed + dt;
    // The first record has no earlier energy to be weighed against, so it is taken as it is.
    if (m_elapsed == 0) {
        m_leqSoFar = level;
    } else {
        m_leqSoFar = leqmath::CombineLeq(m_leqSoFar, m_elapsed, level, dt);
        if (m_leqSoFar < 0.0)
            m_leqSoFar = 0.0;
    }
    m_elapsed = newElapsed;

    // Signed 64-bit, because a record may overshoot the end: 3600 - 3605 must give -5 and finish
    // the count, not wrap to a huge unsigned number.
    const long long remaining = static_cast<long long>(m_performanceTime) - static_cast<long long>(m_elapsed);
    if (remaining <= 0) {
        m_running = false;
    } else if (m_remainingDefined) {
        // With E as the target's energy, 1800 of 3600 s spent at E/2 leave (3600E - 900E) / 1800 =
        // 1.5E for the rest. Once the budget is used up, this branch stays shut until Restart or
        // Configure.
        const double allowed = leqmath::LevelToEnergy(m_targetLeq) * m_performanceTime;
        const double used = leqmath::LevelToEnergy(m_leqSoFar) * m_elapsed;
        if (allowed - used <= 0.0)
            m_remainingDefined = false;  // the target can no longer be met; keep the last value
        else
            m_remainingLeq = leqmath::EnergyToLevel((allowed - used) / static_cast<double>(remaining));
    }
    m_elapsedText = FormatDuration(m_elapsed);
    m_remainingText = FormatDuration(remaining > 0 ? static_cast<std::uint32_t>(remaining) : 0u);
}

void CRemainingLEQ::UpdateUserPeriod(double level, std::uint32_t dt) {
    // More slots than the array holds would run past its end: keep the newest ones.
    const std::uint32_t n = std::min<std::uint32_t>(dt ? m_userPeriod / dt : 0, kMaxSlots);
    // A new slot count means the old slots no longer fit the period, so the history begins again
    // with this record.
    if (n != m_slotCount) {
        m_slotCount = n;
        m_slotsFilled = 1;
        m_slots[0] = level;
        m_userPeriodLeq = level;
        return;
    }
    // Dropping the oldest slot here keeps the shift within n slots. Copying runs backward because
    // the ranges overlap.
    const std::uint32_t keep = std::min(m_slotsFilled, n ? n - 1 : 0u);
    std::copy_backward(m_slots, m_slots + keep, m_slots + keep + 1);
    m_slots[0] = level;
    m_slotsFilled = std::min(m_slotsFilled + 1, std::max(n, 1u));
    double x = m_slots[0];
    for (std::uint32_t k = 1; k < m_slotsFilled; ++k) {
        x = leqmath::CombineLeq(x, static_cast<double>(k) * dt, m_slots[k], dt);
        if (x < 0.0)
            x = 0.0;
    }
    m_userPeriodLeq = x;
}

void CRemainingLEQ::ShiftLeq(double delta) {
    CMutexLock lock(*this);
    // The allowed remaining level follows at the next Update.
    m_leqSoFar += delta;
}

void CRemainingLEQ::SetUserPeriod(std::uint32_t seconds) {
    CMutexLock lock(*this);
    m_userPeriod = seconds;
    ClearUserPeriod();
}

void CRemainingLEQ::ClearUserPeriod() {
    CMutexLock lock(*this);
    m_userPeriodLeq = 0.0;
    m_slotCount = 0;
    m_slotsFilled = 0;
}
