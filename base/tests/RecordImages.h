#pragma once
// The stored byte images of the settings records, for comparing records whole.

#include "base/EmailNotificationRecord.h"
#include "base/SettingsRecord.h"

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> Image(const SettingsRecord& r) {
    std::uint8_t buf[SettingsRecord::kStoredSize];
    r.Serialize(buf);
    return {buf, buf + sizeof buf};
}

inline std::vector<std::uint8_t> Image(const EmailNotificationRecord& e) {
    std::uint8_t buf[EmailNotificationRecord::kSize];
    e.Serialize(buf);
    return {buf, buf + sizeof buf};
}
