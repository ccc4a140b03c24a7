/*
 * Turns an evaluation into an aligned table, a JSON object or CSV rows of the window series, and
 * the profile table into text or JSON. Nothing is measured or judged here: the writers only format
 * what the result or the table holds. Levels go through Dec1, or in the CSV rows through RowDb,
 * and the two must agree digit for digit. ResultCsv runs WriteResultCsv with a sink that collects
 * the pieces, so the columns are defined in one place.
 */
#include "profiles/ComplianceText.h"

#include "base/CsvWriter.h"
#include "base/TextFormat.h"
#include "log/LeqCsv.h"
#include "report/ReportText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace compliance {

namespace {

// Rounding comes before printing so that halves follow RoundTenth and not printf: 99.25 becomes
// 99.3, where "%.1f" alone may give 99.2.
std::string Dec1(double v) {
    char buf[320];  // "%.1f" of the largest double has 310 characters
    std::snprintf(buf, sizeof buf, "%.1f", RoundTenth(v) + 0.0);  // + 0.0: no "-0.0"
    return buf;
}

std::string Quote(const std::string& s) { return text::JsonString(s); }

std::string Pad(std::string s, std::size_t width) {
    // Widths count characters, not bytes, so UTF-8 texts line up.
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "décret" is 7 bytes but 6
    // characters, so a width of 8 adds two blanks. A text that fills or passes the width is
    // neither cut nor given a blank, and the next column then follows it directly.
    for (unsigned char c : s)
        chars += (c & 0xC0) != 0x80;
    if (chars < width)
        s.append(width - chars, ' ');
    return s;
}

std::string Limits(const Profile& p, const ProfileClass& c) {
    std::string out;
    for (std::size_t i = 0; i < c.limits.size() && i < p.metrics.size(); ++i) {
        if (!HasLimit(c.limits[i]))
            continue;
        // Testing the output and not the index keeps a leading comma away when the first metric
        // has no limit in this class.
        if (!out.empty())
            out += ", ";
        out += p.metrics[i].name + " " + Dec1(c.limits[i]) + " dB";
    }
    return out;
}

}  // namespace

const char* MeasurabilityText(Measurability m) {
    switch (m) {
    case Measurability::Measurable: return "measurable";
    case Measurability::WrongWeighting: return "not measurable from this log";
    case Measurability::NoData: return "not measurable from this log (no LCpeak recorded)";
    case Measurability::TooShort: return "too little data for a whole window";
    }
    return "?";
}

// The result carries only ids, so the names and the class label come from `profile`. It has to be
// the profile the result was made with; if the class id is not found in it, the class line is left
// out.
std::string ResultTable(const ComplianceResult& r, const Profile& profile) {
    std::string out;
    out += "Profile:   " + profile.id + " - " + profile.name + "\n";
    for (const ProfileClass& c : profile.classes)
        if (c.id == r.profileClass)
            out += "Class:     " + c.id + " (" + c.label + ")\n";
    out += "Verdict:   " + std::string(VerdictText(r.verdict)) + "\n\n";
    // The same widths are used again for the rows below and must change together. The longest
    // window text, "SP INFO quarters or hours", has 25 characters and so keeps two blanks in its
    // 27.
    out += Pad("Metric", 12) + Pad("Window", 27) + Pad("Limit", 8) + Pad("Highest", 9) + Pad("At", 27) +
           Pad("Above", 7) + Pad("Seconds", 9) + "First exceedance\n";
    for (const MetricResult& m : r.metrics) {
        out += Pad(m.metric, 12) + Pad(m.window, 27) + Pad(Dec1(m.limit), 8);
        if (!m.measurable()) {
            out += MeasurabilityText(m.measurability);
            // A log shorter than the window still yields a lower bound, with the missing time
            // taken as silent. For example, 600 s at 100 dB in a 900 s window give 100 +
            // 10·log10(600/900), shown as "600 s measured, at least 98.2 dB".
            if (m.partial && m.hasHighest)
                out += " (" + std::to_string(std::llround(m.secondsMeasured)) + " s measured, at least " +
                       Dec1(m.highest) + " dB)";
            out += "\n";
            continue;
        }
        out += Pad(m.hasHighest ? Dec1(m.highest) : "-", 9) + Pad(m.hasHighest ? IsoLocalTime(m.highestAt) : "-", 27) +
               Pad(std::to_string(m.windowsAbove), 7) + Pad(std::to_string(std::llround(m.secondsAbove)), 9) +
               (m.firstExceedance ? IsoLocalTime(*m.firstExceedance) : "-") + "\n";
    }
    // Only measurable metrics get this note; the others have already stated their shortfall in
    // their own row.
    for (const MetricResult& m : r.metrics)
        if (m.measurable() && m.partialWindows > 0)
            out += Pad("", 12) + m.metric + ": " + std::to_string(m.partialWindows) + " of " +
                   std::to_string(m.windows) + (m.windows == 1 ? " window" : " windows") +
                   " partial (the log starts or ends within; the unmeasured part taken as silent)\n";
    const Coverage& c = r.coverage;
    char share[32];
    // One decimal can round a short gap away: 1 s missing from 3600 s is 99.97 and prints as 100.0
    // %. The number of gaps is printed beside it for that reason too.
    std::snprintf(share, sizeof share, "%.1f %%", c.CoveredShare() * 100.0);
    out += "\nCoverage:  " + IsoLocalTime(c.start) + " to " + IsoLocalTime(c.end) + ", " + share + " covered, " +
           std::to_string(c.gaps.size()) + (c.gaps.size() == 1 ? " gap" : " gaps") +
           (c.damagedRecords ? ", " + std::to_string(c.damagedRecords) +
                                   (c.damagedRecords == 1 ? " damaged record" : " damaged records") + " left out"
                             : std::string()) +
           "\n";
    for (const GapSpan& g : c.gaps)
        out += "  gap from " + IsoLocalTime(g.start) + " for " + std::to_string(std::llround(g.Seconds())) + " s\n";
    return out;
}

