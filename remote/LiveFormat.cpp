#include "remote/LiveFormat.h"

#include "base/Codepage.h"
#include "display/VUMeterMath.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace remote {

namespace {

bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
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

class Json {
public:
    Json& Raw(const char* text) {
        m_out += text;
        return *this;
    }
    Json& Key(const char* key) {
        Comma();
        m_out += '"';
        m_out += key;
        m_out += "\":";
        m_fresh = true;
        return *this;
    }
    Json& Str(const std::string& value) {
        Comma();
        m_out += '"';
        for (const char ch : AsUtf8(value)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += ch;
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                m_out += buf;
            } else {
                m_out += ch;
            }
        }
        m_out += '"';
        return *this;
    }
    // A level as shown: one decimal; null when not finite.
    Json& Db(double v) {
        Comma();
        if (!std::isfinite(v)) {
            m_out += "null";
            return *this;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        m_out += std::string(buf) == "-0.0" ? "0.0" : buf;
        return *this;
    }
    Json& Int(std::int64_t v) {
        Comma();
        m_out += std::to_string(v);
        return *this;
    }
    Json& Bool(bool v) {
        Comma();
        m_out += v ? "true" : "false";
        return *this;
    }
    Json& Null() {
        Comma();
        m_out += "null";
        return *this;
    }
    Json& Open(char c) {
        Comma();
        m_out += c;
        m_fresh = true;
        return *this;
    }
    Json& Close(char c) {
        m_out += c;
        m_fresh = false;
        return *this;
    }
    std::string Take() { return std::move(m_out); }

private:
    void Comma() {
        if (!m_fresh && !m_out.empty())
            m_out += ',';
        m_fresh = false;
    }
    std::string m_out;
    bool m_fresh = true;
};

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

void Header(Json& j, std::int64_t timeMs, const std::string& logger, const char* type) {
    j.Key("schema").Str(kSchema);
    j.Key("type").Str(type);
    if (timeMs >= 0) {
        j.Key("time").Str(IsoLocalTime(timeMs / 1000, static_cast<int>(timeMs % 1000)));
        j.Key("time_ms").Int(timeMs);
    }
    j.Key("logger").Str(logger);
}

void Header(Json& j, const LiveSnapshot& s, const char* type) { Header(j, s.timeMs, s.logger, type); }

void Record(Json& j, const HistoryRecord& h) {
    const LogRecord& r = h.record;
    j.Open('{');
    j.Key("time").Str(IsoLocalTime(h.time));
    j.Key("elapsed_s").Int(r.elapsed);
    j.Key("leq").Db(r.intervalLeq);
    j.Key("lmax").Db(r.levelMax);
    j.Key("lmin").Db(r.levelMin);
    j.Key("lcpeak").Db(r.lcPeak);
    j.Key("session_leq").Db(r.sessionLeq);
    j.Key("period_leq").Db(r.periodLeq);
    j.Key("overload").Bool(r.overload != 0);
    j.Close('}');
}

void Records(Json& j, const std::vector<HistoryRecord>& records) {
    j.Open('[');
    for (const HistoryRecord& h : records)
        Record(j, h);
    j.Close(']');
}

void Compliance(Json& j, const LiveSnapshot& s) {
    j.Key("compliance");
    if (!s.complianceActive) {
        j.Null();
    } else {
        j.Open('{');
        j.Key("profile").Str(s.profile);
        j.Key("class").Str(s.profileClass);
        j.Key("metrics").Open('[');
        for (const MetricView& m : s.metrics) {
            j.Open('{');
            j.Key("metric").Str(m.metric);
            j.Key("limit").Db(m.limit);
            j.Key("measurable").Bool(m.measurable);
            j.Key("valid").Bool(m.valid);
            j.Key("value");
            m.valid ? j.Db(m.value) : j.Null();
            j.Key("may_play");
            m.valid ? j.Db(m.allowance) : j.Null();
            j.Key("headroom");
            m.valid ? j.Db(m.headroom) : j.Null();
            j.Close('}');
        }
        j.Close(']');
        j.Close('}');
    }
}

}  // namespace

std::string LogFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string IsoLocalTime(std::int64_t seconds, int milliseconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char base[32], zone[8];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm);  // "+0100"
    char out[64];
    if (milliseconds >= 0)
        std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", base, milliseconds % 1000, zone, zone + 3);
    else
        std::snprintf(out, sizeof out, "%s%.3s:%.2s", base, zone, zone + 3);
    return out;
}

