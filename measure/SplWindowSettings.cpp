#include "measure/SplWindowSettings.h"

#include "base/SettingsEntries.h"
#include "base/LittleEndian.h"
#include "base/CThread.h"
#include "measure/CRemainingLEQ.h"

#include <algorithm>
#include <cmath>

namespace {

using W = SplWindowSettings;
namespace V = SplWindowValue;
using settings::Bool;

settings::Entry<W> Level(const char* name, double W::*field) {
    return settings::Double(name, field, W::kMinLevel, W::kMaxLevel);
}

// The calculator's five count as read only together.
settings::Entry<W> AutoStart() {
    settings::Entry<W> e = Bool(V::RemainingAutoStart, &W::remainingAutoStart);
    e.read = [read = e.read](GRegistry& r, W& s) { return read(r, s) && (s.remainingRead = true); };
    return e;
}

const settings::EntryList<W> kSplEntries{
    RegKey::SplWindow, settings::Reading::Chain,
    settings::Join<W>({
        {settings::Int(V::ColourChoice, &W::colourChoice, 0, W::kMaxColour),
         settings::Record<W, spl::Layout::kSize>(
             V::Placement, [](const std::uint8_t* b, std::size_t n, W& s) { return s.layout.Deserialize(b, n); },
             [](const W& s, std::uint8_t* out) { s.layout.Serialize(out); }),
         Bool(V::AlwaysOnTop, &W::alwaysOnTop), Bool(V::ShowRemaining, &W::showRemaining),
         Bool(V::ShowCustom, &W::showControls)},
        settings::Together<W>({settings::Int(V::RemainingTime, &W::remainingTime, W::kMinTime, W::kMaxTime),
                               Level(V::RemainingMax, &W::remainingMax), Bool(V::RemainingRestart, &W::remainingRestart),
                               Level(V::RemainingThreshold, &W::remainingThreshold), AutoStart()}),
        {settings::Record<W, 16>(
             V::WindowRect,
             [](const std::uint8_t* b, std::size_t, W& s) {
                 for (int i = 0; i < 4; ++i)
                     s.windowRect[i] = static_cast<std::int32_t>(le::GetU32(b + 4 * i));
                 return true;
             },
             [](const W& s, std::uint8_t* out) {
                 for (int i = 0; i < 4; ++i)
                     le::PutU32(out + 4 * i, static_cast<std::uint32_t>(s.windowRect[i]));
             }),
         Bool(V::Maximized, &W::maximized)},
    })};

}  // namespace

void SplWindowSettings::TakeRemaining(CRemainingLEQ& c) {
    CMutexLock lock(c);
    remainingTime = c.PerformanceTime();
    remainingMax = c.TargetLeq();
    remainingRestart = c.RestartWhenFinished();
    remainingThreshold = c.Threshold();
    remainingAutoStart = c.AutoStart();
}

void SplWindowSettings::ConfigureRemaining(CRemainingLEQ& c) const {
    c.Configure(remainingTime, remainingMax, remainingRestart, remainingThreshold, remainingAutoStart);
}

int LoadSplWindowSettings(SplWindowSettings& s) { return kSplEntries.Load(s); }

bool SaveSplWindowSettings(const SplWindowSettings& s) { return kSplEntries.Save(s); }

bool SplWindowSettings::StoredPlace(spl::Rect& out) const {
    auto edge = [](std::int32_t v) { return std::clamp(v, -kFarEdge, kFarEdge); };
    out = {edge(windowRect[0]), edge(windowRect[1]), edge(windowRect[2]), edge(windowRect[3])};
    return out.r > out.l && out.b > out.t;
}
