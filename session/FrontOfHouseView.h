#pragma once
// The live compliance's front-of-house figures as the SPL window's "May Play"
// and "Window Left" items read them: one conversion for the window and the
// live view, so both colour them alike.

#include "measure/SplLayout.h"
#include "profiles/CLiveCompliance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

inline spl::ComplianceView FrontOfHouseView(const compliance::CLiveCompliance::Foh& f) {
    spl::ComplianceView v;
    v.valid = f.valid;
    v.nothing = f.valid && !std::isfinite(f.allowance);
    v.allowance = f.allowance;
    v.headroom = f.Headroom();
    v.alarmHeadroom = f.alarmHeadroom;
    v.hasWindowLeft = f.windowLeft.has_value();
    v.windowLeft = static_cast<std::uint32_t>(std::clamp<std::int64_t>(f.windowLeft.value_or(0), 0, 86400 * 366));
    v.letters = f.letters;
    return v;
}