std::string LiveJson(const LiveSnapshot& s) {
    Json j;
    j.Open('{');
    Header(j, s, "live");
    j.Key("reading_time_ms").Int(s.readingMs);
    j.Key("sequence").Int(static_cast<std::int64_t>(s.sequence));

    j.Key("device").Open('{');
    j.Key("name").Str(s.deviceName);
    j.Key("location").Str(s.deviceLocation);
    j.Key("answering").Bool(s.deviceAnswering);
    j.Key("silent_s").Int(s.silentSeconds);
    j.Key("state").Str(s.deviceState);
    j.Key("readings_total").Int(static_cast<std::int64_t>(s.readingsTotal));
    j.Key("refused_readings_total").Int(static_cast<std::int64_t>(s.refusedTotal));
    j.Close('}');

    const SplReadings& r = s.readings;
    j.Key("weighting").Str(vumeter::WeightingLetters(r.weighting));
    j.Key("time_weighting").Str(r.fast ? "F" : "S");
    j.Key("peak_weighting").Str(vumeter::WeightingLetters(r.peakWeighting));
    j.Key("have_readings").Bool(s.haveReadings);
    if (s.haveReadings) {
        j.Key("levels").Open('{');
        j.Key("level").Db(r.level);
        j.Key("lmax").Db(r.lmax);
        j.Key("lmin").Db(r.lmin);
        j.Key("lcpeak").Db(r.lcPeak);
        j.Key("max_hold").Db(r.maxHold);
        j.Key("lcpeak_hold").Db(r.lcPeakHold);
        j.Key("overload").Bool(r.overload);
        j.Close('}');
        j.Key("leq").Open('{');
        j.Key("continuous").Db(r.continuousLeq);
        j.Key("period").Db(r.periodLeq);
        j.Key("rolling").Db(r.rollingLeq);
        j.Key("user_period").Db(s.remaining.userPeriodLeq);
        j.Key("user_period_s").Int(s.remaining.userPeriod);
        j.Key("interval_s").Db(r.logInterval);
        j.Close('}');
    } else {
        j.Key("levels").Null();
        j.Key("leq").Null();
    }
    j.Key("peak_counts").Open('{');
    j.Key("period").Int(r.periodPeakCount);
    j.Key("period_s").Int(r.peakCountPeriod);
    j.Key("continuous").Int(r.continuousPeakCount);
    j.Close('}');
    j.Key("elapsed").Str(r.elapsedText);

    const spl::RemainingView& w = s.remaining;
    j.Key("whats_left").Open('{');
    j.Key("running").Bool(w.running);
    j.Key("defined").Bool(w.remainingDefined);
    j.Key("remaining_leq");
    if (w.running && w.remainingDefined)
        j.Db(w.remainingLeq);
    else
        j.Null();
    j.Key("leq_so_far").Db(w.leqSoFar);
    j.Key("target_leq").Db(w.targetLeq);
    j.Key("performance_s").Int(w.performanceTime);
    j.Key("elapsed").Str(w.elapsedText);
    j.Key("remaining").Str(w.remainingText);
    j.Key("total").Str(w.totalText);
    j.Close('}');

    j.Key("warnings").Open('{');
    j.Key("lcpeak").Db(s.lcPeakWarning);
    j.Key("lmax").Db(s.maxWarning);
    j.Key("leq").Db(s.leqWarning);
    j.Close('}');

    j.Key("recording").Open('{');
    j.Key("on").Bool(s.recording);
    j.Key("file").Str(LogFileName(s.logFile));
    j.Key("records").Int(static_cast<std::int64_t>(s.records));
    j.Key("records_total").Int(static_cast<std::int64_t>(s.recordsTotal));
    j.Key("elapsed_s").Int(s.recordingElapsed);
    j.Close('}');

    Compliance(j, s);

    j.Key("items").Open('[');
    for (const ItemView& i : s.items) {
        j.Open('{');
        j.Key("key").Str(i.key);
        j.Key("label").Str(i.label);
        j.Key("value").Str(i.value);
        j.Key("ink").Str(InkName(i.ink));
        j.Close('}');
    }
    j.Close(']');

    j.Key("history");
    Records(j, s.history);
    j.Close('}');
    return j.Take();
}

std::string HistoryJson(const LiveSnapshot& s, int minutes, const std::vector<HistoryRecord>& records) {
    Json j;
    j.Open('{');
    Header(j, s, "history");
    j.Key("minutes").Int(minutes);
    j.Key("records");
    Records(j, records);
    j.Close('}');
    return j.Take();
}

std::string RecordJson(const LiveSnapshot& s, const HistoryRecord& record) {
    Json j;
    j.Open('{');
    Header(j, s, "record");
    j.Key("record");
    Record(j, record);
    j.Close('}');
    return j.Take();
}

// ---- published messages ----

