#pragma once
// The desktop's "Setup > Publishing…" choices, kept in the settings store; the
// password protected (base/ProtectedData), never in clear.

#include "remote/MqttPublisher.h"

#include <string>

namespace remote {

inline constexpr const char* kPublishingKey = "Software\\Velmark\\Kalvora Beta\\Settings\\Publishing";

struct PublishingSettings {
    bool enabled = false;
    std::string host;
    std::uint16_t port = 0;  // 0: 1883, or 8883 with TLS
    std::string prefix;      // "": kalvora/<logger>
    std::string user, password;
    std::string caFile, certFile, keyFile;
    std::string clientId;
    bool operator==(const PublishingSettings&) const = default;
};

// The stored choices (the defaults where none are stored; a password that does not decrypt is empty).
PublishingSettings LoadPublishingSettings();
// False with a reason when the store or the protection cannot be used.
bool SavePublishingSettings(const PublishingSettings& settings, std::string& error);
// The publisher's options for `logger`.
MqttOptions ToMqttOptions(const PublishingSettings& settings, const std::string& logger);

}  // namespace remote