std::string ResultJson(const ComplianceResult& r) {
    std::string out = "{\"profile\":" + Quote(r.profile) + ",\"class\":" + Quote(r.profileClass) +
                      ",\"verdict\":" + Quote(VerdictText(r.verdict)) + ",\"metrics\":[";
    bool first = true;
    for (const MetricResult& m : r.metrics) {
        out += first ? "" : ",";
        first = false;
        // A partial window's lowest possible value is shown even when it proves nothing.
        const bool has = (m.measurable() || m.partial) && m.hasHighest;
        // The highest value and its time become null together, so a reader needs to test only one
        // of them.
        out += "{\"metric\":" + Quote(m.metric) + ",\"window\":" + Quote(m.window) + ",\"limit\":" + Dec1(m.limit) +
               ",\"measurable\":" + (m.measurable() ? "true" : "false") +
               ",\"highest\":" + (has ? Dec1(m.highest) : "null") +
               ",\"highest_at\":" + (has ? Quote(IsoLocalTime(m.highestAt)) : "null") +
               ",\"windows_above\":" + std::to_string(m.windowsAbove) +
               ",\"seconds_above\":" + std::to_string(std::llround(m.secondsAbove)) +
               ",\"first_exceedance\":" + (m.firstExceedance ? Quote(IsoLocalTime(*m.firstExceedance)) : "null") +
               ",\"partial\":" + (m.partial ? "true" : "false") +
               ",\"partial_windows\":" + std::to_string(m.partialWindows) +
               ",\"seconds_measured\":" + std::to_string(std::llround(m.secondsMeasured)) + "}";
    }
    out += "],\"coverage\":{\"gaps\":[";
    // The flag is still false from the metrics; without the reset the gaps array would begin with
    // a comma and the JSON would be invalid.
    first = true;
    for (const GapSpan& g : r.coverage.gaps) {
        out += first ? "" : ",";
        first = false;
        out += "{\"start\":" + Quote(IsoLocalTime(g.start)) + ",\"seconds\":" + std::to_string(std::llround(g.Seconds())) +
               "}";
    }
    char share[32];
    // Here the share is a fraction and not the table's percentage: 0.9750 for 97.5 %.
    std::snprintf(share, sizeof share, "%.4f", r.coverage.CoveredShare());
    out += std::string("],\"covered_share\":") + share + ",\"usable_records\":" +
           std::to_string(r.coverage.usableRecords) + ",\"damaged_records\":" +
           std::to_string(r.coverage.damagedRecords) + "}}\n";
    return out;
}

// A level as Dec1 writes it, without printf: rounded to whole tenths (halves
// away from zero, as RoundTenth) and written by the report's digits.
void RowDb(report::CRowBuffer& row, double v) {
    const double t = v * 10.0;
    const double a = t < 0 ? -t : t;
    // The bound keeps the cast to unsigned in range. NaN fails the comparison and infinities
    // exceed the bound, so both take the Dec1 path, as do levels from 999.9 dB up.
    if (a < 9999.0) {
        auto tenths = static_cast<unsigned>(a);  // the floor: a ≥ 0
        // 99.25 dB gives a = 992.5, floor 992 and a remainder of 0.5, hence 993 tenths or "99.3".
        // A value of -0.04 gives 0 tenths, and the sign test below then drops the minus, as Dec1
        // does.
        tenths += unsigned(a - double(tenths) >= 0.5);
        row.InPlace([&](char* p) { return report::FormatTenths(p, tenths, t < 0 && tenths > 0); });
        return;
    }
    const std::string text = Dec1(v);
    row.Text(text.data(), text.size());
}

