#pragma once
// The main settings record: the persistent measurement, logging and guideline
// settings, stored as one 5392-byte binary value.

#include <cstddef>
#include <cstdint>

struct SettingsRecord {
    static constexpr std::uint32_t kMarker = 0xF0000001;
    static constexpr std::size_t kStoredSize = 5392;
    static constexpr int kChannels = 16;
    static constexpr std::size_t kTextSize = 260;
    static constexpr std::size_t kHashSize = 128;

    // optionFlags bits
    static constexpr std::uint32_t kOptionOpenSplWindow = 4;   // open the SPL window at startup
    static constexpr std::uint32_t kOptionRepeatSchedule = 8;  // "interval enabled": repeat the scheduled start

    std::uint32_t marker = kMarker;
    char channelTitle[kChannels][kTextSize] = {};
    std::int16_t micClass[kChannels] = {};
    double micSensitivity[kChannels] = {1.0};  // V/Pa
    double fieldCalibration[kChannels] = {};   // dB
    std::uint32_t deviceAddress = 0;
    std::uint32_t deviceSerial = 0;
    std::uint32_t readingRate = 250;  // ms
    bool fastTimeWeighting = true;
    double lmaxReadingTime = 1.0;  // s
    double leqWarningLevel = 100.0;
    double lmaxWarningLevel = 115.0;
    double lcPeakWarningLevel = 135.0;
    char logFileName[kTextSize] = {};         // the name chosen in the start form
    char workingLogFileName[kTextSize] = {};  // the name actually used for the current/last log
    char stopPasswordHash[kHashSize] = {};    // Argon2id string; empty when no password is set
    double logInterval = 10.0;  // s
    bool requirePassword = false;     // stopping a log needs the password
    bool requireCalibration = false;  // calibrate before the log starts and after it stops
    double leqCorrection = 0.0;
    double levelCorrection = 0.0;  // L/Lmax correction
    double uncertainty = 0.0;      // measurement uncertainty, +-dB
    std::uint32_t channelIndex = 0;
    bool hideCorrected = false;  // the inverse of "Show corrected reading"
    std::uint32_t periodLength = 900;  // British period length, s
    std::uint32_t reportInterval = 0;  // s; 0 = same as the log interval
    std::uint32_t userPeriod = 60;
    std::uint32_t peakCountPeriod = 60;
    std::uint32_t optionFlags = kOptionRepeatSchedule;
    std::uint32_t logRestartPeriod = 86400;    // s
    std::uint32_t scheduledStartTime = 43200;  // s after midnight
    std::uint32_t repeatInterval = 900;        // s between scheduled starts
    bool scheduleArmed = false;                // "scheduler enabled"
    bool appendEvent = false;
    bool appendStartDate = false;

    bool repeatSchedule() const { return (optionFlags & kOptionRepeatSchedule) != 0; }
    void setRepeatSchedule(bool on) {
        optionFlags = on ? (optionFlags | kOptionRepeatSchedule) : (optionFlags & ~kOptionRepeatSchedule);
    }
    bool openSplWindow() const { return (optionFlags & kOptionOpenSplWindow) != 0; }
    bool showCorrected() const { return !hideCorrected; }

    void Serialize(std::uint8_t (&out)[kStoredSize]) const;
    // Fails (record unchanged) on a wrong size or marker. Stored zeros that older
    // versions left are replaced by their defaults, values that cannot be valid
    // are reset to the default, and texts always end zero-terminated.
    bool Deserialize(const std::uint8_t* data, std::size_t size);
};
