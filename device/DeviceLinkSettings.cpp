#include "device/DeviceLinkSettings.h"

#include "app/GRegistry.h"

#include <cctype>
#include <cstdio>

DeviceLinkSettings DeviceLinkSettings::Load() {
    DeviceLinkSettings s;
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, false))
        return s;
    std::string community;
    if (reg.ReadText(kCommunityValue, community) && !community.empty() && community.size() < 128)
        s.community = community;
    int port = 0;
    if (reg.ReadInt(kPortValue, port) && port > 0 && port <= 65535)
        s.port = port;
    return s;
}

bool DeviceLinkSettings::Save() const {
    GRegistry reg;
    return reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true) &&
           reg.WriteText(kCommunityValue, community) && reg.WriteInt(kPortValue, port);
}

std::string AddressToText(uint32_t a) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buf;
}

uint32_t TextToAddress(const std::string& text) {
    uint32_t result = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t v = 0;
        std::size_t i = pos;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + static_cast<uint32_t>(text[i] - '0');
            if (v > 0xFFFFFF)
                v = 0xFFFFFF;
            ++i;
        }
        result = (result << 8) | (v & 0xFF);
        const std::size_t dot = text.find('.', pos);
        pos = dot == std::string::npos ? text.size() : dot + 1;
    }
    return result;
}

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        std::size_t start = i;
        unsigned v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
            v = v * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start || v > 255)
            return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    return i == text.size();
}
