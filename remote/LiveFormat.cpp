/*
 * Turns a live snapshot, log records and alarms into text: JSON messages and a page of metrics.
 * The JSON functions go through Message, which opens one object, writes the common header and lets
 * a callback add its own fields to the same Json writer before the object is closed. The metrics
 * page is built by Metrics, where a family has to be announced before its samples. Both writers
 * append to one string and move it out at the end, so a writer serves for a single text. Nothing
 * is remembered between calls.
 */
#include "remote/LiveFormat.h"

#include "base/Codepage.h"
#include "display/VUMeterMath.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string_view>

namespace remote {

namespace {

// Checks the pattern of lead and continuation bytes, which is enough to tell UTF-8 from
// single-byte text: a lone accented letter of a code page is seldom followed by a fitting
// continuation byte. An empty string counts as valid.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of bytes that follow the lead byte: 0x41 gives 0, 0xC3 gives 1, 0xE2 gives 2
        // and 0xF0 gives 3. The 9 marks a byte that cannot begin a character, such as 0x80 or
        // 0xFF.
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        // i + n is the index of the character's last byte, so a text cut off inside a character
        // fails here, before the loop below would read past its end.
        if (n == 9 || i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

// Device texts come as the device's code page; shown texts are UTF-8 already.
std::string AsUtf8(const std::string& s) { return ValidUtf8(s) ? s : Cp1252ToUtf8(s); }

// A value of a message's field. Texts are only looked at: what they view must
// live until the field is written (a temporary of the same statement does).
struct Value {
    // The kind says which of the other members counts: db for Db, number for Int and Bool (as 0 or
    // 1), text for Text. A default Value is null.
    enum class Kind { Null, Db, Int, Bool, Text } kind = Kind::Null;
    double db = 0;
    std::int64_t number = 0;
    std::string_view text;
};
// A level as shown: one decimal; null when not finite.
Value Db(double v) { return {Value::Kind::Db, v, 0, {}}; }
// The level, or null where there is none.
Value DbIf(bool have, double v) { return have ? Db(v) : Value{}; }
// Takes integers of different widths; the explicit cast is needed because braces refuse a
// narrowing conversion, as from an unsigned 64-bit counter.
template <std::integral T>
Value Int(T v) {
    return {Value::Kind::Int, 0, static_cast<std::int64_t>(v), {}};
}
Value Bool(bool v) { return {Value::Kind::Bool, 0, v ? 1 : 0, {}}; }
Value Str(std::string_view v) { return {Value::Kind::Text, 0, 0, v}; }
Value Null() { return {}; }

struct Field {
    std::string_view key;
    Value value;
};
using Fields = std::initializer_list<Field>;

// The messages' JSON, written in one pass into one buffer.
class Json {
public:
    // Into `buffer`'s room, emptied first.
    explicit Json(std::string buffer = {}) : m_out(std::move(buffer)) {
        // Clearing leaves the string's memory in place, so a buffer handed in again saves the
        // allocation; reserve matters only for a smaller one.
        m_out.clear();
        m_out.reserve(4096);
    }
    // Keys are written without escaping, so they must be plain names. Setting m_fresh afterwards
    // keeps Comma from putting a comma between the key and its value.
    Json& Key(std::string_view key) {
        Comma();
        m_out += '"';
        m_out += key;
        m_out += "\":";
        m_fresh = true;
        return *this;
    }
    // Writes a bare value, either an array's element or what follows Key. The comma is settled
    // here once, so the Put helpers below append text only.
    Json& Put(const Value& v) {
        Comma();
        switch (v.kind) {
        case Value::Kind::Null: m_out += "null"; break;
        case Value::Kind::Db: PutDb(v.db); break;
        case Value::Kind::Int: PutInt(v.number); break;
        case Value::Kind::Bool: m_out += v.number ? "true" : "false"; break;
        case Value::Kind::Text: PutText(v.text); break;
        }
        return *this;
    }
    // Fields of the object that is open.
    Json& Put(Fields fields) {
        // Order is kept: the fields appear in the message as they stand in the list.
        for (const Field& f : fields)
            Key(f.key).Put(f.value);
        return *this;
    }
    // An object of fields: an array's element, or under `key`.
    Json& Object(Fields fields) { return Open('{').Put(fields).Close('}'); }
    Json& Object(std::string_view key, Fields fields) { return Key(key).Object(fields); }
    // Takes '{' or '['. The comma comes before the bracket, which separates the elements of an
    // array of objects; the first thing inside then gets none.
    Json& Open(char c) {
        Comma();
        m_out += c;
        m_fresh = true;
        return *this;
    }
    // m_fresh must be reset here for the empty case: after "[]" it would still be true from Open,
    // and the next key would lack its comma.
    Json& Close(char c) {
        m_out += c;
        m_fresh = false;
        return *this;
    }
    std::string Take() { return std::move(m_out); }

private:
    // Runs before each key, value and opening bracket. For {"a":1,"b":2}: Open sets m_fresh, so
    // "a" gets no comma; Key sets it again, so 1 gets none; writing 1 leaves it false, so "b" is
    // preceded by a comma.
    void Comma() {
        if (!m_fresh && !m_out.empty())
            m_out += ',';
        m_fresh = false;
    }
    void PutDb(double v) {
        // JSON has no way to write NaN or infinity, so such a level becomes null.
        if (!std::isfinite(v)) {
            m_out += "null";
            return;
        }
        char buf[32];
        std::size_t n = 0;
        // Below this bound the text has at most 18 characters (sign, 15 digits, point, one
        // decimal), so it fits the buffer and the error code of to_chars need not be looked at.
        if (std::fabs(v) < 1e15) {  // to_chars rounds as printf does; beyond, printf's own cut to the buffer
            n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1).ptr - buf);
        } else {
            std::snprintf(buf, sizeof buf, "%.1f", v);
            // The length is measured because snprintf returns what the full text would have
            // needed, which for 1e300 is far more than the 31 characters kept.
            n = std::char_traits<char>::length(buf);
        }
        const std::string_view text(buf, n);
        // A small negative value such as -0.04 rounds to "-0.0"; the sign is dropped so that the
        // reader sees a plain zero.
        m_out += text == "-0.0" ? "0.0" : text;
    }
    void PutInt(std::int64_t v) {
        // The longest 64-bit number, the most negative one, takes 20 characters.
        char buf[24];
        m_out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    }
    void PutText(std::string_view value) {
        // Declared outside the branch because value may become a view of it and is read until the
        // end of the method.
        std::string converted;
        if (!ValidUtf8(value)) {
            converted = Cp1252ToUtf8(value);
            value = converted;
        }
        m_out += '"';
        std::size_t plain = 0;  // where the characters that need no escape begin
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            // Plain runs are copied in one piece. For a"b the quote at index 1 first flushes "a",
            // then writes \" and moves plain to 2; the append after the loop writes "b".
            m_out.append(value, plain, i - plain);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += value[i];
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                m_out += buf;
            }
            plain = i + 1;
        }
        m_out.append(value, plain, value.size() - plain);
        m_out += '"';
    }
    std::string m_out;
    bool m_fresh = true;
};

