/*
 * Builds one flat JSON object in a string, its members in the order of the calls. Each writer has
 * Key open the object or add the comma, then appends its value; Finish returns the closed text.
 */
#pragma once
// A flat JSON object writer for the command-line tool's --json output.

#include "base/TextFormat.h"

#include <cmath>
#include <cstdio>
#include <string>

class CliJsonObject {
public:
    void Text(const char* key, const std::string& value) { Key(key); Quote(value); }
    void Number(const char* key, double value) {
        Key(key);
        // JSON has no spelling for infinity or NaN.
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
        // An empty m_out marks the first member.
        m_out += m_out.empty() ? "{" : ",";
        Quote(key);
        m_out += ':';
    }
    void Quote(const std::string& s) { m_out += text::JsonString(s); }
    std::string m_out;
};
