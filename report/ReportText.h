#pragma once
// Building blocks of the text reports: a Windows-1252 output with label
// padding and table cells, and the small texts every report shares.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace report {

inline constexpr std::size_t kLabelWidth = 25;
inline constexpr const char* kStarLine = "*********************************************************************\r\n";

// Output in Windows-1252. Literal texts are UTF-8 and converted here; text
// fields of the log are already Windows-1252 and go in as they stand.
class CReportText {
public:
    CReportText(std::string& out, bool tabs) : m_out(out), m_tabs(tabs) {}

    bool tabs() const { return m_tabs; }
    std::string& out() { return m_out; }

    void Raw(std::string_view cp1252) { m_out.append(cp1252); }
    void Text(std::string_view utf8);
    void Line(std::string_view utf8) {
        Text(utf8);
        m_out.append("\r\n");
    }
    void Blank() { m_out.append("\r\n"); }
    // The label, then a tab, or spaces up to kLabelWidth characters.
    void Label(std::string_view utf8);
    // Label + value + CR LF; the value either UTF-8 (converted) or raw log text.
    void Row(std::string_view label, std::string_view utf8Value) {
        Label(label);
        Line(utf8Value);
    }
    void RowRaw(std::string_view label, std::string_view cp1252Value) {
        Label(label);
        Raw(cp1252Value);
        Blank();
    }
    // A table cell: padded with spaces to `width`, or followed by one tab.
    void Cell(std::string_view ascii, std::size_t width);
    // "%.1f" of v as a cell.
    void Fixed1Cell(double v, std::size_t width);

private:
    std::string& m_out;
    bool m_tabs;
};

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "%.1f" of v appended to out, without going through printf.
void AppendFixed1(std::string& out, double v);

// The last component of a path written with slashes or backslashes.
std::string WithoutDirectory(std::string_view path);
// A microphone file name without directory and without its extension.
std::string MicDisplayName(std::string_view micName);

// "A", "C", "AU", "Ear", ... for a weighting index.
const char* WeightingLetters(std::uint32_t index);

const char* MonthAbbr(int month);     // "Jan" .. "Dec"
const char* MonthSwedish(int month);  // "Januari" .. "December"
bool LocalTime(std::int64_t t, std::tm& out);

// Clock time of day of absolute times, converted with one localtime_r per
// local minute: the rows of a long log share most of their conversions.
class CClockCache {
public:
    // "%02u:%02u:%02u" appended to out; "<ERROR>" when the time cannot be converted.
    void AppendTime(std::string& out, std::int64_t t);

private:
    std::int64_t m_minuteStart = 0;
    bool m_valid = false;
    unsigned m_hour = 0, m_minute = 0;
};

}  // namespace report
