#pragma once
// The SNMP community and agent port, kept under the Settings key. The port is
// a setting because 161 needs privileges; the simulator and tests use a high one.

#include <string>

struct DeviceLinkSettings {
    std::string community = "quorden";
    int port = 161;

    static constexpr const char* kCommunityValue = "SNMP Community";
    static constexpr const char* kPortValue = "SNMP Port";

    // Missing or unusable values keep their defaults.
    static DeviceLinkSettings Load();
    bool Save() const;
};
