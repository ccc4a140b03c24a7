/*
 * Loads and saves the live view's choices through one entry list, with the struct's defaults in
 * place before loading.
 */
#include "remote/RemoteViewSettings.h"

#include "base/SettingsEntries.h"
#include "remote/RemoteToken.h"

#include <arpa/inet.h>

namespace {

bool IpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

using S = RemoteViewSettings;

// The port range starts at 1, so a stored 0 is unusable and 8080 stays.
const settings::EntryList<S> kRemoteViewEntries{remote::kRemoteViewKey, settings::Reading::Each,
                                                {
                                                    settings::Bool(S::kEnabledValue, &S::enabled),
                                                    settings::TextIf(S::kAddressValue, &S::address, IpAddress),
                                                    settings::Int(S::kPortValue, &S::port, 1, 65535),
                                                    settings::Text(S::kLoggerNameValue, &S::loggerName, S::kMaxText),
                                                }};

}  // namespace

RemoteViewSettings RemoteViewSettings::Load() {
    RemoteViewSettings s;
    kRemoteViewEntries.Load(s);
    return s;
}

bool RemoteViewSettings::Save() const { return kRemoteViewEntries.Save(*this); }
