#include "report/ReportText.h"

#include "base/Codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

char* FormatFixed1Any(char* p, double v) {
    // The table's hot path: "%.1f" is the exact value of v rounded half to
    // even at one decimal. The comparisons of v·10 with whole numbers and of
    // v·20 with the midpoints must be exact: they are for values that are
    // floats (as record fields are), and fma makes them so for the rest.
    const double a = std::fabs(v);
    if (!(a < 1e15)) {
        // Not at p itself: the terminating NUL would land in a cell's padding.
        char text[kFixed1Max];
        const int n = std::snprintf(text, sizeof text, "%.1f", v);
        const std::size_t len = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), kFixed1Max - 1);
        std::memcpy(p, text, len);
        return p + len;
    }
    // a·10 < 2^63, so the conversion truncates it, which is its floor.
    auto tenths = static_cast<unsigned long long>(static_cast<long long>(a * 10.0));
    double d;
    if (static_cast<double>(static_cast<float>(a)) == a) {
        d = a * 20.0 - double(2 * tenths + 1);  // exact: 24 + 5 bits
    } else {
        double n = double(tenths);
        while (n > 0 && std::fma(a, 10.0, -n) < 0)
            n -= 1;
        while (std::fma(a, 10.0, -(n + 1)) >= 0)
            n += 1;
        tenths = static_cast<unsigned long long>(n);
        d = std::fma(a, 20.0, -(2 * n + 1));
    }
    // Without branches: the halves fall either way at random.
    tenths += static_cast<unsigned long long>((d > 0) | ((d == 0) & ((tenths & 1u) != 0)));
    if (std::signbit(v))
        *p++ = '-';
    const unsigned long long whole = tenths / 10;
    const char last = static_cast<char>('0' + tenths % 10);
    if (whole < 1000) {
        // Every level of a log: at most three digits before the point.
        const unsigned w = static_cast<unsigned>(whole);
        if (w >= 100)
            *p++ = static_cast<char>('0' + w / 100);
        if (w >= 10)
            *p++ = static_cast<char>('0' + w / 10 % 10);
        *p++ = static_cast<char>('0' + w % 10);
    } else {
        char digits[24];
        char* q = digits + sizeof digits;
        unsigned long long rest = whole;
        do {
            *--q = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest);
        const std::size_t len = std::size_t(digits + sizeof digits - q);
        std::memcpy(p, q, len);
        p += len;
    }
    *p++ = '.';
    *p++ = last;
    return p;
}

void AppendFixed1(std::string& out, double v) {
    char buf[kFixed1Max];
    out.append(buf, FormatFixed1(buf, v));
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

namespace {
char* Put2(char* p, unsigned v) {
    *p++ = static_cast<char>('0' + (v / 10) % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}
}  // namespace

char* CClockCache::FormatTime(char* p, std::int64_t t) {
    if (!m_valid || t < m_spanStart || t >= m_spanEnd) {
        m_valid = false;
        std::tm tm{};
        if (!LocalTime(t, tm)) {
            for (const char* err = "<ERROR>"; *err; ++err)
                *p++ = *err;
            return p;
        }
        if (tm.tm_sec >= 60)  // a leap second: not cached
            return p + std::snprintf(p, 9, "%02u:%02u:%02u", unsigned(tm.tm_hour), unsigned(tm.tm_min),
                                     unsigned(tm.tm_sec));
        // Cache this local hour when its offset holds from its start to its
        // end; otherwise (an offset change inside it) this minute only.
        m_hour = unsigned(tm.tm_hour);
        m_spanStart = t - tm.tm_min * 60 - tm.tm_sec;
        m_spanEnd = m_spanStart + 3600;
        m_firstMinute = 0;
        std::tm first{}, end{};
        const bool whole = LocalTime(m_spanStart, first) && first.tm_gmtoff == tm.tm_gmtoff &&
                           first.tm_hour == tm.tm_hour && first.tm_min == 0 && first.tm_sec == 0 &&
                           LocalTime(m_spanEnd - 1, end) && end.tm_gmtoff == tm.tm_gmtoff &&
                           end.tm_hour == tm.tm_hour && end.tm_min == 59 && end.tm_sec == 59;
        if (!whole) {
            m_spanStart = t - tm.tm_sec;
            m_spanEnd = m_spanStart + 60;
            m_firstMinute = unsigned(tm.tm_min);
        }
        m_valid = true;
    }
    const auto into = static_cast<unsigned>(t - m_spanStart);
    p = Put2(p, m_hour);
    *p++ = ':';
    p = Put2(p, m_firstMinute + into / 60);
    *p++ = ':';
    return Put2(p, into % 60);
}

void CClockCache::AppendTime(std::string& out, std::int64_t t) {
    char buf[16];
    out.append(buf, FormatTime(buf, t));
}

}  // namespace report
