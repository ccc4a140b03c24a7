#include "remote/PublishingSettings.h"

#include "base/GRegistry.h"
#include "base/ProtectedData.h"


#include <vector>

namespace remote {

PublishingSettings LoadPublishingSettings() {
    PublishingSettings s;
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, kPublishingKey, false))
        return s;
    reg.ReadBool("Enabled", s.enabled);
    reg.ReadText("Host", s.host);
    int port = 0;
    if (reg.ReadInt("Port", port) && port >= 0 && port <= 65535)
        s.port = static_cast<std::uint16_t>(port);
    reg.ReadText("TopicPrefix", s.prefix);
    reg.ReadText("User", s.user);
    reg.ReadText("CaFile", s.caFile);
    reg.ReadText("CertFile", s.certFile);
    reg.ReadText("KeyFile", s.keyFile);
    reg.ReadText("ClientId", s.clientId);
    std::uint8_t blob[protecteddata::kProtectedSize];
    if (reg.ReadRecord("Password", blob, sizeof blob) && !protecteddata::Unprotect(blob, sizeof blob, s.password))
        s.password.clear();
    return s;
}

bool SavePublishingSettings(const PublishingSettings& s, std::string& error) {
    std::vector<std::uint8_t> blob;
    if (!protecteddata::Protect(s.password, blob, &error))
        return false;
    GRegistry reg;
    const bool ok = reg.Open(GRegistry::Root::CurrentUser, kPublishingKey, true) && reg.WriteBool("Enabled", s.enabled) &&
                    reg.WriteText("Host", s.host) && reg.WriteInt("Port", s.port) &&
                    reg.WriteText("TopicPrefix", s.prefix) && reg.WriteText("User", s.user) &&
                    reg.WriteText("CaFile", s.caFile) && reg.WriteText("CertFile", s.certFile) &&
                    reg.WriteText("KeyFile", s.keyFile) && reg.WriteText("ClientId", s.clientId) &&
                    reg.WriteRecord("Password", blob.data(), blob.size());
    if (!ok)
        error = "the settings store cannot be written";
    return ok;
}

MqttOptions ToMqttOptions(const PublishingSettings& s, const std::string& logger) {
    MqttOptions o;
    o.host = s.host;
    o.port = s.port;
    o.prefix = s.prefix;
    o.user = s.user;
    o.password = s.password;
    o.caFile = s.caFile;
    o.certFile = s.certFile;
    o.keyFile = s.keyFile;
    o.clientId = s.clientId;
    o.logger = logger;
    return o;
}

}  // namespace remote