// These names are part of the message format, so clients depend on them. The switch has no
// default, which lets a compiler warn about a new ink without a name; the last return serves a
// value outside the enumerators.
const char* InkName(spl::Ink ink) {
    switch (ink) {
    case spl::Ink::Level: return "level";
    case spl::Ink::LevelWarning: return "level_warning";
    case spl::Ink::Leq: return "leq";
    case spl::Ink::LeqWarning: return "leq_warning";
    case spl::Ink::Grey: return "grey";
    case spl::Ink::Caution: return "caution";
    }
    return "level";
}

// A whole message: the live view's header, then what `body` writes.
template <class Body>
std::string Message(std::int64_t timeMs, const std::string& logger, const char* type, const Body& body,
                    std::string buffer = {}) {
    Json j(std::move(buffer));
    j.Open('{');
    j.Put({{"schema", Str(kSchema)}, {"type", Str(type)}});
    // A negative time leaves out both time fields. Otherwise 1780308000123 splits into 1780308000
    // seconds and 123 milliseconds.
    if (timeMs >= 0)
        j.Put({{"time", Str(IsoLocalTime(timeMs / 1000, static_cast<int>(timeMs % 1000)))}, {"time_ms", Int(timeMs)}});
    j.Put({{"logger", Str(logger)}});
    // The callback runs with the outer object open, so it must close whatever it opens itself; the
    // brace below belongs to the message.
    body(j);
    j.Close('}');
    return j.Take();
}

