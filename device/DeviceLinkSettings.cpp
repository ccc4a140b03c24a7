/*
 * One entry list drives both loading and saving of the link settings, so the two use the same
 * value names and limits.
 */
#include "device/DeviceLinkSettings.h"

#include "base/SettingsEntries.h"

namespace {

using S = DeviceLinkSettings;

// Port 0 is outside the accepted range, which ends at the highest 16-bit port.
const settings::EntryList<S> kLinkEntries{RegKey::Settings, settings::Reading::Each,
                                      {
                                          settings::Text(S::kCommunityValue, &S::community, 127, false),
                                          settings::Int(S::kPortValue, &S::port, 1, 65535),
                                      }};

}  // namespace

DeviceLinkSettings DeviceLinkSettings::Load() {
    DeviceLinkSettings s;
    kLinkEntries.Load(s);
    return s;
}

bool DeviceLinkSettings::Save() const { return kLinkEntries.Save(*this); }
