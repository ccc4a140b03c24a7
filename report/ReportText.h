#pragma once
// Building blocks of the text reports: a Windows-1252 output with label
// padding and table cells, and the small texts every report shares.

#include "base/TextFormat.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace report {

// Takes the finished part of a long report while the rest is still being
// built, so that an export writes as it goes.
class ITextSink {
public:
    virtual ~ITextSink() = default;
    // The report so far; the sink takes all of it and leaves `text` empty.
    virtual void Drain(std::string& text) = 0;
};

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
char* FormatFixed1Any(char* p, double v);
inline char* FormatTenths(char* p, unsigned tenths, bool minus);
inline char* FormatFixed1(char* p, double v) {
    // Inline for what table rows hold: floats below 1000 in size. v·10 and
    // v·20 are exact for a float, so the rounding (half to even) is exact too.
    const double a = v < 0 ? -v : v;
    if (!(a < 1000.0) || static_cast<double>(static_cast<float>(a)) != a)
        return FormatFixed1Any(p, v);
    auto tenths = static_cast<unsigned>(static_cast<int>(a * 10.0));
    const double d = a * 20.0 - double(2 * tenths + 1);
    tenths += static_cast<unsigned>((d > 0) | ((d == 0) & ((tenths & 1u) != 0)));
    if (tenths >= 10000)
        return FormatFixed1Any(p, v);
    return FormatTenths(p, tenths, std::signbit(v));
}

// Writes tenths / 10 with one decimal ("%.1f"), a minus first when asked;
// tenths below 10000.
inline char* FormatTenths(char* p, unsigned tenths, bool minus) {
    if (minus)
        *p++ = '-';
    // Digits by multiplication (exact below 10000); left to itself the
    // compiler divides here, which costs more than the rest of the number.
    const unsigned whole = (tenths * 52429u) >> 19;  // tenths / 10
    const unsigned hundreds = (whole * 41u) >> 12;   // whole / 100
    const unsigned rest = whole - 100u * hundreds;
    const unsigned tens = (rest * 103u) >> 10;       // rest / 10
    static_assert(std::endian::native == std::endian::little, "the digits are packed little-endian");
    // The one to three digits before the point without branches (which the
    // levels of a table, now below 100 and now above, would mispredict).
    const unsigned digits = 1u + unsigned(whole >= 10) + unsigned(whole >= 100);
    // The bytes shifted in above a one-digit number are spaces: a table cell
    // is padded before its number is written, and must stay so.
    const std::uint32_t packed = ((('0' + hundreds) | (('0' + tens) << 8) | (('0' + rest - 10u * tens) << 16) |
                                   (unsigned('.') << 24)) >>
                                  (8 * (3 - digits))) |
                                 static_cast<std::uint32_t>(0x20202020ull << (8 * (digits + 1)));
    std::memcpy(p, &packed, 4);
    p += digits + 1;
    *p++ = static_cast<char>('0' + (tenths - 10u * whole));
    return p;
}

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

