#pragma once
// A flat JSON object writer for the command-line tool's --json output.

#include <cmath>
#include <cstdio>
#include <string>

class CliJsonObject {
public:
    void Text(const char* key, const std::string& value) { Key(key); Quote(value); }
    void Number(const char* key, double value) {
        Key(key);
        if (!std::isfinite(value)) {
            m_out += "null";
            return;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.10g", value);
        m_out += buf;
    }
    void Integer(const char* key, long long value) { Key(key); m_out += std::to_string(value); }
    void Bool(const char* key, bool value) { Key(key); m_out += value ? "true" : "false"; }
    std::string Finish() const { return m_out + (m_out.empty() ? "{}" : "}"); }

private:
    void Key(const char* key) {
        m_out += m_out.empty() ? "{" : ",";
        Quote(key);
        m_out += ':';
    }
    void Quote(const std::string& s) {
        m_out += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    m_out += buf;
                } else {
                    m_out += static_cast<char>(c);
                }
            }
        }
        m_out += '"';
    }
    std::string m_out;
};