std::string PublishedRecordJson(std::int64_t timeMs, const std::string& logger, const LogIdentity& log,
                                std::uint64_t index, const HistoryRecord& record) {
    Json j;
    j.Open('{');
    Header(j, timeMs, logger, "record");
    j.Key("log").Open('{');
    j.Key("file").Str(log.file);
    j.Key("start").Str(IsoLocalTime(log.start));
    j.Key("start_s").Int(log.start);
    j.Close('}');
    j.Key("index").Int(static_cast<std::int64_t>(index));
    j.Key("record");
    Record(j, record);
    j.Close('}');
    return j.Take();
}

std::string StateJson(std::int64_t timeMs, const std::string& logger, const std::string& state) {
    Json j;
    j.Open('{');
    Header(j, timeMs, logger, "state");
    j.Key("state").Str(state);
    j.Close('}');
    return j.Take();
}

std::string ComplianceJson(const LiveSnapshot& s) {
    Json j;
    j.Open('{');
    Header(j, s, "compliance");
    j.Key("log").Open('{');
    j.Key("file").Str(LogFileName(s.logFile));
    j.Key("records").Int(static_cast<std::int64_t>(s.records));
    j.Close('}');
    Compliance(j, s);
    j.Close('}');
    return j.Take();
}

std::string AlarmJson(std::int64_t timeMs, const std::string& logger, const compliance::ComplianceAlarm& a) {
    Json j;
    j.Open('{');
    Header(j, timeMs, logger, "alarm");
    j.Key("profile").Str(a.profile);
    j.Key("class").Str(a.profileClass);
    j.Key("metric").Str(a.metric);
    j.Key("kind").Str(a.exceeded ? "limit_exceeded" : "low_headroom");
    j.Key("value").Db(a.value);
    j.Key("limit").Db(a.limit);
    j.Key("level").Db(a.level);
    j.Key("may_play").Db(a.allowance);
    j.Key("window_start").Str(IsoLocalTime(a.windowStart));
    j.Key("window_end").Str(IsoLocalTime(a.windowEnd));
    j.Key("at").Str(IsoLocalTime(a.at));
    j.Key("text").Str(a.Text());
    j.Close('}');
    return j.Take();
}

// ---- metrics ----

namespace {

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

std::string Number(double v) {
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

class Metrics {
public:
    Metrics(bool open, std::string logger) : m_open(open), m_logger("logger=\"" + Label(logger) + "\"") {}

    // A family: `name` without "_total"; `unit` the name's unit suffix ("" for none).
    void Family(const char* name, const char* type, const char* unit, const char* help) {
        const bool counter = std::string(type) == "counter";
        m_name = name;
        m_sample = counter ? m_name + "_total" : m_name;
        const std::string shown = m_open ? m_name : m_sample;
        m_out += "# TYPE " + shown + " " + type + "\n";
        if (m_open && *unit)
            m_out += "# UNIT " + shown + " " + unit + "\n";
        m_out += "# HELP " + shown + " " + help + "\n";
    }
    void Sample(double value, const std::string& labels = {}) {
        m_out += m_sample + "{" + m_logger + (labels.empty() ? "" : "," + labels) + "} " + Number(value) + "\n";
    }
    void Count(std::uint64_t value) { m_out += m_sample + "{" + m_logger + "} " + std::to_string(value) + "\n"; }
    std::string Take() {
        if (m_open)
            m_out += "# EOF\n";
        return std::move(m_out);
    }

private:
    bool m_open;
    std::string m_logger, m_name, m_sample, m_out;
};

}  // namespace

bool WantsOpenMetrics(const std::string& accept) {
    std::string lower;
    for (const char c : accept)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("application/openmetrics-text") != std::string::npos;
}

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
        m.Sample(r.continuousLeq, "weighting=\"" + w + "\",kind=\"session\"");
        m.Sample(r.periodLeq, "weighting=\"" + w + "\",kind=\"period\"");
        m.Sample(r.rollingLeq, "weighting=\"" + w + "\",kind=\"rolling\"");
        m.Family("kalvora_lcpeak_db", "gauge", "db", "The C-weighted peak level.");
        m.Sample(r.lcPeak);
    }
    if (s.remaining.running && s.remaining.remainingDefined) {
        m.Family("kalvora_whats_left_db", "gauge", "db", "The Leq that may still be played to meet the target.");
        m.Sample(s.remaining.remainingLeq);
    }
    if (s.complianceActive) {
        // One family per value, a sample per metric that has a window.
        const auto perMetric = [&](const char* name, const char* unit, const char* help, auto value) {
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
        perMetric("kalvora_allowance_db", "db", "The level the regulation profile allows to be played.",
                  [](const MetricView& v) { return v.allowance; });
        perMetric("kalvora_headroom_db", "db", "What may still be played above the level now played.",
                  [](const MetricView& v) { return v.headroom; });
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
