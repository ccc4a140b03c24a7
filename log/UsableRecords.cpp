#include "log/UsableRecords.h"

#include <cmath>

namespace leq {

namespace {

// Far outside any sound in air (about 194 dB), still far from overflowing 10^(L/10).
bool PlausibleLevel(float v) { return std::isfinite(v) && v >= -100.0f && v <= 300.0f; }

}  // namespace

RecordFault RecordValuesFault(const LogRecord& r) {
    if (!(r.duration > 0.0f) || !(double(r.duration) <= kMaxRecordSeconds))
        return RecordFault::Duration;  // NaN fails both comparisons
    // The minimum is left alone: the first record's may hold the meter still rising.
    for (float v : {r.intervalLeq, r.levelMax, r.levelMean, r.lcPeak})
        if (!PlausibleLevel(v))
            return RecordFault::Level;
    return RecordFault::None;
}

RecordFault CUsableRecords::Check(const LogRecord& r) {
    RecordFault f = RecordValuesFault(r);
    if (f == RecordFault::None && m_usable > 0 && r.elapsed <= m_lastElapsed)
        f = RecordFault::Time;
    if (f != RecordFault::None) {
        ++m_leftOut;
        return f;
    }
    ++m_usable;
    m_lastElapsed = r.elapsed;
    return f;
}

UsableCount CountUsableRecords(const std::vector<LogRecord>& records) {
    CUsableRecords check;
    for (const LogRecord& r : records)
        check.Check(r);
    return {check.Usable(), check.LeftOut()};
}

}  // namespace leq
