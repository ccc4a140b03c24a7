#pragma once
// Small text helpers every folder shares: printf into a string, month and day
// names, local time.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace text {

// printf into a std::string of whatever length the result needs.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

const char* MonthAbbr(int month);     // "Jan" .. "Dec" for 0 .. 11, "???" otherwise
const char* MonthSwedish(int month);  // "Januari" .. "December"
const char* DayAbbr(int weekday);     // "Sun" .. "Sat" for 0 .. 6

// Equal but for the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// A JSON string literal of `s` (quotes, backslashes and control characters escaped).
std::string JsonString(const std::string& s);

// Text for a terminal: control characters of a file's or a device's text would
// be taken as commands by the terminal, so they are shown as \xNN.
std::string TerminalText(const std::string& s);

// Seconds since 1970 as local time; false when the time cannot be shown.
bool LocalTime(std::int64_t t, std::tm& out);
// The local time now.
std::tm LocalNow();

}  // namespace text
