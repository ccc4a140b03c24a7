#include "viewer/LogGraphOptions.h"

#include "base/GRegistry.h"

namespace viewer {

bool LogGraphOptions::Load() {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::LogFrame, false))
        return false;
    namespace V = LogFrameValue;
    bool* const flags[] = {&showMax, &showMin, &showMean, &showLcPeak, &showPeriod, &showSession, &showRolling,
                           &listenToLogChannel, &listenToBothChannels, &boostPlayback};
    const char* const names[] = {V::ShowMax,    V::ShowMin,     V::ShowMean,  V::ShowLcPeak, V::ShowPeriod,
                                 V::ShowSession, V::ShowRolling, V::ListenLog, V::ListenBoth, V::Boost};
    for (std::size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i) {
        bool v = false;
        if (!reg.ReadBool(names[i], v))
            return false;
        *flags[i] = v;
    }
    int seconds = 0;
    if (!reg.ReadInt(V::VisibleTime, seconds))
        return false;
    visibleTime = seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
    bool zoomed = false;
    if (!reg.ReadBool(V::ShowZoomed, zoomed))
        return false;
    showZoomed = zoomed;
    return true;
}

bool LogGraphOptions::Save() const {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::LogFrame, true))
        return false;
    namespace V = LogFrameValue;
    bool ok = reg.WriteBool(V::ShowMax, showMax);
    ok = reg.WriteBool(V::ShowMin, showMin) && ok;
    ok = reg.WriteBool(V::ShowMean, showMean) && ok;
    ok = reg.WriteBool(V::ShowLcPeak, showLcPeak) && ok;
    ok = reg.WriteBool(V::ShowPeriod, showPeriod) && ok;
    ok = reg.WriteBool(V::ShowSession, showSession) && ok;
    ok = reg.WriteBool(V::ShowRolling, showRolling) && ok;
    ok = reg.WriteBool(V::ListenLog, listenToLogChannel) && ok;
    ok = reg.WriteBool(V::ListenBoth, listenToBothChannels) && ok;
    ok = reg.WriteBool(V::Boost, boostPlayback) && ok;
    ok = reg.WriteInt(V::VisibleTime, static_cast<int>(visibleTime)) && ok;
    ok = reg.WriteBool(V::ShowZoomed, showZoomed) && ok;
    return ok;
}

}  // namespace viewer
