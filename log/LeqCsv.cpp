#include "log/LeqCsv.h"

#include "base/CsvWriter.h"
#include "base/TextFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool FormatIso(std::int64_t t, char (&buf)[64]) {
    std::tm tm{};
    if (!text::LocalTime(t, tm))
        return false;
    const long off = tm.tm_gmtoff;
    const unsigned a = static_cast<unsigned>((off < 0 ? -off : off) % 86400);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02u:%02u", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+', a / 3600u, (a % 3600u) / 60u);
    return true;
}

}  // namespace

std::string IsoLocalTime(std::int64_t t) {
    char buf[64];
    return FormatIso(t, buf) ? std::string(buf) : std::string();
}

std::string CIsoClock::Format(std::int64_t t) {
    const std::int64_t block = t - ((t % 900) + 900) % 900;
    if (block != m_block) {
        m_block = block;
        m_valid = FormatIso(block, m_text);
    }
    if (!m_valid)
        return {};
    // Within the quarter hour only the minutes (of the quarter) and seconds move.
    char out[64];
    std::memcpy(out, m_text, sizeof out);
    const unsigned into = unsigned(t - block);
    const unsigned minute = unsigned((out[14] - '0') * 10 + (out[15] - '0')) + into / 60;
    const unsigned second = into % 60;
    out[14] = char('0' + minute / 10);
    out[15] = char('0' + minute % 10);
    out[17] = char('0' + second / 10);
    out[18] = char('0' + second % 10);
    return out;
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
