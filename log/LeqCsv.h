#pragma once
// The records of a log as CSV for spreadsheets and scripts: UTF-8 without a
// byte-order mark, commas, LF line ends, levels with two decimals and times as
// ISO 8601 local times with their offset.

#include "log/CLeqData.h"

#include <cstdint>
#include <cstring>
#include <string>

// "2026-01-01T01:00:10+01:00"; empty when the time cannot be converted.
std::string IsoLocalTime(std::int64_t t);

// The same for many times in a row: the local time is looked up once per
// quarter hour (offsets and their changes keep to whole quarter hours).
class CIsoClock {
public:
    static constexpr std::size_t kMaxLength = 64;
    std::string Format(std::int64_t t);
    // The same at p (room for kMaxLength characters, no NUL written); returns the end.
    char* FormatTo(char* p, std::int64_t t) {
        const std::int64_t block = t - ((t % 900) + 900) % 900;
        if (block != m_block)
            LookUp(block);
        if (!m_valid)
            return p;
        // Within the quarter hour only the minutes (of the quarter) and seconds move.
        if (m_length <= 32)
            std::memcpy(p, m_text, 32);  // one fixed copy for the usual 25 characters
        else
            std::memcpy(p, m_text, m_length);
        const unsigned into = unsigned(t - block);
        const unsigned minute = m_minute + into / 60;
        const unsigned second = into % 60;
        p[14] = char('0' + minute / 10);
        p[15] = char('0' + minute % 10);
        p[17] = char('0' + second / 10);
        p[18] = char('0' + second % 10);
        return p + m_length;
    }

private:
    void LookUp(std::int64_t block);

    std::int64_t m_block = -1;  // start of the quarter hour looked up last
    bool m_valid = false;
    std::size_t m_length = 0;
    unsigned m_minute = 0;  // of the quarter's start
    char m_text[kMaxLength] = {};  // its text; minutes and seconds are patched in
};

// The header row and one row per record.
std::string RecordsCsv(const CLeqData& log);
