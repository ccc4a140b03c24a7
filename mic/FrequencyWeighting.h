#pragma once
// The A and C frequency weightings of IEC 61672-1 (the analytic form of its
// Annex E), relative to 1 kHz: A(1 kHz) = C(1 kHz) = 0 dB.

namespace weighting {

inline constexpr double kF1 = 20.598997;
inline constexpr double kF2 = 107.65265;
inline constexpr double kF3 = 737.86223;
inline constexpr double kF4 = 12194.217;

// dB at `hz`; -200 dB for frequencies of 0 Hz or less.
double ADb(double hz);
double CDb(double hz);

// By device weighting code: 1 A, 2 C; any other code (Z) is flat.
double DeviceCodeDb(int code, double hz);

}  // namespace weighting
