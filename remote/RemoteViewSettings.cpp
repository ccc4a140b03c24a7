#include "remote/RemoteViewSettings.h"

#include "base/GRegistry.h"
#include "remote/RemoteToken.h"

#include <arpa/inet.h>

namespace {

bool IpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

RemoteViewSettings RemoteViewSettings::Load() {
    RemoteViewSettings s;
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, remote::kRemoteViewKey, false))
        return s;
    bool on = false;
    if (reg.ReadBool(kEnabledValue, on))
        s.enabled = on;
    std::string text;
    if (reg.ReadText(kAddressValue, text) && IpAddress(text))
        s.address = text;
    int port = 0;
    if (reg.ReadInt(kPortValue, port) && port >= 1 && port <= 65535)
        s.port = static_cast<std::uint16_t>(port);
    if (reg.ReadText(kLoggerNameValue, text) && text.size() <= kMaxText)
        s.loggerName = text;
    return s;
}

bool RemoteViewSettings::Save() const {
    GRegistry reg;
    return reg.Open(GRegistry::Root::CurrentUser, remote::kRemoteViewKey, true) && reg.WriteBool(kEnabledValue, enabled) &&
           reg.WriteText(kAddressValue, address) && reg.WriteInt(kPortValue, port) &&
           reg.WriteText(kLoggerNameValue, loggerName);
}
