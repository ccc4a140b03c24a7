#pragma once
// The desktop's "Setup > Remote View…": whether the live view is served, where
// and under which name, kept under the Remote View key beside its token.

#include <cstdint>
#include <string>

struct RemoteViewSettings {
    bool enabled = false;
    std::string address = "127.0.0.1";  // loopback unless the user picks one of the machine's
    std::uint16_t port = kPortDefault;
    std::string loggerName;  // empty: the device's name

    static constexpr std::uint16_t kPortDefault = 8080;
    static constexpr std::size_t kMaxText = 63;
    static constexpr const char* kEnabledValue = "Enabled";
    static constexpr const char* kAddressValue = "Address";
    static constexpr const char* kPortValue = "Port";
    static constexpr const char* kLoggerNameValue = "Logger Name";

    // Missing or unusable values keep their defaults.
    static RemoteViewSettings Load();
    bool Save() const;
    bool operator==(const RemoteViewSettings&) const = default;
};
