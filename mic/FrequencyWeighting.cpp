/*
 * Computes each curve as its raw analytic gain in dB minus the raw gain at 1 kHz, which is worked
 * out once on first use.
 */
#include "mic/FrequencyWeighting.h"

#include <cmath>

namespace weighting {

namespace {

double RawA(double f) {
    const double f2 = f * f;
    return 20.0 * std::log10(kF4 * kF4 * f2 * f2 /
                             ((f2 + kF1 * kF1) * std::sqrt(f2 + kF2 * kF2) * std::sqrt(f2 + kF3 * kF3) *
                              (f2 + kF4 * kF4)));
}

double RawC(double f) {
    const double f2 = f * f;
    return 20.0 * std::log10(kF4 * kF4 * f2 / ((f2 + kF1 * kF1) * (f2 + kF4 * kF4)));
}

}  // namespace

double ADb(double hz) {
    static const double at1k = RawA(1000.0);
    // Zero would give a logarithm of 0, and a negative frequency would be squared into a
    // valid-looking positive one.
    return hz > 0.0 ? RawA(hz) - at1k : -200.0;
}

double CDb(double hz) {
    static const double at1k = RawC(1000.0);
    return hz > 0.0 ? RawC(hz) - at1k : -200.0;
}

double DeviceCodeDb(int code, double hz) {
    switch (code) {
    case 1: return ADb(hz);
    case 2: return CDb(hz);
    default: return 0.0;
    }
}

}  // namespace weighting
