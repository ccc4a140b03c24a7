#pragma once
// The records of a log as CSV for spreadsheets and scripts: UTF-8 without a
// byte-order mark, commas, LF line ends, levels with two decimals and times as
// ISO 8601 local times with their offset.

#include "log/CLeqData.h"

#include <cstdint>
#include <string>

// "2026-01-01T01:00:10+01:00"; empty when the time cannot be converted.
std::string IsoLocalTime(std::int64_t t);

// The same for many times in a row: the local time is looked up once per
// quarter hour (offsets and their changes keep to whole quarter hours).
class CIsoClock {
public:
    std::string Format(std::int64_t t);

private:
    std::int64_t m_block = -1;  // start of the quarter hour looked up last
    bool m_valid = false;
    char m_text[64] = {};       // its text; minutes and seconds are patched in
};

// The header row and one row per record.
std::string RecordsCsv(const CLeqData& log);
