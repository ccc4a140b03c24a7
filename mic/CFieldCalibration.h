#pragma once
// Field calibration through the device: identifies the microphone, measures a
// calibrator tone (eight readings 125 ms apart, the device's field calibration
// and the frequency weighting at the calibrator's frequency removed; they must
// lie within 0.5 dB of each other, as a calibrator's do and music's do not), computes
// the level offset that makes the device read the calibrator's level, and on
// confirmation writes it to the device and the microphone to the database and
// the settings. The calibration dialog and `kalvora-cli calibrate` present it;
// it shows nothing itself.

#include "base/SettingsRecord.h"
#include "device/DeviceModels.h"

#include <cstdint>
#include <functional>
#include <string>

class CMicCalDatabase;

class CFieldCalibration {
public:
    static constexpr int kReadings = 8;
    static constexpr unsigned kReadingGapMs = 125;
    static constexpr double kMaxDeviationDb = 12.5;
    static constexpr double kCheckToleranceDb = 0.5;
    static constexpr double kSteadyToleranceDb = 0.5;  // highest minus lowest reading
    static constexpr double kMinOffsetDb = -12.5, kMaxOffsetDb = 12.5;

    enum class Result {
        Done,
        SensitivityChanged,  // done, but the sensitivity moved more than 0.5 dB (when checking)
        NoConnection,
        FieldCalibrationUnreadable,
        NoReading,
        Overload,
        Unsteady,
        OutOfRange,
    };

    // Edits the settings' microphone `micIndex` and the database given; the
    // device is reached at the settings' device address over `link`.
    CFieldCalibration(SettingsRecord& record, unsigned micIndex, CMicCalDatabase& database, DeviceLinkSettings link);
    // Another device address than the settings' one (the command line).
    void SetDeviceAddress(std::string dotted) { m_address = std::move(dotted); }
    // The pause between readings (tests may shorten it).
    void SetSleep(std::function<void(unsigned ms)> sleep) { m_sleep = std::move(sleep); }
    // How each step makes its device (tests give a scripted one).
    void SetDeviceMaker(DeviceMaker make) { m_make = std::move(make); }

    // What the dialog does when it opens: reads the microphone's identity, looks
    // it up in the database and reads the device's offset. False when the
    // device cannot be read (the dialog then closes as if cancelled).
    bool Open();

    // "&Calibrate": measures the calibrator at `frequencyHz` and `levelDb`.
    Result Calibrate(double frequencyHz, double levelDb, bool checkSensitivity);

    // OK: stores sensitivity and class in the settings and, after a finished
    // calibration, writes `offsetDb` to the device; then adds or updates the
    // database entry. Returns the device error text, or nullptr.
    const char* Apply(double offsetDb, const std::string& verifiedDate);

    // The message for a result (nullptr for Done), and whether it is an error.
    static const char* ResultText(Result result);
    static bool IsFailure(Result result) { return result != Result::Done && result != Result::SensitivityChanged; }

    // Sensitivity factor of a deviation in dB, as stored (1e-38 .. e^30; exactly 1 at 0 dB).
    static double SensitivityFromDeviation(double deviationDb);
    // 20 log10 of the larger over the smaller of two factors.
    static double FactorDistanceDb(double a, double b);
    // " Dec 18 2026  14:30" in local time.
    static std::string CalibrationDateText(std::uint32_t unixTime);

    // ---- what the dialog shows ----
    const std::string& ModelNumber() const { return m_model; }
    const std::string& SerialNumber() const { return m_serial; }
    const std::string& MicName() const { return m_name; }
    const std::string& LastCalibrationText() const { return m_lastCalibration; }
    const std::string& VerifiedDate() const { return m_verified; }
    unsigned MicClass() const { return m_class; }
    double DeviceOffset() const { return m_deviceOffset; }  // read at opening
    double NewOffset() const { return m_newOffset; }        // the offset field after a calibration
    double OldSensitivity() const { return m_oldSensitivity; }
    double NewSensitivity() const { return m_newSensitivity; }
    bool DeviceRead() const { return m_deviceRead; }
    bool Calibrated() const { return m_calibrated; }
    // Of the last calibration run.
    int WeightingCode() const { return m_weighting; }
    double WeightingRemovedDb() const { return m_weightingDb; }
    // Also of a run refused as unsteady or out of range.
    double MeanLevel() const { return m_mean; }  // without field calibration and weighting
    double SpreadDb() const { return m_spread; }  // highest minus lowest reading
    bool Measured() const { return m_measured; }  // the eight readings arrived
    double OffsetBefore() const { return m_offsetBefore; }

private:
    std::unique_ptr<ISoundLevelDevice> Connect() const;

    SettingsRecord& m_record;
    unsigned m_index;
    CMicCalDatabase& m_db;
    DeviceLinkSettings m_link;
    std::string m_address;
    std::function<void(unsigned)> m_sleep;
    DeviceMaker m_make;

    std::string m_model, m_serial, m_name, m_lastCalibration, m_verified;
    unsigned m_class = 0;
    double m_deviceOffset = 0.0;
    double m_newOffset = 0.0;
    double m_oldSensitivity = 1.0;
    double m_newSensitivity = 1.0;
    bool m_deviceRead = false;
    bool m_calibrated = false;
    int m_weighting = 0;
    double m_weightingDb = 0.0;
    double m_mean = 0.0;
    double m_spread = 0.0;
    bool m_measured = false;
    double m_offsetBefore = 0.0;
};
