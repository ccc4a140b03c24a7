#include "device/DeviceLinkSettings.h"

#include "base/GRegistry.h"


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
