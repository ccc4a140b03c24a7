#pragma once
// The SNMP community and agent port, kept under the Settings key. The port is
// a setting because 161 needs privileges; the simulator and tests use a high one.

#include <cstdint>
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

// "%u.%u.%u.%u", first octet in the most significant byte.
std::string AddressToText(uint32_t address);
// Splits at the dots; each part gives the value of its leading digits (0 when none).
uint32_t TextToAddress(const std::string& text);
// True for a strict dotted IPv4 text (four decimal parts 0..255), so names are never resolved.
bool IsDottedIPv4(const std::string& text);
