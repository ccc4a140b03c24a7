#pragma once
// Small logs for the compliance tests, built in memory.

#include "log/CLeqData.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace profiletest {

// 2026-06-01 12:00:00 in Stockholm (the tests' time zone): on the hour.
inline constexpr std::uint32_t kStart = 1780308000;

struct LogShape {
    std::uint32_t weighting = 0;  // A
    bool slow = false;
    double leqCorrection = 0;
    std::uint32_t guideSelector = 0;  // Swedish arrangement: 0 moving audience
};

// One 10-s record per call of level(elapsed); levelMax = level + 5, lcPeak = level + 20.
inline void AddRecords(CLeqData& log, std::uint32_t fromElapsed, std::uint32_t toElapsed,
                       const std::function<double(std::uint32_t)>& level) {
    for (std::uint32_t e = fromElapsed; e <= toElapsed; e += 10) {
        LogRecord r;
        r.elapsed = e;
        const double l = level(e);
        r.intervalLeq = float(l);
        r.levelMean = float(l);
        r.levelMin = float(l - 5);
        r.levelMax = float(l + 5);
        r.sessionLeq = float(l);
        r.duration = 10;
        r.lcPeak = float(l + 20);
        log.records.push_back(r);
    }
}

inline void Shape(CLeqData& log, const LogShape& s, std::uint32_t start = kStart) {
    log.header.startTime = start;
    log.header.weightingIndex = s.weighting;
    log.header.flags = s.slow ? 1u : 0u;
    log.header.leqCorrection = s.leqCorrection;
    log.info.guideSelector = s.guideSelector;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace profiletest
