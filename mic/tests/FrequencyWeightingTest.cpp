/*
 * Checks both weighting curves against tabulated values over the whole audio range, then their
 * zero at 1 kHz, the choice by device code and the floor at 0 Hz.
 */
#include "mic/FrequencyWeighting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tabulated A and C weightings at the one-third-octave bands 10 Hz .. 20 kHz.
struct Band {
    // Used only in failure messages; the frequency is computed, for example 31.62 Hz for "31.5".
    const char* nominal;
    double a, c;
};
constexpr Band kTable[] = {
    {"10", -70.4, -14.3},  {"12.5", -63.4, -11.2}, {"16", -56.7, -8.5},   {"20", -50.5, -6.2},
    {"25", -44.7, -4.4},   {"31.5", -39.4, -3.0},  {"40", -34.6, -2.0},   {"50", -30.2, -1.3},
    {"63", -26.2, -0.8},   {"80", -22.5, -0.5},    {"100", -19.1, -0.3},  {"125", -16.1, -0.2},
    {"160", -13.4, -0.1},  {"200", -10.9, 0.0},    {"250", -8.6, 0.0},    {"315", -6.6, 0.0},
    {"400", -4.8, 0.0},    {"500", -3.2, 0.0},     {"630", -1.9, 0.0},    {"800", -0.8, 0.0},
    {"1000", 0.0, 0.0},    {"1250", 0.6, 0.0},     {"1600", 1.0, -0.1},   {"2000", 1.2, -0.2},
    {"2500", 1.3, -0.3},   {"3150", 1.2, -0.5},    {"4000", 1.0, -0.8},   {"5000", 0.5, -1.3},
    {"6300", -0.1, -2.0},  {"8000", -1.1, -3.0},   {"10000", -2.5, -4.4}, {"12500", -4.3, -6.2},
    {"16000", -6.6, -8.5}, {"20000", -9.3, -11.2},
};

TEST(FrequencyWeighting, MatchesTheTableAtTheExactMidBandFrequencies) {
    // The band number follows the table's rows, so they must stay in order without gaps: -20 gives
    // 1000 * 10^-2 = 10 Hz, and the last row, 13, gives about 19953 Hz.
    int n = -20;  // 10 Hz
    for (const Band& b : kTable) {
        const double hz = 1000.0 * std::pow(10.0, n / 10.0);
        // The table is rounded to 0.1 dB, which alone accounts for up to 0.05 of the tolerance.
        EXPECT_NEAR(weighting::ADb(hz), b.a, 0.06) << b.nominal << " Hz";
        EXPECT_NEAR(weighting::CDb(hz), b.c, 0.06) << b.nominal << " Hz";
        ++n;
    }
}

TEST(FrequencyWeighting, ZeroAtOneKilohertzAndByDeviceCode) {
    EXPECT_NEAR(weighting::ADb(1000.0), 0.0, 1e-12);
    EXPECT_NEAR(weighting::CDb(1000.0), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(weighting::DeviceCodeDb(1, 250.0), weighting::ADb(250.0));
    EXPECT_DOUBLE_EQ(weighting::DeviceCodeDb(2, 250.0), weighting::CDb(250.0));
    EXPECT_EQ(weighting::DeviceCodeDb(3, 250.0), 0.0);  // Z
    EXPECT_EQ(weighting::DeviceCodeDb(0, 250.0), 0.0);
    EXPECT_EQ(weighting::ADb(0.0), -200.0);
}

}  // namespace