// Takes the time and the logger's name from the snapshot, so messages made from one snapshot carry
// the same header.
template <class Body>
std::string Message(const LiveSnapshot& s, const char* type, const Body& body, std::string buffer = {}) {
    return Message(s.timeMs, s.logger, type, body, std::move(buffer));
}

// Writes one record as an object. It fits both as an array's element and after Key, since the
// writer's comma state covers the two cases. A level that is not finite comes out as null.
void Record(Json& j, const HistoryRecord& h) {
    const LogRecord& r = h.record;
    j.Object({{"time", Str(IsoLocalTime(h.time))}, {"elapsed_s", Int(r.elapsed)}, {"leq", Db(r.intervalLeq)},
              {"lmax", Db(r.levelMax)}, {"lmin", Db(r.levelMin)}, {"lcpeak", Db(r.lcPeak)},
              {"session_leq", Db(r.sessionLeq)}, {"period_leq", Db(r.periodLeq)}, {"overload", Bool(r.overload != 0)}});
}

// Keeps the order of the vector; with no records the key is still there, with an empty array.
void Records(Json& j, std::string_view key, const std::vector<HistoryRecord>& records) {
    j.Key(key).Open('[');
    for (const HistoryRecord& h : records)
        Record(j, h);
    j.Close(']');
}

// The key "compliance" is present in either case, null when no profile is active, so a client can
// tell "off" from a message that has no such part.
void Compliance(Json& j, const LiveSnapshot& s) {
    if (!s.complianceActive) {
        j.Put({{"compliance", Null()}});
        return;
    }
    j.Key("compliance").Open('{').Put({{"profile", Str(s.profile)}, {"class", Str(s.profileClass)}});
    j.Key("metrics").Open('[');
    // A metric that is not valid is still listed with its limit, but its value, allowance and
    // headroom are null rather than a number that means nothing.
    for (const MetricView& m : s.metrics)
        j.Object({{"metric", Str(m.metric)}, {"limit", Db(m.limit)}, {"measurable", Bool(m.measurable)},
                  {"valid", Bool(m.valid)}, {"value", DbIf(m.valid, m.value)}, {"may_play", DbIf(m.valid, m.allowance)},
                  {"headroom", DbIf(m.valid, m.headroom)}});
    j.Close(']').Close('}');
}

}  // namespace

// "/logs/a.bin" gives "a.bin"; a path without a slash is returned whole, and one that ends in a
// slash gives an empty name.
std::string LogFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A negative milliseconds leaves the fraction out; zero writes ".000". The offset is the one in
// force at that moment, so summer and winter times differ.
std::string IsoLocalTime(std::int64_t seconds, int milliseconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A time whose year does not fit the tm structure gives an empty string. localtime_r fills our
    // own tm, so calls on several threads do not overwrite each other.
    if (!localtime_r(&t, &tm))
        return {};
    char base[32], zone[8];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm);  // "+0100"
    char out[64];
    // strftime gives the offset without a colon: from "+0100" the first three characters "+01" and
    // the rest from index 3, "00", make "+01:00".
    if (milliseconds >= 0)
        std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", base, milliseconds % 1000, zone, zone + 3);
    else
        std::snprintf(out, sizeof out, "%s%.3s:%.2s", base, zone, zone + 3);
    return out;
}

