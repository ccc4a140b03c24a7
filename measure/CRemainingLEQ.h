#pragma once
// How loud the rest of a performance may be: from the energy counted so far,
// the Leq the remaining time may still average without the whole performance
// exceeding its target, plus a rolling Leq over a short user period.

#include "base/CThread.h"

#include <cstdint>
#include <string>

class CRemainingLEQ : public CMutex {
public:
    static constexpr std::uint32_t kMaxSlots = 901;

    CRemainingLEQ();

    void Configure(std::uint32_t performanceTime, double targetLeq, bool restartWhenFinished, double threshold,
                   bool autoStart);
    void CheckThreshold(double lSlow);
    void Update(double intervalLeq, std::uint32_t intervalSeconds);
    void ShiftLeq(double delta);
    void SetUserPeriod(std::uint32_t seconds);
    void ClearUserPeriod();
    static std::string FormatDuration(std::uint32_t seconds);

    // Readers take the lock (the object is a CMutex) around a set of reads
    // that must agree with each other.
    double LeqSoFar() const { return m_leqSoFar; }
    double RemainingLeq() const { return m_remainingLeq; }
    bool RemainingDefined() const { return m_remainingDefined; }
    bool Running() const { return m_running; }
    std::uint32_t Elapsed() const { return m_elapsed; }
    std::uint32_t PerformanceTime() const { return m_performanceTime; }
    double TargetLeq() const { return m_targetLeq; }
    bool RestartWhenFinished() const { return m_restart; }
    double Threshold() const { return m_threshold; }
    bool AutoStart() const { return m_autoStart; }
    std::uint32_t UserPeriod() const { return m_userPeriod; }
    double UserPeriodLeq() const { return m_userPeriodLeq; }
    const std::string& TotalTimeText() const { return m_totalText; }
    const std::string& ElapsedText() const { return m_elapsedText; }
    const std::string& RemainingText() const { return m_remainingText; }

private:
    void UpdateUserPeriod(double level, std::uint32_t dt);
    void Restart();

    double m_leqSoFar = 0.0;
    double m_remainingLeq = 0.0;
    std::uint32_t m_elapsed = 0;
    std::uint32_t m_performanceTime = 0;
    double m_targetLeq = 0.0;
    bool m_restart = false;
    bool m_running = false;
    bool m_remainingDefined = true;
    double m_threshold = 0.0;
    bool m_autoStart = false;
    std::uint32_t m_userPeriod = 60;
    double m_userPeriodLeq = 0.0;
    std::uint32_t m_slotCount = 0;
    std::uint32_t m_slotsFilled = 0;
    double m_slots[kMaxSlots] = {};
    std::string m_totalText, m_elapsedText, m_remainingText;
};