void WriteResultCsv(const ComplianceResult& r, report::ITextSink& sink) {
    std::string out;
    out.reserve(std::size_t(3) << 20);
    CCsvWriter csv(out);
    csv.Row({"metric", "window_start", "window_end", "value_db", "limit_db", "exceeded", "contains_gap", "partial"});
    // Rows go through the report's row buffer, the times through one clock each;
    // the sink takes them a good piece at a time. Times, levels and flags never
    // need quoting; the metric's name is quoted by the CSV writer, once.
    report::CRowBuffer row(false, &sink);
    CIsoClock starts, ends;
    for (const MetricResult& m : r.metrics) {
        // The cells that stay the same for every row of the metric, in fixed-size pieces.
        std::string metricCell;
        CCsvWriter(metricCell).Field(m.metric);
        metricCell += ',';
        // The limit cell brings the commas on both its sides, so the value before it and the flags
        // after it are written without one.
        const std::string limitCell = "," + Dec1(m.limit) + ",";
        char metric[32] = {}, limit[32] = {};
        // Both cells must fit their 32-byte pieces, or both go the general way with their exact
        // length. "LAeq,15min" holds a comma and is therefore quoted, which makes 13 bytes with
        // the trailing comma.
        const bool fixed = metricCell.size() <= 32 && limitCell.size() <= 32;
        if (fixed) {
            std::memcpy(metric, metricCell.data(), metricCell.size());
            std::memcpy(limit, limitCell.data(), limitCell.size());
        }
        auto cell = [&](const char (&piece)[32], const std::string& text) {
            if (fixed)
                row.Text32(piece, text.size());
            else
                row.Text(text.data(), text.size());
        };
        for (const WindowValue& w : m.series) {
            row.Begin();
            cell(metric, metricCell);
            row.InPlace([&](char* p) { return starts.FormatTo(p, w.start); });
            row.Text(",", 1);
            row.InPlace([&](char* p) { return ends.FormatTo(p, w.end); });
            row.Text(",", 1);
            RowDb(row, w.value);
            cell(limit, limitCell);
            const char flags[6] = {w.exceeded ? '1' : '0', ',', w.containsGap ? '1' : '0', ',', w.partial ? '1' : '0',
                                   '\n'};
            row.Text(flags, sizeof flags);
            row.EndRow(out);
        }
    }
    // The last rows may still be in the row buffer, so they are moved to `out` before the final
    // Drain. With no series at all, this is where the header line goes out.
    row.AppendTo(out);
    sink.Drain(out);
}

std::string ResultCsv(const ComplianceResult& r) {
    struct Collect : report::ITextSink {
        std::string all;
        void Drain(std::string& text) override {
            all += text;
            // A sink has to empty the string it is given: the writer goes on appending to the same
            // one, and text left in it would be delivered twice.
            text.clear();
        }
    } collect;
    WriteResultCsv(r, collect);
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // text would be copied.
    return std::move(collect.all);
}

std::string ProfilesText() {
    std::string out;
    for (const Profile& p : Profiles()) {
        // A year of 0 means none is given, so the brackets are left out; the JSON listing writes
        // null for it.
        out += p.id + "  " + p.name + (p.year ? " (" + std::to_string(p.year) + ")" : "") + "  |  ";
        for (std::size_t i = 0; i < p.metrics.size(); ++i)
            out += (i ? ", " : "") + p.metrics[i].name + " " + WindowText(p.metrics[i]);
        out += "  |  ";
        // The first class is marked as the default only where there is another one to choose.
        for (std::size_t i = 0; i < p.classes.size(); ++i)
            out += (i ? "; " : "") + p.classes[i].id + (i == 0 && p.classes.size() > 1 ? " (default)" : "") + ": " + Limits(p, p.classes[i]);
        out += "\n";
    }
    return out;
}

std::string ProfilesJson() {
    std::string out = "[";
    bool firstProfile = true;
    for (const Profile& p : Profiles()) {
        out += firstProfile ? "" : ",";
        firstProfile = false;
        out += "{\"id\":" + Quote(p.id) + ",\"name\":" + Quote(p.name) + ",\"jurisdiction\":" + Quote(p.jurisdiction) +
               ",\"source\":" + Quote(p.source) + ",\"year\":" + (p.year ? std::to_string(p.year) : "null") +
               ",\"metrics\":[";
        for (std::size_t i = 0; i < p.metrics.size(); ++i) {
            const MetricRule& m = p.metrics[i];
            // One operand has to be a std::string here: the conditional yields a character
            // pointer, and two of those cannot be added.
            out += (i ? "," : "") + std::string("{\"metric\":") + Quote(m.name) +
                   ",\"quantity\":" + Quote(QuantityText(m.quantity)) + ",\"window\":" + Quote(WindowText(m)) + "}";
        }
        out += "],\"classes\":[";
        for (std::size_t i = 0; i < p.classes.size(); ++i) {
            const ProfileClass& c = p.classes[i];
            out += (i ? "," : "") + std::string("{\"id\":") + Quote(c.id) + ",\"label\":" + Quote(c.label) +
                   ",\"limits\":[";
            // A missing limit is written as null and not skipped, so that each limit keeps the
            // position of its metric.
            for (std::size_t k = 0; k < c.limits.size(); ++k)
                out += (k ? "," : "") + (HasLimit(c.limits[k]) ? Dec1(c.limits[k]) : std::string("null"));
            out += "]}";
        }
        out += "]}";
    }
    return out + "]\n";
}

}  // namespace compliance