// The callback runs before Message returns, so it may hold the snapshot by reference. Parts
// without data are sent as null or empty and keep their keys, which gives clients one fixed shape.
std::string LiveJson(const LiveSnapshot& s, std::string buffer) {
    return Message(s, "live", [&s](Json& j) {
        const SplReadings& r = s.readings;
        const spl::RemainingView& w = s.remaining;
        j.Put({{"reading_time_ms", Int(s.readingMs)}, {"sequence", Int(s.sequence)}});
        j.Object("device", {{"name", Str(s.deviceName)}, {"location", Str(s.deviceLocation)},
                            {"answering", Bool(s.deviceAnswering)}, {"silent_s", Int(s.silentSeconds)},
                            {"state", Str(s.deviceState)}, {"readings_total", Int(s.readingsTotal)},
                            {"refused_readings_total", Int(s.refusedTotal)}});
        j.Put({{"weighting", Str(vumeter::WeightingLetters(r.weighting))}, {"time_weighting", Str(r.fast ? "F" : "S")},
               {"peak_weighting", Str(vumeter::WeightingLetters(r.peakWeighting))},
               {"have_readings", Bool(s.haveReadings)}});
        if (s.haveReadings) {
            j.Object("levels", {{"level", Db(r.level)}, {"lmax", Db(r.lmax)}, {"lmin", Db(r.lmin)}, {"lcpeak", Db(r.lcPeak)},
                                {"max_hold", Db(r.maxHold)}, {"lcpeak_hold", Db(r.lcPeakHold)},
                                {"overload", Bool(r.overload)}});
            // interval_s is a time in seconds, yet goes through Db to be written with one decimal.
            j.Object("leq", {{"continuous", Db(r.continuousLeq)}, {"period", Db(r.periodLeq)}, {"rolling", Db(r.rollingLeq)},
                             {"user_period", Db(w.userPeriodLeq)}, {"user_period_s", Int(w.userPeriod)},
                             {"interval_s", Db(r.logInterval)}});
        } else {
            j.Put({{"levels", Null()}, {"leq", Null()}});
        }
        j.Object("peak_counts", {{"period", Int(r.periodPeakCount)}, {"period_s", Int(r.peakCountPeriod)},
                                 {"continuous", Int(r.continuousPeakCount)}});
        j.Put({{"elapsed", Str(r.elapsedText)}});
        // remaining_leq has a number only while the count runs and the rest is defined; the other
        // fields are sent in any state.
        j.Object("whats_left", {{"running", Bool(w.running)}, {"defined", Bool(w.remainingDefined)},
                                {"remaining_leq", DbIf(w.running && w.remainingDefined, w.remainingLeq)},
                                {"leq_so_far", Db(w.leqSoFar)}, {"target_leq", Db(w.targetLeq)},
                                {"performance_s", Int(w.performanceTime)}, {"elapsed", Str(w.elapsedText)},
                                {"remaining", Str(w.remainingText)}, {"total", Str(w.totalText)}});
        j.Object("warnings", {{"lcpeak", Db(s.lcPeakWarning)}, {"lmax", Db(s.maxWarning)}, {"leq", Db(s.leqWarning)}});
        // Only the file's name goes out, not the directories it lies in.
        j.Object("recording", {{"on", Bool(s.recording)}, {"file", Str(LogFileName(s.logFile))},
                               {"records", Int(s.records)}, {"records_total", Int(s.recordsTotal)},
                               {"elapsed_s", Int(s.recordingElapsed)}});
        Compliance(j, s);
        j.Key("items").Open('[');
        for (const ItemView& i : s.items)
            j.Object({{"key", Str(i.key)}, {"label", Str(i.label)}, {"value", Str(i.value)}, {"ink", Str(InkName(i.ink))}});
        j.Close(']');
        Records(j, "history", s.history);
    }, std::move(buffer));
}

// minutes is only echoed here; the caller has already chosen the records that match it.
std::string HistoryJson(const LiveSnapshot& s, int minutes, const std::vector<HistoryRecord>& records) {
    return Message(s, "history", [&](Json& j) {
        j.Put({{"minutes", Int(minutes)}});
        Records(j, "records", records);
    });
}

std::string RecordJson(const LiveSnapshot& s, const HistoryRecord& record) {
    return Message(s, "record", [&](Json& j) { Record(j.Key("record"), record); });
}

// ---- published messages ----

