/*
 * Loads and saves the live evaluation's settings through one shared entry list, so reading and
 * writing use the same value names and headroom range.
 */
#include "profiles/ComplianceSettings.h"

#include "base/SettingsEntries.h"

namespace {

using S = ComplianceSettings;

const settings::EntryList<S> kComplianceEntries{RegKey::Settings, settings::Reading::Each,
                                      {
                                          settings::Text(S::kProfileValue, &S::profile, 63),
                                          settings::Text(S::kClassValue, &S::profileClass, 63),
                                          settings::Double(S::kHeadroomValue, &S::alarmHeadroom, S::kHeadroomMin,
                                                           S::kHeadroomMax),
                                      }};

}  // namespace

// The entries are read over a default-constructed object, which is how a missing value keeps its
// default.
ComplianceSettings ComplianceSettings::Load() {
    ComplianceSettings s;
    kComplianceEntries.Load(s);
    return s;
}

bool ComplianceSettings::Save() const { return kComplianceEntries.Save(*this); }
