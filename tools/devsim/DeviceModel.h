#pragma once
// The simulated meter: a scenario's inner signal, sampled every 10 ms, with fast
// and slow exponential time weighting, and the ten-second logger record: the
// rolling maxima of both weightings, Leq and C-weighted peak of the last ten
// seconds (since the last reset when that is nearer).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class Scenario { Quiet, Club, Calibrator };

std::optional<Scenario> ParseScenario(std::string_view text);

// Device weighting codes.
enum WeightingCode : int { kWeightA = 1, kWeightC = 2, kWeightZ = 3 };

// Relative response in dB of the IEC 61672-1 A or C weighting at `hz`,
// exactly 0 at 1000 Hz; Z (and any other code) is flat.
double WeightingGainDb(int code, double hz);

struct ModelConfig {
    Scenario scenario = Scenario::Quiet;
    std::uint64_t seed = 1;
    double toneLevel = 94.0;       // dB SPL, calibrator only
    double toneFrequency = 1000.0; // Hz, calibrator only
    double micDeviation = 0.0;     // dB the microphone reads too high
};

// The logger record in tenths of a dB, before packing.
struct LoggerValues {
    bool overload = false;
    int maxFast = 0;
    int maxSlow = 0;
    int leq10s = 0;
    int lcPeak = 0;
};

// Ten bytes: unused, overload (1), then four signed 16-bit big-endian tenths.
std::array<std::uint8_t, 10> EncodeLogger(const LoggerValues& v);

class DeviceModel {
public:
    static constexpr int kSampleMs = 10;
    static constexpr int kWindowSamples = 10000 / kSampleMs;  // ten seconds
    static constexpr double kOverloadPeakDb = 140.0;

    explicit DeviceModel(const ModelConfig& config);

    // Runs the inner signal up to `elapsedMs` after start; time never goes back.
    void AdvanceTo(std::int64_t elapsedMs);
    std::int64_t ElapsedMs() const { return m_nextSample * kSampleMs; }

    bool SetWeighting(int code);  // false for codes other than 1, 2, 3
    int Weighting() const { return m_weighting; }
    void ResetMeasurements();
    void SetFieldCalibrationTenths(int tenths) { m_fieldCalTenths = tenths; }
    int FieldCalibrationTenths() const { return m_fieldCalTenths; }

    // Levels as the device shows them (current weighting, field calibration included).
    double FastDb() const;
    double SlowDb() const;
    double MaxFastDb() const;
    double MaxSlowDb() const;
    double Leq10sDb() const;
    double LcPeakDb() const;
    bool Overload() const;  // during the last ten seconds

    int FastTenths() const;
    int SlowTenths() const;
    LoggerValues Logger() const;

    const ModelConfig& config() const { return m_config; }
    // A calibrator turned up or down while it runs (its level from now on).
    void SetToneLevel(double db) { m_config.toneLevel = db; }

private:
    struct Sample {
        double levelZ;  // dB, unweighted short-term level
        double peakC;   // dB, C-weighted instantaneous peak
    };
    Sample Generate(std::int64_t n) const;
    double RingMax(const std::vector<double>& ring, double current) const;
    double Shift() const;  // weighting of the current code, microphone and field calibration
    double Uniform(std::uint64_t stream, std::int64_t index) const;
    double Smooth(std::uint64_t stream, double t, double cell) const;

    ModelConfig m_config;
    std::array<double, 4> m_gain{};  // spectrum gain per code 1..3 (index 0 unused)
    int m_weighting = kWeightA;
    int m_fieldCalTenths = 0;

    std::int64_t m_nextSample = 0;
    double m_fastMs = 0.0, m_slowMs = 0.0;  // mean squares, Z domain
    std::vector<double> m_ringMs;     // last ten seconds, Z mean squares
    std::vector<double> m_ringFast;   // last ten seconds, fast-weighted mean squares
    std::vector<double> m_ringSlow;   // last ten seconds, slow-weighted mean squares
    std::vector<double> m_ringPeak;   // last ten seconds, LC peaks in dB
    std::size_t m_ringHead = 0;
    std::size_t m_ringCount = 0;
    Sample m_last{0.0, 0.0};
};

}  // namespace devsim
