#pragma once
// Building blocks of the text reports: a Windows-1252 output with label
// padding and table cells, and the small texts every report shares.

#include "base/TextFormat.h"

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

private:
    std::string& m_out;
    bool m_tabs;
};

using text::Format;

// "%.1f" of v appended to out, without going through printf.
void AppendFixed1(std::string& out, double v);

// The last component of a path written with slashes or backslashes.
std::string WithoutDirectory(std::string_view path);
// A microphone file name without directory and without its extension.
std::string MicDisplayName(std::string_view micName);

// "A", "C", "AU", "Ear", ... for a weighting index.
const char* WeightingLetters(std::uint32_t index);

using text::LocalTime;
using text::MonthAbbr;
using text::MonthSwedish;

// Writes "%.1f" of v at p and returns the end; at most kFixed1Max characters.
inline constexpr std::size_t kFixed1Max = 400;
char* FormatFixed1(char* p, double v);

// Clock time of day of absolute times, converted with a localtime_r or two per
// local hour: the rows of a long log share most of their conversions.
class CClockCache {
public:
    // "%02u:%02u:%02u" appended to out; "<ERROR>" when the time cannot be converted.
    void AppendTime(std::string& out, std::int64_t t);
    // The same at p; returns the end (at most 8 characters, p needs room for 9).
    char* FormatTime(char* p, std::int64_t t);

private:
    // The cached span [start, end) of one local hour (or minute) and its clock.
    std::int64_t m_spanStart = 0;
    std::int64_t m_spanEnd = 0;
    unsigned m_hour = 0;
    unsigned m_firstMinute = 0;
    bool m_valid = false;
};

// One table row, built in place and appended to the output in one piece.
class CRowBuffer {
public:
    explicit CRowBuffer(bool tabs) : m_tabs(tabs) {}
    void Begin() { m_p = m_buf; m_cell = m_buf; }
    // Ends a cell: one tab, or spaces up to `width` characters.
    void EndCell(std::size_t width) {
        if (m_tabs) {
            *m_p++ = '\t';
        } else {
            for (std::size_t len = std::size_t(m_p - m_cell); len < width; ++len)
                *m_p++ = ' ';
        }
        m_cell = m_p;
    }
    void Text(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            *m_p++ = s[i];
    }
    void Time(CClockCache& clock, std::int64_t t) { m_p = clock.FormatTime(m_p, t); }
    void Fixed1(double v) { m_p = FormatFixed1(m_p, v); }
    void AppendTo(std::string& out) { out.append(m_buf, std::size_t(m_p - m_buf)); }

private:
    // Eight cells, each at most a number and its padding, plus the line end.
    char m_buf[10 * (kFixed1Max + 16)];
    char* m_p = m_buf;
    char* m_cell = m_buf;
    bool m_tabs;
};

}  // namespace report
