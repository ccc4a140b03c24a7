/*
 * Carries the MQTT publishing choices between the settings store, the settings struct and the
 * options the publisher takes. One table ties each text choice's stored name to its field in both
 * structs, and the entry list used for loading and saving is built from it. The switch, the port
 * and the password stand outside the table.
 */
#include "remote/PublishingSettings.h"

#include "base/ProtectedData.h"
#include "base/SettingsEntries.h"

#include <vector>

namespace remote {

namespace {

using P = PublishingSettings;

// The choices kept as texts: their stored names and the publisher's options they become.
struct TextChoice {
    const char* name;
    std::string P::*field;
    std::string MqttOptions::*option;
};
// Once both structs have the field, a row here is enough to load, save and hand on a text choice.
constexpr TextChoice kTextChoices[] = {
    {"Host", &P::host, &MqttOptions::host},
    {"TopicPrefix", &P::prefix, &MqttOptions::prefix},
    {"User", &P::user, &MqttOptions::user},
    {"CaFile", &P::caFile, &MqttOptions::caFile},
    {"CertFile", &P::certFile, &MqttOptions::certFile},
    {"KeyFile", &P::keyFile, &MqttOptions::keyFile},
    {"ClientId", &P::clientId, &MqttOptions::clientId},
};

std::vector<settings::Entry<P>> TextEntries() {
    std::vector<settings::Entry<P>> entries;
    for (const TextChoice& c : kTextChoices)
        entries.push_back(settings::Text(c.name, c.field, std::string::npos));
    return entries;
}

// Calls TextEntries during start-up, which works because kTextChoices is constexpr and so is ready
// before any dynamic initialisation.
const settings::EntryList<P> kPublishingEntries{kPublishingKey, settings::Reading::Each,
                                                settings::Join<P>({
                                                    {settings::Bool("Enabled", &P::enabled),
                                                     settings::Int("Port", &P::port, 0, 65535)},
                                                    TextEntries(),
                                                    {settings::Secret("Password", &P::password)},
                                                })};

}  // namespace

PublishingSettings LoadPublishingSettings() {
    PublishingSettings s;
    kPublishingEntries.Load(s);
    return s;
}

bool SavePublishingSettings(const PublishingSettings& s, std::string& error) {
    // Nothing is written when the password cannot be protected.
    if (!protecteddata::CanProtect(s.password, &error))
        return false;
    if (!kPublishingEntries.Save(s)) {
        error = "the settings store cannot be written";
        return false;
    }
    return true;
}

// Options without a counterpart in the settings, such as maxInFlight, keep their MqttOptions
// defaults. The enabled flag is not carried over, so the caller has to test it.
MqttOptions ToMqttOptions(const PublishingSettings& s, const std::string& logger) {
    MqttOptions o;
    for (const TextChoice& c : kTextChoices)
        o.*c.option = s.*c.field;
    o.port = s.port;
    o.password = s.password;
    o.logger = logger;
    return o;
}

}  // namespace remote
