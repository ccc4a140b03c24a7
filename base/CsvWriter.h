#pragma once
// The one CSV writer of every CSV output: fields separated by commas, rows
// ended by LF, and a field quoted as RFC 4180 has it ("…", a quote doubled)
// only where it needs it: a comma, a quote, a CR or an LF in it. Fields that
// need no quoting come out as they are, so plain numbers and times cost
// nothing but their text.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

class CCsvWriter {
public:
    explicit CCsvWriter(std::string& out) : m_out(out) {}

    void Field(std::string_view text);
    // A field printed with a printf format of one value (numbers: never quoted).
    template <class T>
    void Number(const char* format, T value) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, format, value);
        Separate();
        if (n > 0)
            m_out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
    }
    void EndRow();
    void Row(std::initializer_list<std::string_view> fields);

    static bool NeedsQuoting(std::string_view text);

private:
    void Separate() {
        if (!m_rowStart)
            m_out += ',';
        m_rowStart = false;
    }
    std::string& m_out;
    bool m_rowStart = true;
};
