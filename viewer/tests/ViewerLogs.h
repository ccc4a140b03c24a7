#pragma once
// Plausible logs for the viewer's tests, image checks and benchmark: a day
// and night pattern with loud evening sets, deterministic. Written with
// CLeqData::Save and read back with Load, so the derived arrays (extremes,
// period and rolling Leq) are what a stored log gets.

#include "log/CLeqData.h"
#include "log/LeqMath.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

// 2026-01-15 20:00:00 in Stockholm (CET): a concert night.
inline constexpr std::uint32_t kStart = 1768503600;

struct LogShape {
    std::uint32_t records = 360;
    std::uint32_t step = 10;
    std::uint32_t guideline = leq::kGuidelineGeneric;
    std::uint32_t rolling = 900;
    std::uint32_t period = 3600;
    // Device silences: every `gapEvery` records `gapRecords` records are missing (0: none).
    std::uint32_t gapEvery = 0, gapRecords = 0;
    bool overloads = true;
    bool peaksAboveMax = true;  // false: an older log whose LCpeak stays below the maxima
    std::uint32_t weightingIndex = 0;
    bool slow = false;
    std::uint32_t start = kStart;
    std::uint32_t guideSelector = 0;  // Swedish logs: 0 a moving audience in quarters
};

inline double Pattern(std::uint32_t t, std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = double((seed >> 8) % 1000) / 1000.0 - 0.5;
    const double hour = std::fmod((double(t) / 3600.0) + 20.0, 24.0);  // the log starts at 20:00
    double base;
    if (hour >= 20.0 || hour < 1.0)
        base = 88.0 + 6.0 * std::sin(double(t) / 410.0) + 3.0 * std::sin(double(t) / 97.0);
    else if (hour < 8.0)
        base = 47.0 + 2.0 * std::sin(double(t) / 900.0);
    else
        base = 62.0 + 5.0 * std::sin(double(t) / 1300.0);
    return base + 2.5 * noise;
}

inline std::vector<LogRecord> MakeRecords(const LogShape& s) {
    std::vector<LogRecord> out;
    out.reserve(s.records);
    std::uint32_t seed = 12345;
    double L = 0, T = 0;
    std::uint32_t t = 0;
    for (std::uint32_t i = 0; i < s.records; ++i) {
        t += s.step;
        if (s.gapEvery && i > 0 && i % s.gapEvery == 0)
            t += s.gapRecords * s.step;
        LogRecord r;
        r.elapsed = t;
        r.duration = float(s.step);
        const double li = Pattern(t, seed);
        r.intervalLeq = float(li);
        r.levelMean = float(li - 0.8);
        r.levelMin = float(li - 5.5 - double(seed % 3));
        r.levelMax = float(li + 4.0 + double(seed % 5) * 0.6);
        r.lcPeak = s.peaksAboveMax ? float(li + 17.0 + double(seed % 7)) : float(li + 1.0);
        r.overload = s.overloads && li > 95.5;
        L = i == 0 ? li : leqmath::CombineLeq(L, T, li, s.step);
        T += s.step;
        r.sessionLeq = float(L);
        out.push_back(r);
    }
    return out;
}

inline LogInfoBlock MakeInfo(const LogShape& s) {
    LogInfoBlock b = MakeDefaultInfo();
    b.guideline = s.guideline;
    SetTextField(b.event, "Autumn tour");
    SetTextFieldUtf8(b.place, "Göteborg");
    SetTextField(b.engineer, "A. Engineer");
    SetTextField(b.company, "Sound Control AB");
    b.temperature = 21.5;
    b.logInterval = s.step;
    b.leqWarningLevel = 100;
    b.lmaxWarningLevel = 110;
    b.lcpeakWarningLevel = 130;
    if (s.guideline == leq::kGuidelineBritish)
        SetBritishParams(b, BritishParams{s.period, 0, s.rolling});
    b.guideSelector = s.guideSelector;
    return b;
}

// Writes the log to `path` and loads it into `out`; false with the reason in `error`.
inline bool MakeLog(const std::string& path, const LogShape& s, CLeqData& out, std::string* error = nullptr) {
    CLeqData src;
    src.header.magic = leq::kMagicCurrent;
    src.header.startTime = s.start;
    src.header.weightingIndex = s.weightingIndex;
    src.header.flags = s.slow ? leq::kFlagSlow : 0;
    src.header.uncertainty = 1.0;
    src.info = MakeInfo(s);
    src.records = MakeRecords(s);
    if (!src.Save(path)) {
        if (error)
            *error = src.getError();
        return false;
    }
    bool noData = false;
    if (!out.Load(path, noData)) {
        if (error)
            *error = out.getError();
        return false;
    }
    return true;
}

}  // namespace vtest
