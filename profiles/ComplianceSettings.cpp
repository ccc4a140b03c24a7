#include "profiles/ComplianceSettings.h"

#include "base/GRegistry.h"

#include <cmath>

ComplianceSettings ComplianceSettings::Load() {
    ComplianceSettings s;
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, false))
        return s;
    std::string text;
    if (reg.ReadText(kProfileValue, text) && text.size() < 64)
        s.profile = text;
    if (reg.ReadText(kClassValue, text) && text.size() < 64)
        s.profileClass = text;
    double headroom = 0;
    if (reg.ReadDouble(kHeadroomValue, headroom) && std::isfinite(headroom) && headroom >= kHeadroomMin &&
        headroom <= kHeadroomMax)
        s.alarmHeadroom = headroom;
    return s;
}

bool ComplianceSettings::Save() const {
    GRegistry reg;
    return reg.Open(GRegistry::Root::CurrentUser, RegKey::Settings, true) && reg.WriteText(kProfileValue, profile) &&
           reg.WriteText(kClassValue, profileClass) && reg.WriteDouble(kHeadroomValue, alarmHeadroom);
}
