#include "report/ReportText.h"

#include "app/Codepage.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace report {

void CReportText::Text(std::string_view utf8) {
    for (unsigned char c : utf8)
        if (c >= 0x80) {
            m_out.append(Utf8ToCp1252(utf8));
            return;
        }
    m_out.append(utf8);
}

void CReportText::Label(std::string_view utf8) {
    const std::size_t before = m_out.size();
    Text(utf8);
    if (m_tabs) {
        m_out.push_back('\t');
        return;
    }
    const std::size_t chars = m_out.size() - before;  // one byte per character in Windows-1252
    if (chars < kLabelWidth)
        m_out.append(kLabelWidth - chars, ' ');
}

void CReportText::Cell(std::string_view ascii, std::size_t width) {
    m_out.append(ascii);
    if (m_tabs)
        m_out.push_back('\t');
    else if (ascii.size() < width)
        m_out.append(width - ascii.size(), ' ');
}

void CReportText::Fixed1Cell(double v, std::size_t width) {
    const std::size_t at = m_out.size();
    AppendFixed1(m_out, v);
    if (m_tabs) {
        m_out.push_back('\t');
        return;
    }
    const std::size_t len = m_out.size() - at;
    if (len < width)
        m_out.append(width - len, ' ');
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    char buf[512];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string s;
    if (n < 0) {
        va_end(copy);
        return s;
    }
    if (static_cast<std::size_t>(n) < sizeof buf) {
        s.assign(buf, static_cast<std::size_t>(n));
    } else {
        s.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), fmt, copy);
        s.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    return s;
}

void AppendFixed1(std::string& out, double v) {
    // The table's hot path: "%.1f" is the exact value of v rounded half to
    // even at one decimal. fma gives exact comparisons of v·10 with whole
    // numbers and of v·20 with the midpoints, so this matches printf.
    const double a = std::fabs(v);
    if (!(a < 1e15)) {
        out.append(Format("%.1f", v));
        return;
    }
    double n = std::floor(a * 10.0);
    while (n > 0 && std::fma(a, 10.0, -n) < 0)
        n -= 1;
    while (std::fma(a, 10.0, -(n + 1)) >= 0)
        n += 1;
    const double d = std::fma(a, 20.0, -(2 * n + 1));
    if (d > 0 || (d == 0 && std::fmod(n, 2.0) != 0))
        n += 1;
    const auto tenths = static_cast<unsigned long long>(n);
    char buf[24];
    char* p = buf + sizeof buf;
    *--p = static_cast<char>('0' + tenths % 10);
    *--p = '.';
    unsigned long long whole = tenths / 10;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (std::signbit(v))
        *--p = '-';
    out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

std::string WithoutDirectory(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string MicDisplayName(std::string_view micName) {
    std::string name = WithoutDirectory(micName);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

const char* WeightingLetters(std::uint32_t index) {
    static const char* const kLetters[] = {"A", "B", "C", "D", "U", "AU", "Z", "M", "Ear"};
    return index < sizeof kLetters / sizeof kLetters[0] ? kLetters[index] : "?";
}

const char* MonthAbbr(int month) {
    static const char* const k[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 0 && month < 12 ? k[month] : "???";
}

const char* MonthSwedish(int month) {
    static const char* const k[12] = {"Januari", "Februari", "Mars",      "April",   "Maj",      "Juni",
                                      "Juli",    "Augusti",  "September", "Oktober", "November", "December"};
    return month >= 0 && month < 12 ? k[month] : "???";
}

bool LocalTime(std::int64_t t, std::tm& out) {
    const std::time_t tt = static_cast<std::time_t>(t);
    return localtime_r(&tt, &out) != nullptr;
}

namespace {
void Append2(std::string& out, unsigned v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}
}  // namespace

void CClockCache::AppendTime(std::string& out, std::int64_t t) {
    if (!m_valid || t < m_minuteStart || t >= m_minuteStart + 60) {
        std::tm tm{};
        if (!LocalTime(t, tm)) {
            m_valid = false;
            out.append("<ERROR>");
            return;
        }
        // Offsets change only on whole minutes, so the rest of this minute
        // needs no further conversion.
        m_minuteStart = t - tm.tm_sec;
        m_hour = static_cast<unsigned>(tm.tm_hour);
        m_minute = static_cast<unsigned>(tm.tm_min);
        m_valid = tm.tm_sec < 60;  // not across a leap second
        if (!m_valid) {
            out.append(Format("%02u:%02u:%02u", m_hour, m_minute, unsigned(tm.tm_sec)));
            return;
        }
    }
    Append2(out, m_hour);
    out.push_back(':');
    Append2(out, m_minute);
    out.push_back(':');
    Append2(out, static_cast<unsigned>(t - m_minuteStart));
}

}  // namespace report
