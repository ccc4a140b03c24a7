/*
 * Looks up profiles and classes by id and names windows and quantities for display. Both lookups
 * are linear, compare ids exactly and return pointers into the profile data, or null when nothing
 * matches.
 */
#include "profiles/Profiles.h"

#include <cmath>
#include <limits>

namespace compliance {

const Profile* FindProfile(std::string_view id) {
    for (const Profile& p : Profiles())
        if (p.id == id)
            return &p;
    return nullptr;
}

const ProfileClass* FindClass(const Profile& profile, std::string_view classId) {
    // This test has to come first, as front() on an empty vector is undefined.
    if (profile.classes.empty())
        return nullptr;
    if (classId.empty())
        return &profile.classes.front();
    for (const ProfileClass& c : profile.classes)
        if (c.id == classId)
            return &c;
    return nullptr;
}

std::string WindowText(const MetricRule& rule) {
    switch (rule.window) {
    case WindowKind::Rolling: return "rolling " + std::to_string(rule.seconds / 60) + " min";
    case WindowKind::Clock: return "clock " + std::to_string(rule.seconds / 60) + " min";
    case WindowKind::SwedishPeriods: return "SP INFO quarters or hours";
    case WindowKind::Event: return "whole event";
    case WindowKind::Interval: return "per interval";
    }
    return "?";
}

const char* QuantityText(Quantity q) {
    switch (q) {
    case Quantity::LAeq: return "LAeq";
    case Quantity::LCeq: return "LCeq";
    case Quantity::LAFmax: return "LAFmax";
    case Quantity::LCpeak: return "LCpeak";
    }
    return "?";
}

// Infinities count as no limit too. Test with this function and not with ==, since the NaN from
// NoLimit() is unequal even to itself.
bool HasLimit(double limit) { return std::isfinite(limit); }
double NoLimit() { return std::numeric_limits<double>::quiet_NaN(); }

}  // namespace compliance
