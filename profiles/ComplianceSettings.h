#pragma once
// The profile chosen for live evaluation and the alarm headroom, kept under the
// Settings key.

#include <string>

struct ComplianceSettings {
    std::string profile;       // empty: no live evaluation
    std::string profileClass;  // empty: the profile's default class
    double alarmHeadroom = kHeadroomDefault;

    static constexpr const char* kProfileValue = "Compliance Profile";
    static constexpr const char* kClassValue = "Compliance Class";
    static constexpr const char* kHeadroomValue = "Alarm Headroom";
    static constexpr double kHeadroomDefault = 3.0;  // dB
    static constexpr double kHeadroomMin = 0.0;
    static constexpr double kHeadroomMax = 20.0;

    // Missing or unusable values keep their defaults.
    static ComplianceSettings Load();
    bool Save() const;
};