std::string PublishedRecordJson(std::int64_t timeMs, const std::string& logger, const LogIdentity& log,
                                std::uint64_t index, const HistoryRecord& record) {
    // The log's start goes out twice, as local time for reading and as plain seconds for
    // comparing.
    return Message(timeMs, logger, "record", [&](Json& j) {
        j.Object("log", {{"file", Str(log.file)}, {"start", Str(IsoLocalTime(log.start))}, {"start_s", Int(log.start)}});
        j.Put({{"index", Int(index)}});
        Record(j.Key("record"), record);
    });
}

std::string StateJson(std::int64_t timeMs, const std::string& logger, const std::string& state) {
    return Message(timeMs, logger, "state", [&](Json& j) { j.Put({{"state", Str(state)}}); });
}

// Sends the same compliance part as the live message, without the readings, and with the number of
// records beside it.
std::string ComplianceJson(const LiveSnapshot& s) {
    return Message(s, "compliance", [&s](Json& j) {
        j.Object("log", {{"file", Str(LogFileName(s.logFile))}, {"records", Int(s.records)}});
        Compliance(j, s);
    });
}

// The alarm's kind is one of two words, chosen by exceeded alone. Unlike the metrics of a
// snapshot, its value and allowance are written without a validity check, so only a non-finite
// number becomes null.
std::string AlarmJson(std::int64_t timeMs, const std::string& logger, const compliance::ComplianceAlarm& a) {
    return Message(timeMs, logger, "alarm", [&a](Json& j) {
        j.Put({{"profile", Str(a.profile)}, {"class", Str(a.profileClass)}, {"metric", Str(a.metric)},
               {"kind", Str(a.exceeded ? "limit_exceeded" : "low_headroom")}, {"value", Db(a.value)},
               {"limit", Db(a.limit)}, {"level", Db(a.level)}, {"may_play", Db(a.allowance)},
               {"window_start", Str(IsoLocalTime(a.windowStart))}, {"window_end", Str(IsoLocalTime(a.windowEnd))},
               {"at", Str(IsoLocalTime(a.at))}, {"text", Str(a.Text())}});
    });
}

// ---- metrics ----

