/*
 * Writes log records as CSV text, with each time given as local time plus offset. RecordsCsv
 * appends row after row to one string and takes its times from a CIsoClock, which keeps the text
 * of the current quarter hour and calls FormatIso again only when the quarter changes. That
 * patching relies on the fixed columns FormatIso produces.
 */
#include "log/LeqCsv.h"

#include "base/CsvWriter.h"
#include "base/TextFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Fills from the right with leading zeros, so 7 in two places gives "07"; higher digits that do
// not fit are dropped.
char* Digits(char* p, unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i, v /= 10)
        p[i] = char('0' + v % 10);
    return p + n;
}

bool FormatIso(std::int64_t t, char (&buf)[64]) {
    std::tm tm{};
    if (!text::LocalTime(t, tm))
        return false;
    const long off = tm.tm_gmtoff;
    // The sign is printed separately: -12600 becomes 12600, then 3 hours and 30 minutes, "-03:30".
    const unsigned a = static_cast<unsigned>((off < 0 ? -off : off) % 86400);
    const int year = tm.tm_year + 1900;
    // Digits would cut the year 12026 to "2026", so years outside four digits go through snprintf.
    if (year < 0 || year > 9999) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02u:%02u", year, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+', a / 3600u, (a % 3600u) / 60u);
        return true;
    }
    // "%04d-%02d-%02dT%02d:%02d:%02d%c%02u:%02u" without printf: a long series asks for many.
    char* p = Digits(buf, unsigned(year), 4);
    *p++ = '-';
    p = Digits(p, unsigned(tm.tm_mon + 1), 2);
    *p++ = '-';
    p = Digits(p, unsigned(tm.tm_mday), 2);
    *p++ = 'T';
    p = Digits(p, unsigned(tm.tm_hour), 2);
    *p++ = ':';
    p = Digits(p, unsigned(tm.tm_min), 2);
    *p++ = ':';
    p = Digits(p, unsigned(tm.tm_sec), 2);
    *p++ = off < 0 ? '-' : '+';
    p = Digits(p, a / 3600u, 2);
    *p++ = ':';
    p = Digits(p, (a % 3600u) / 60u, 2);
    *p = '\0';
    return true;
}

}  // namespace

std::string IsoLocalTime(std::int64_t t) {
    char buf[64];
    return FormatIso(t, buf) ? std::string(buf) : std::string();
}

std::string CIsoClock::Format(std::int64_t t) {
    char out[kMaxLength];
    return std::string(out, std::size_t(FormatTo(out, t) - out));
}

// The block is remembered even when the conversion fails, so a failing quarter is not tried again
// for each time in it.
void CIsoClock::LookUp(std::int64_t block) {
    m_block = block;
    m_valid = FormatIso(block, m_text);
    m_length = m_valid ? std::strlen(m_text) : 0;
    // Columns 14 and 15 hold the minutes; a quarter starting at 45 reaches at most 59, so FormatTo
    // never carries into the hour.
    m_minute = m_valid ? unsigned((m_text[14] - '0') * 10 + (m_text[15] - '0')) : 0;
}

std::string RecordsCsv(const CLeqData& log) {
    log.EnsureBritishValues();
    std::string out;
    out.reserve(200 + log.records.size() * 110);
    CCsvWriter csv(out);
    csv.Row({"elapsed_s", "time", "level_min_db", "level_max_db", "level_mean_db", "session_leq_db", "period_leq_db",
             "interval_leq_db", "duration_s", "overload", "lc_peak_db"});
    CIsoClock clock;
    for (const LogRecord& r : log.records) {
        csv.Number("%u", r.elapsed);
        // Added in 64 bits, so a late start plus elapsed cannot wrap.
        csv.Field(clock.Format(std::int64_t(log.header.startTime) + r.elapsed));
        for (float level : {r.levelMin, r.levelMax, r.levelMean, r.sessionLeq, r.periodLeq, r.intervalLeq})
            csv.Number("%.2f", double(level));
        csv.Number("%g", double(r.duration));
        csv.Number("%u", unsigned(r.overload ? 1 : 0));
        csv.Number("%.2f", double(r.lcPeak));
        csv.EndRow();
    }
    return out;
}
