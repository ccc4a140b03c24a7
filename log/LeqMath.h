#pragma once
// Energy arithmetic on levels, shared by every subsystem that combines Leq values.

#include <cmath>

namespace leqmath {

inline constexpr double kLog10Floor = -38.0;
inline constexpr double kLog10Ceiling = 38.0;

// log10 guarded to [-38, 38]; non-positive, tiny or NaN arguments give -38.
inline double GuardedLog10(double x) {
    if (!(x >= 1e-38) || x <= 0.0)
        return kLog10Floor;
    if (x > 1e38)
        return kLog10Ceiling;
    return std::log10(x);
}

// 10·log10 of an energy mean, guarded (so -380 .. 380 dB).
inline double EnergyToLevel(double x) { return 10.0 * GuardedLog10(x); }
inline double LevelToEnergy(double level) { return std::pow(10.0, 0.1 * level); }

// Extends a running Leq `leq` over `time` seconds by an interval of Leq `li`
// lasting `di` seconds. A zero total time yields the guarded floor.
inline double CombineLeq(double leq, double time, double li, double di) {
    const double total = time + di;
    const double x = (LevelToEnergy(leq) * time + LevelToEnergy(li) * di) / total;
    return EnergyToLevel(x);
}

// Rounds to the nearest integer, halves away from zero.
inline long Nearest(double x) { return std::lround(x); }

}  // namespace leqmath