namespace {

// Escapes backslash, quote and newline, the three characters the metrics formats require to be
// escaped in a label's value. Text that is not UTF-8 is converted first.
std::string Label(const std::string& value) {
    std::string out;
    for (const char c : AsUtf8(value)) {
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// The metrics formats have their own spelling for values that are not finite, where the JSON
// writes null; printf would give "nan" or "inf".
std::string Number(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Collects the page line by line. Family sets the name that the Sample and Count calls after it
// use, so it has to come first. The logger label is escaped once in the constructor and repeated
// on each sample.
class Metrics {
public:
    Metrics(bool open, std::string logger) : m_open(open), m_logger("logger=\"" + Label(logger) + "\"") {}

    // A family: `name` without "_total"; `unit` the name's unit suffix ("" for none).
    void Family(const char* name, const char* type, const char* unit, const char* help) {
        // For a counter called kalvora_readings the samples are named kalvora_readings_total in
        // both formats; the TYPE and HELP lines carry the short name in OpenMetrics and the long
        // one in the classic format.
        const bool counter = std::string(type) == "counter";
        m_name = name;
        m_sample = counter ? m_name + "_total" : m_name;
        const std::string shown = m_open ? m_name : m_sample;
        m_out += "# TYPE " + shown + " " + type + "\n";
        // The classic format has no UNIT line, and OpenMetrics wants the unit to be the end of the
        // family's name, as "db" is in kalvora_level_db.
        if (m_open && *unit)
            m_out += "# UNIT " + shown + " " + unit + "\n";
        m_out += "# HELP " + shown + " " + help + "\n";
    }
    // The labels must arrive formatted and escaped, as in kind="period"; they are joined to the
    // logger's by a comma.
    void Sample(double value, const std::string& labels = {}) {
        m_out += m_sample + "{" + m_logger + (labels.empty() ? "" : "," + labels) + "} " + Number(value) + "\n";
    }
    // Counters are printed as whole numbers, since a double would lose exactness above 2^53.
    void Count(std::uint64_t value) { m_out += m_sample + "{" + m_logger + "} " + std::to_string(value) + "\n"; }
    std::string Take() {
        // OpenMetrics demands this end mark as the last line, so nothing may be appended after
        // Take.
        if (m_open)
            m_out += "# EOF\n";
        return std::move(m_out);
    }

private:
    bool m_open;
    std::string m_logger, m_name, m_sample, m_out;
};

}  // namespace

// Media types ignore case, hence the lower-casing. Finding the type anywhere in the header is
// enough.
bool WantsOpenMetrics(const std::string& accept) {
    std::string lower;
    for (const char c : accept)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("application/openmetrics-text") != std::string::npos;
}

// Families without data are left out, so that a scraper sees a gap instead of a false zero. The
// recording and device gauges and the three counters are written regardless.
std::string MetricsText(const LiveSnapshot& s, bool open) {
    Metrics m(open, s.logger);
    const SplReadings& r = s.readings;
    const std::string w = vumeter::WeightingLetters(r.weighting);
    const std::string tw = r.fast ? "F" : "S";
    const std::string levelLabels = "weighting=\"" + w + "\",time_weighting=\"" + tw + "\"";
    if (s.haveReadings) {
        m.Family("kalvora_level_db", "gauge", "db", "The sound level as the meter shows it.");
        m.Sample(r.level, levelLabels);
        m.Family("kalvora_lmax_db", "gauge", "db", "The highest level since the statistics were reset.");
        m.Sample(r.lmax, levelLabels);
        m.Family("kalvora_leq_db", "gauge", "db", "The equivalent continuous level by kind.");
        // One family with three samples, told apart by the kind label.
        m.Sample(r.continuousLeq, "weighting=\"" + w + "\",kind=\"session\"");
        m.Sample(r.periodLeq, "weighting=\"" + w + "\",kind=\"period\"");
        m.Sample(r.rollingLeq, "weighting=\"" + w + "\",kind=\"rolling\"");
        m.Family("kalvora_lcpeak_db", "gauge", "db", "The C-weighted peak level.");
        m.Sample(r.lcPeak);
    }
    // The same condition under which the live JSON gives remaining_leq a number.
    if (s.remaining.running && s.remaining.remainingDefined) {
        m.Family("kalvora_whats_left_db", "gauge", "db", "The Leq that may still be played to meet the target.");
        m.Sample(s.remaining.remainingLeq);
    }
    if (s.complianceActive) {
        // One family per value, a sample per metric that has a window.
        const auto perMetric = [&](const char* name, const char* unit, const char* help, auto value) {
            // Delays the family's header until the first valid metric, so it is written once, and
            // not at all when there is no valid one.
            bool any = false;
            for (const MetricView& v : s.metrics) {
                if (!v.valid)
                    continue;
                if (!any)
                    m.Family(name, "gauge", unit, help);
                any = true;
                m.Sample(value(v), "profile=\"" + Label(s.profile) + "\",metric=\"" + Label(v.metric) + "\"");
            }
        };
        // The metrics are gone through once per family, because the formats want all samples of a
        // family to stand together.
        perMetric("kalvora_allowance_db", "db", "The level the regulation profile allows to be played.",
                  [](const MetricView& v) { return v.allowance; });
        perMetric("kalvora_headroom_db", "db", "What may still be played above the level now played.",
                  [](const MetricView& v) { return v.headroom; });
        // Strictly above: a value equal to its limit gives 0.
        perMetric("kalvora_limit_exceeded", "", "1 while a window's value is above its limit.",
                  [](const MetricView& v) { return v.value > v.limit ? 1.0 : 0.0; });
    }
    m.Family("kalvora_recording", "gauge", "", "1 while a log records.");
    m.Sample(s.recording ? 1 : 0);
    m.Family("kalvora_device_up", "gauge", "", "1 while the device answers.");
    m.Sample(s.deviceAnswering ? 1 : 0);
    m.Family("kalvora_readings", "counter", "", "Readings taken from the device.");
    m.Count(s.readingsTotal);
    m.Family("kalvora_refused_readings", "counter", "", "Readings refused as implausible.");
    m.Count(s.refusedTotal);
    m.Family("kalvora_records", "counter", "", "Log records written in this run.");
    m.Count(s.recordsTotal);
    return m.Take();
}

}  // namespace remote
