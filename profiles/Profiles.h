#pragma once
// Regulation profiles: the rules a venue answers to, each with its metrics
// (what is measured over which window) and its limits per audience class.
// The table itself lives in ProfileTable.cpp; the evaluator only reads it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace compliance {

enum class Quantity {
    LAeq,    // A-weighted equivalent level from the interval energies
    LCeq,    // C-weighted equivalent level from the interval energies
    LAFmax,  // highest A-weighted fast level
    LCpeak,  // highest C-weighted peak
};

enum class WindowKind {
    Rolling,         // every window of `seconds` ending at a record
    Clock,           // consecutive clock-aligned windows of `seconds`
    SwedishPeriods,  // the Swedish report's quarters (moving audience) or hours (seated)
    Event,           // the whole log
    Interval,        // each record's own interval (maxima and peaks)
};

struct MetricRule {
    std::string name;  // "LAeq,15min"
    Quantity quantity = Quantity::LAeq;
    WindowKind window = WindowKind::Rolling;
    std::uint32_t seconds = 0;  // window length for Rolling and Clock
};

struct ProfileClass {
    std::string id;     // the --class value
    std::string label;  // what it stands for
    // One limit per metric of the profile, dB; a metric without a limit in this
    // class is not evaluated for it.
    std::vector<double> limits;
};

struct Profile {
    std::string id;
    std::string name;
    std::string jurisdiction;
    std::string source;  // the text the windows and limits rest on
    int year = 0;
    std::vector<MetricRule> metrics;
    std::vector<ProfileClass> classes;  // the first one is the default
};

// Every profile, in the order they are listed.
const std::vector<Profile>& Profiles();
const Profile* FindProfile(std::string_view id);
// The class of that id; an empty id gives the default (first) class.
const ProfileClass* FindClass(const Profile& profile, std::string_view classId);

// "rolling 15 min", "clock 30 min", "SP INFO quarters or hours", "whole event", "per interval".
std::string WindowText(const MetricRule& rule);
const char* QuantityText(Quantity q);
// A limit that means "not evaluated in this class".
bool HasLimit(double limit);
double NoLimit();

}  // namespace compliance