// Table rows, built in place one after the other in one reused buffer that
// goes to the output in large pieces.
class CRowBuffer {
public:
    explicit CRowBuffer(bool tabs, ITextSink* sink = nullptr)
        : m_sink(sink), m_tabs(tabs), m_fixed1(new CachedFixed1[kCacheSize]) {}
    void Begin() { m_cell = m_p; }
    // Ends a cell: one tab, or spaces up to `width` characters.
    void EndCell(std::size_t width) {
        if (m_tabs) {
            *m_p++ = '\t';
        } else if (const std::size_t len = std::size_t(m_p - m_cell); len < width) {
            // One fixed store covers the usual padding (the buffer has room for it).
            if (width - len <= 16)
                std::memcpy(m_p, "                ", 16);
            else
                std::memset(m_p, ' ', width - len);
            m_p += width - len;
        }
        m_cell = m_p;
    }
    void Text(const char* s, std::size_t n) {
        std::memcpy(m_p, s, n);
        m_p += n;
    }
    void Time(CClockCache& clock, std::int64_t t) { m_p = clock.FormatTime(m_p, t); }
    // Text written in place by `write(char* at)`, which returns its end; at
    // most kFixed1Max characters.
    template <typename Write>
    void InPlace(Write&& write) {
        m_p = write(m_p);
    }
    // Text of at most 32 characters held in a buffer of 32: one fixed copy.
    void Text32(const char (&s)[32], std::size_t n) {
        std::memcpy(m_p, s, 32);
        m_p += n;
    }
    void Fixed1(double v) { m_p = CachedFormatFixed1(m_p, v); }
    // Fixed1 and EndCell in one: the row's pointer stays in a register, which
    // the character stores would otherwise make the compiler reload.
    void Fixed1Cell(double v, std::size_t width) {
        char* const cell = m_p;
        if (!m_tabs && width <= 16) {
            // The padding first, the number over it: the next cell then starts
            // at a fixed place, and the cells of a row need not wait for each
            // other's digits.
            std::memcpy(cell, "                ", 16);
            char* const end = CachedFormatFixed1(cell, v);
            if (__builtin_expect(end <= cell + width, 1))
                m_p = cell + width;
            else
                m_p = end;
        } else {
            m_p = CachedFormatFixed1(cell, v);
            EndCell(width);
        }
        m_cell = m_p;
    }
    // Ends a row; the rows go to `out` once the buffer is full enough.
    void EndRow(std::string& out) {
        if (std::size_t(m_p - m_buf) >= kBatch)
            AppendTo(out);
    }
    // Appends every row held (the one being built included) and empties the
    // buffer; a sink takes `out` once it holds a good piece.
    void AppendTo(std::string& out) {
        out.append(m_buf, std::size_t(m_p - m_buf));
        m_p = m_buf;
        m_cell = m_buf;
        if (m_sink && out.size() >= kDrainAt)
            m_sink->Drain(out);
    }

private:
    // The levels of a table repeat (a meter reports tenths of a decibel), so the
    // text of each float value is kept in a small table keyed by its exact bits;
    // a hit costs a fraction of the conversion.
    struct CachedFixed1 {
        std::uint32_t bits = 0x7FC00000u;  // a NaN: never a key, as NaN is not kept
        std::uint32_t length = 0;
        char text[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // spaces after the number, like a cell's padding
    };
    static constexpr unsigned kCacheBits = 11;
    static constexpr std::size_t kCacheSize = std::size_t(1) << kCacheBits;

    char* CachedFormatFixed1(char* p, double v) {
        const float f = static_cast<float>(v);
        if (!(static_cast<double>(f) == v))  // not a float (or NaN): no key
            return FormatFixed1(p, v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        CachedFixed1& e = m_fixed1[(bits * 0x9E3779B1u) >> (32 - kCacheBits)];
        if (e.bits == bits) {
            std::memcpy(p, e.text, sizeof e.text);  // the buffer has room past any cell
            return p + e.length;
        }
        char* const end = FormatFixed1(p, v);
        if (const std::size_t n = std::size_t(end - p); n <= sizeof e.text) {
            e.bits = bits;
            e.length = static_cast<std::uint32_t>(n);
            std::memset(e.text, ' ', sizeof e.text);
            std::memcpy(e.text, p, n);
        }
        return end;
    }

    static constexpr std::size_t kBatch = 16384;
    static constexpr std::size_t kDrainAt = std::size_t(1) << 20;
    ITextSink* m_sink;
    // The batch, plus one row of eight cells, each at most a number and its
    // padding, and the line end.
    char m_buf[kBatch + 10 * (kFixed1Max + 16) + 16];
    char* m_p = m_buf;
    char* m_cell = m_buf;
    bool m_tabs;
    std::unique_ptr<CachedFixed1[]> m_fixed1;
};

}  // namespace report
