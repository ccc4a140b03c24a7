#pragma once
// Which records of a log can be evaluated. A damaged file (cut or mutated on
// a disk, written by a broken program) can hold records whose interval is not
// a time, whose levels are not numbers, or whose elapsed times run back. Every
// evaluation leaves such records out and counts them, by this one rule.

#include "log/LeqFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leq {

enum class RecordFault {
    None,
    Duration,  // not a finite interval above 0 and at most kMaxRecordSeconds
    Level,     // a level that is not finite or lies beyond what air can carry
    Time,      // the elapsed time is not after that of the previous usable record
};

// The longest interval a logger can be set to.
inline constexpr double kMaxRecordSeconds = 1e6;

// Follows the records in their order; the time order is judged against the
// newest usable record.
class CUsableRecords {
public:
    RecordFault Check(const LogRecord& r);  // and counts it
    bool Take(const LogRecord& r) { return Check(r) == RecordFault::None; }
    std::size_t Usable() const { return m_usable; }
    std::size_t LeftOut() const { return m_leftOut; }

private:
    std::size_t m_usable = 0, m_leftOut = 0;
    std::uint32_t m_lastElapsed = 0;
};

// The fault of one record taken alone (its time order aside).
RecordFault RecordValuesFault(const LogRecord& r);

struct UsableCount {
    std::size_t usable = 0, leftOut = 0;
};
UsableCount CountUsableRecords(const std::vector<LogRecord>& records);

}  // namespace leq
