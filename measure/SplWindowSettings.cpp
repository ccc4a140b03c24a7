/*
 * Loads and saves the SPL window's settings under the current user's registry key, and carries the
 * calculator's five parameters between the settings and a CRemainingLEQ. Loading is a chain: the
 * first value that is absent or out of range ends it, and the fields behind it keep what the
 * caller put in them. Saving has no such chain and attempts each value.
 */
#include "measure/SplWindowSettings.h"

#include "base/GRegistry.h"
#include "base/LittleEndian.h"
#include "base/CThread.h"
#include "measure/CRemainingLEQ.h"

#include <algorithm>
#include <cmath>

namespace {

// Writes to the output after the range check has passed, so a failed read leaves it alone. The
// finite test is needed because a NaN would pass both range comparisons.
bool ReadLevel(GRegistry& reg, const char* name, double& out) {
    double v = 0;
    if (!reg.ReadDouble(name, v) || !std::isfinite(v) || v < SplWindowSettings::kMinLevel ||
        v > SplWindowSettings::kMaxLevel)
        return false;
    out = v;
    return true;
}

// The chain in its read order; `n` counts the values taken.
void ReadChain(GRegistry& reg, SplWindowSettings& s, int& n) {
    using namespace SplWindowValue;
    int colour = 0;
    if (!reg.ReadInt(ColourChoice, colour) || colour < 0 || colour > static_cast<int>(SplWindowSettings::kMaxColour))
        return;
    s.colourChoice = static_cast<std::uint32_t>(colour);
    ++n;
    std::uint8_t placement[spl::Layout::kSize];
    // Decoded into a local layout, so that a bad record cannot leave the settings half changed.
    spl::Layout layout;
    if (!reg.ReadRecord(Placement, placement, sizeof placement) || !layout.Deserialize(placement, sizeof placement))
        return;
    s.layout = layout;
    ++n;
    if (!reg.ReadBool(AlwaysOnTop, s.alwaysOnTop))
        return;
    ++n;
    if (!reg.ReadBool(ShowRemaining, s.showRemaining))
        return;
    ++n;
    if (!reg.ReadBool(ShowCustom, s.showControls))
        return;
    ++n;

    // The calculator's five are taken together or not at all.
    int time = 0;
    double max = 0, threshold = 0;
    bool restart = false, autoStart = false;
    if (!reg.ReadInt(RemainingTime, time) || time < static_cast<int>(SplWindowSettings::kMinTime) ||
        time > static_cast<int>(SplWindowSettings::kMaxTime))
        return;
    // The count rises before the five values are stored. A chain that breaks at the threshold
    // returns 8, yet the calculator's fields are still the caller's; remainingRead tells whether
    // they were taken.
    ++n;
    if (!ReadLevel(reg, RemainingMax, max))
        return;
    ++n;
    if (!reg.ReadBool(RemainingRestart, restart))
        return;
    ++n;
    if (!ReadLevel(reg, RemainingThreshold, threshold))
        return;
    ++n;
    if (!reg.ReadBool(RemainingAutoStart, autoStart))
        return;
    ++n;
    s.remainingTime = static_cast<std::uint32_t>(time);
    s.remainingMax = max;
    s.remainingRestart = restart;
    s.remainingThreshold = threshold;
    s.remainingAutoStart = autoStart;
    s.remainingRead = true;

    std::uint8_t rect[16];
    if (!reg.ReadRecord(WindowRect, rect, sizeof rect))
        return;
    for (int i = 0; i < 4; ++i)
        s.windowRect[i] = static_cast<std::int32_t>(le::GetU32(rect + 4 * i));
    ++n;
    if (!reg.ReadBool(Maximized, s.maximized))
        return;
    ++n;
}

}  // namespace

void SplWindowSettings::TakeRemaining(CRemainingLEQ& c) {
    // One lock over the five reads, so that a Configure on another thread cannot split the set.
    CMutexLock lock(c);
    remainingTime = c.PerformanceTime();
    remainingMax = c.TargetLeq();
    remainingRestart = c.RestartWhenFinished();
    remainingThreshold = c.Threshold();
    remainingAutoStart = c.AutoStart();
}

void SplWindowSettings::ConfigureRemaining(CRemainingLEQ& c) const {
    // Configure also zeroes the count, so applying settings discards a performance in progress.
    c.Configure(remainingTime, remainingMax, remainingRestart, remainingThreshold, remainingAutoStart);
}

int LoadSplWindowSettings(SplWindowSettings& s) {
    GRegistry reg;
    // Without the key the settings stay as passed in and the result is 0; a complete chain gives
    // 12.
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::SplWindow, false))
        return 0;
    int n = 0;
    ReadChain(reg, s, n);
    return n;
}

bool SaveSplWindowSettings(const SplWindowSettings& s) {
    using namespace SplWindowValue;
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::SplWindow, true))
        return false;
    std::uint8_t placement[spl::Layout::kSize];
    s.layout.Serialize(placement);
    std::uint8_t rect[16];
    for (int i = 0; i < 4; ++i)
        le::PutU32(rect + 4 * i, static_cast<std::uint32_t>(s.windowRect[i]));
    bool ok = reg.WriteInt(ColourChoice, static_cast<int>(s.colourChoice));
    // The write stands left of && so that it still runs after an earlier failure; with the
    // operands swapped, one failed value would skip all the later ones.
    ok = reg.WriteRecord(Placement, placement, sizeof placement) && ok;
    ok = reg.WriteBool(AlwaysOnTop, s.alwaysOnTop) && ok;
    ok = reg.WriteInt(RemainingTime, static_cast<int>(s.remainingTime)) && ok;
    ok = reg.WriteDouble(RemainingMax, s.remainingMax) && ok;
    ok = reg.WriteBool(RemainingRestart, s.remainingRestart) && ok;
    ok = reg.WriteDouble(RemainingThreshold, s.remainingThreshold) && ok;
    ok = reg.WriteBool(RemainingAutoStart, s.remainingAutoStart) && ok;
    ok = reg.WriteBool(ShowRemaining, s.showRemaining) && ok;
    ok = reg.WriteBool(ShowCustom, s.showControls) && ok;
    ok = reg.WriteRecord(WindowRect, rect, sizeof rect) && ok;
    ok = reg.WriteBool(Maximized, s.maximized) && ok;
    return ok;
}

bool SplWindowSettings::StoredPlace(spl::Rect& out) const {
    // Limiting the edges keeps later width and height arithmetic within range of int. A rectangle
    // wholly beyond one limit collapses to zero size and is reported as no place, though the
    // output is filled all the same.
    auto edge = [](std::int32_t v) { return std::clamp(v, -kFarEdge, kFarEdge); };
    out = {edge(windowRect[0]), edge(windowRect[1]), edge(windowRect[2]), edge(windowRect[3])};
    return out.r > out.l && out.b > out.t;
}
