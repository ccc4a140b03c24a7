/*
 * Simulates a sound level meter without real audio: a seeded generator yields a level and a peak
 * per 10 ms sample, and AdvanceTo feeds them through the fast and slow filters into four ring
 * buffers covering ten seconds. Levels are stored unweighted as mean squares, and the getters
 * convert them to dB and add weighting, microphone deviation and field calibration only when read.
 * A changed weighting or calibration therefore applies at once to the whole window. Getters do not
 * move time on, so AdvanceTo must run before them to get current values.
 */
#include "tools/devsim/DeviceModel.h"

#include "mic/FrequencyWeighting.h"

#include <algorithm>
#include <cmath>

namespace devsim {

namespace {

double ToMs(double db) { return std::pow(10.0, db / 10.0); }
// The clamp keeps log10 away from zero and infinity, so results stay within -380 to 380 dB.
double ToDb(double ms) { return 10.0 * std::log10(std::clamp(ms, 1e-38, 1e38)); }

// Scrambles 64 bits so that neighbouring inputs give unrelated outputs. Unsigned overflow wraps by
// definition, and each step is reversible, so different inputs never collide.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

int Tenths(double db) { return static_cast<int>(std::lround(db * 10.0)); }

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t ClampTenths16(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// Octave bands 31.5 Hz .. 8 kHz and the relative spectra of the two noise scenarios.
constexpr std::array<double, 9> kBands{31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000};
// Only differences between the bands matter: SpectrumGain subtracts the total, so raising all nine
// values equally changes nothing.
constexpr std::array<double, 9> kClubSpectrum{8, 12, 10, 6, 3, 0, -3, -6, -10};
constexpr std::array<double, 9> kQuietSpectrum{6, 8, 6, 3, 0, -2, -5, -9, -14};

// How much a weighting changes the overall level of a spectrum. Bands are added as energies, not
// in dB: two equal bands weighted by 0 and -10 dB give (1 + 0.1) / 2 = 0.55, or -2.6 dB.
double SpectrumGain(const std::array<double, 9>& spectrum, int code) {
    double total = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < kBands.size(); ++i) {
        total += ToMs(spectrum[i]);
        weighted += ToMs(spectrum[i] + WeightingGainDb(code, kBands[i]));
    }
    return ToDb(weighted) - ToDb(total);
}

}  // namespace

std::optional<Scenario> ParseScenario(std::string_view text) {
    if (text == "quiet")
        return Scenario::Quiet;
    if (text == "club")
        return Scenario::Club;
    if (text == "calibrator")
        return Scenario::Calibrator;
    return std::nullopt;
}

double WeightingGainDb(int code, double hz) {
    // Frequencies of zero or below have no usable place on a logarithmic scale, so they are
    // answered here and never reach the formula.
    if (hz <= 0.0)
        return code == kWeightZ ? 0.0 : -200.0;
    return weighting::DeviceCodeDb(code, hz);
}

std::array<std::uint8_t, 10> EncodeLogger(const LoggerValues& v) {
    std::array<std::uint8_t, 10> b{};
    b[0] = 0;
    b[1] = v.overload ? 1 : 0;
    const int values[4] = {v.maxFast, v.maxSlow, v.leq10s, v.lcPeak};
    for (int i = 0; i < 4; ++i) {
        // Going through an unsigned type keeps the two's complement bits: 945 (94.5 dB) is sent as
        // 03 B1, -5 as FF FB.
        const auto u = static_cast<std::uint16_t>(ClampTenths16(values[i]));
        b[2 + 2 * i] = static_cast<std::uint8_t>(u >> 8);
        b[3 + 2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    }
    return b;
}

DeviceModel::DeviceModel(const ModelConfig& config)
    : m_config(config),
      m_ringMs(kWindowSamples),
      m_ringFast(kWindowSamples),
      m_ringSlow(kWindowSamples),
      m_ringPeak(kWindowSamples) {
    // Gains are computed once, so the scenario and tone frequency are fixed from here on; only the
    // tone level may change later. This must precede AdvanceTo, because Generate reads the gains.
    for (int code = kWeightA; code <= kWeightZ; ++code) {
        switch (m_config.scenario) {
        case Scenario::Club: m_gain[code] = SpectrumGain(kClubSpectrum, code); break;
        case Scenario::Quiet: m_gain[code] = SpectrumGain(kQuietSpectrum, code); break;
        case Scenario::Calibrator:
            m_gain[code] = WeightingGainDb(code, m_config.toneFrequency);
            break;
        }
    }
    AdvanceTo(0);
}

// A repeatable draw from [0, 1): the top 53 bits of the hash fill a double's mantissa exactly. The
// stream number separates the uses, so two effects sharing a stream and an index would move
// together.
double DeviceModel::Uniform(std::uint64_t stream, std::int64_t index) const {
    const std::uint64_t h =
        Mix(Mix(m_config.seed ^ (stream * 0xD1B54A32D192ED03ULL)) ^ static_cast<std::uint64_t>(index));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Slow random drift: one draw per cell, blended with a curve that is flat at both ends, so there
// are no kinks at cell borders. With t = 45 and cell = 30, x is 1.5 and the result is the mean of
// draws 1 and 2.
double DeviceModel::Smooth(std::uint64_t stream, double t, double cell) const {
    const double x = t / cell;
    const auto i = static_cast<std::int64_t>(std::floor(x));
    const double f = x - static_cast<double>(i);
    const double s = f * f * (3.0 - 2.0 * f);
    return Uniform(stream, i) * (1.0 - s) + Uniform(stream, i + 1) * s;
}

// One 10 ms sample of the scenario, a pure function of the seed and the index.
DeviceModel::Sample DeviceModel::Generate(std::int64_t n) const {
    const double t = static_cast<double>(n) * kSampleMs * 0.001;
    switch (m_config.scenario) {
    case Scenario::Calibrator: {
        const double z = m_config.toneLevel;
        // A sine's peak lies 3 dB over its RMS level.
        return {z, z + WeightingGainDb(kWeightC, m_config.toneFrequency) + 3.01};
    }
    case Scenario::Quiet: {
        double a = 36.5 + 4.0 * Smooth(1, t, 30.0) + (Uniform(7, n) - 0.5) * 3.0;
        // Now and then a short noise in the room (a chair, a door).
        const auto k = static_cast<std::int64_t>(std::floor(t / 20.0));
        if (Uniform(2, k) < 0.15) {
            // The noise starts at most 18 s into the stretch and lasts at most 1 s, so it ends
            // before k changes and its draws with it.
            const double start = static_cast<double>(k) * 20.0 + Uniform(3, k) * 18.0;
            const double len = 0.3 + 0.7 * Uniform(4, k);
            if (t >= start && t < start + len)
                a += 4.0 + 4.0 * Uniform(5, k);
        }
        // The scenario is laid out in A-weighted dB; taking the A gain off gives the unweighted
        // level, and Shift adds it back on reading.
        const double z = a - m_gain[kWeightA];
        return {z, z + m_gain[kWeightC] + 10.0 + 4.0 * Uniform(9, n)};
    }
    case Scenario::Club: {
        double a = 95.0 + 5.0 * Smooth(1, t, 150.0);
        // Loud passages in about a third of the 45-second stretches.
        const auto k = static_cast<std::int64_t>(std::floor(t / 45.0));
        if (Uniform(2, k) < 0.35) {
            // At the latest 5 + 15 + 25 = 45 s, so a passage always ends within its own stretch.
            const double start = static_cast<double>(k) * 45.0 + 5.0 + Uniform(3, k) * 15.0;
            const double len = 10.0 + Uniform(4, k) * 15.0;
            const double rise = 7.0 + 4.0 * Uniform(5, k);
            const double ramp = 2.0;
            double w = 0.0;
            if (t >= start && t < start + len) {
                // Ramps up and down over 2 s, so one second in, half the rise applies. The
                // shortest passage, 10 s, still reaches the full rise.
                w = std::min({1.0, (t - start) / ramp, (start + len - t) / ramp});
            }
            a += rise * w;
        }
        // Kick drum at 126 BPM.
        const double beat = 60.0 / 126.0;
        const auto b = static_cast<std::int64_t>(std::floor(t / beat));
        const double phase = t - static_cast<double>(b) * beat;
        // The beat swings from about +4.6 dB at the stroke to -1.7 dB before the next. Its mean
        // energy is about 0.55 + 1.8 * 0.07 / 0.476 = 0.81, or -0.9 dB, which the added 0.9
        // cancels, so the drum leaves the average level as set.
        a += 10.0 * std::log10(0.55 + 1.8 * std::exp(-phase / 0.07)) + 0.9;
        a += (Uniform(7, n) - 0.5) * 2.0;
        const double z = a - m_gain[kWeightA];
        double crest = 8.0 + 3.0 * Uniform(9, n);
        // Drawn by beat, not by sample, so one stroke keeps the same extra peak throughout its
        // first 30 ms.
        if (phase < 0.03)
            crest += 5.0 * Uniform(8, b);
        // A rare hard transient in the first 20 ms of a second.
        const auto sec = static_cast<std::int64_t>(std::floor(t));
        if (t - static_cast<double>(sec) < 0.02 && Uniform(10, sec) < 0.005)
            crest += 9.0;
        return {z, z + m_gain[kWeightC] + crest};
    }
    }
    return {0.0, 0.0};
}

// Generates each sample due up to the given time: 25 ms needs samples 0, 1 and 2. An earlier time
// than before does nothing, and a long gap is worked through sample by sample, so results do not
// depend on how often this is called.
void DeviceModel::AdvanceTo(std::int64_t elapsedMs) {
    // Share of the gap to the new value closed per 10 ms step: about 7.7 % for the 125 ms time
    // constant and 1 % for the 1 s one.
    static const double aFast = 1.0 - std::exp(-kSampleMs * 0.001 / 0.125);
    static const double aSlow = 1.0 - std::exp(-kSampleMs * 0.001 / 1.0);
    while (m_nextSample * kSampleMs <= elapsedMs) {
        const Sample s = Generate(m_nextSample);
        const double ms = ToMs(s.levelZ);
        if (m_nextSample == 0) {
            // Switched on in a steady state, not rising from silence.
            m_fastMs = m_slowMs = ms;
        } else {
            m_fastMs += (ms - m_fastMs) * aFast;
            m_slowMs += (ms - m_slowMs) * aSlow;
        }
        // The four rings share one head and one count, so they must be written together. The head
        // is the next slot to fill; once the ring is full, that slot holds the oldest sample.
        m_ringMs[m_ringHead] = ms;
        m_ringFast[m_ringHead] = m_fastMs;
        m_ringSlow[m_ringHead] = m_slowMs;
        m_ringPeak[m_ringHead] = s.peakC;
        m_ringHead = (m_ringHead + 1) % m_ringMs.size();
        m_ringCount = std::min(m_ringCount + 1, m_ringMs.size());
        m_last = s;
        ++m_nextSample;
    }
}

bool DeviceModel::SetWeighting(int code) {
    // A refused code keeps the current weighting; the check also keeps the index into m_gain in
    // range.
    if (code < kWeightA || code > kWeightZ)
        return false;
    m_weighting = code;
    return true;
}

// Clearing the count is enough, since readers step back from the head by at most that many
// samples. The filters and m_last carry on, so current levels do not jump.
void DeviceModel::ResetMeasurements() { m_ringCount = 0; }

double DeviceModel::Shift() const {
    return m_gain[m_weighting] + m_config.micDeviation + m_fieldCalTenths * 0.1;
}

double DeviceModel::FastDb() const { return ToDb(m_fastMs) + Shift(); }
double DeviceModel::SlowDb() const { return ToDb(m_slowMs) + Shift(); }
double DeviceModel::RingMax(const std::vector<double>& ring, double current) const {
    // Starting from the current value gives a result even right after a reset. Below, the ring
    // size is added before subtracting because the index is unsigned: head 0 must lead to slot
    // 999, not below zero.
    double top = current;
    for (std::size_t i = 0; i < m_ringCount; ++i)
        top = std::max(top, ring[(m_ringHead + ring.size() - 1 - i) % ring.size()]);
    return top;
}

// Maxima of the logger record: of its ten seconds, not held since a reset.
double DeviceModel::MaxFastDb() const { return ToDb(RingMax(m_ringFast, m_fastMs)) + Shift(); }
double DeviceModel::MaxSlowDb() const { return ToDb(RingMax(m_ringSlow, m_slowMs)) + Shift(); }

double DeviceModel::Leq10sDb() const {
    // Right after a reset there is nothing to average, and dividing by the count would be 0 / 0;
    // the last sample stands in.
    if (m_ringCount == 0)
        return ToDb(ToMs(m_last.levelZ)) + Shift();
    // Averages energy, not dB: equal parts of 60 and 70 dB give 67.4 dB, not 65.
    double sum = 0.0;
    for (std::size_t i = 0; i < m_ringCount; ++i)
        sum += m_ringMs[(m_ringHead + m_ringMs.size() - 1 - i) % m_ringMs.size()];
    return ToDb(sum / static_cast<double>(m_ringCount)) + Shift();
}

double DeviceModel::LcPeakDb() const {
    double peak = m_last.peakC;
    for (std::size_t i = 0; i < m_ringCount; ++i)
        peak = std::max(peak, m_ringPeak[(m_ringHead + m_ringMs.size() - 1 - i) % m_ringMs.size()]);
    // The peak is always C-weighted, whatever the level weighting.
    return peak + m_config.micDeviation + m_fieldCalTenths * 0.1;
}

bool DeviceModel::Overload() const {
    // The input stage overloads before the field calibration is applied.
    const double limit = kOverloadPeakDb - m_config.micDeviation;
    if (m_last.peakC > limit)
        return true;
    for (std::size_t i = 0; i < m_ringCount; ++i)
        if (m_ringPeak[(m_ringHead + m_ringMs.size() - 1 - i) % m_ringMs.size()] > limit)
            return true;
    return false;
}

int DeviceModel::FastTenths() const { return Tenths(FastDb()); }
int DeviceModel::SlowTenths() const { return Tenths(SlowDb()); }

LoggerValues DeviceModel::Logger() const {
    LoggerValues v;
    v.overload = Overload();
    v.maxFast = Tenths(MaxFastDb());
    v.maxSlow = Tenths(MaxSlowDb());
    v.leq10s = Tenths(Leq10sDb());
    v.lcPeak = Tenths(LcPeakDb());
    return v;
}

}  // namespace devsim
