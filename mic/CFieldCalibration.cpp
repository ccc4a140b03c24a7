/*
 * Calibrates the microphone of a sound level device against a calibrator of known level. Open()
 * identifies the microphone and settles its starting sensitivity, Calibrate() averages a run of
 * readings and works out the new values, and Apply() stores them in the settings record, the
 * device and the microphone database. Results wait in members between these calls, and two flags,
 * device read and calibrated, decide whether Apply() writes to the device. Each step makes its own
 * connection.
 */
#include "mic/CFieldCalibration.h"

#include "base/NetworkStartup.h"
#include "base/TextFormat.h"

#include "mic/FrequencyWeighting.h"
#include "mic/MicData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

constexpr unsigned kOpenTimeoutMs = 1000;
constexpr int kOpenRetries = 3;

bool SameName(const std::string& a, const char* b) { return MicNamesEqual(a, b); }

}  // namespace

// An index past the last channel is lowered to the last one, so the per-channel arrays of the
// record stay in bounds. Waiting and making the device go through function objects, set here to
// the real ones.
CFieldCalibration::CFieldCalibration(SettingsRecord& record, unsigned micIndex, CMicCalDatabase& database,
                                     DeviceLinkSettings link)
    : m_record(record),
      m_index(std::min<unsigned>(micIndex, SettingsRecord::kChannels - 1)),
      m_db(database),
      m_link(std::move(link)),
      m_address(AddressToText(record.deviceAddress)),
      m_sleep([](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      m_make([](const DeviceLinkSettings& l) { return MakeSoundLevelDevice(l); }) {
    // Old and new start equal, so without a calibration Apply() writes back the sensitivity found
    // here.
    m_oldSensitivity = m_newSensitivity = m_record.micSensitivity[m_index];
}

// An open device, or nullptr.
std::unique_ptr<ISoundLevelDevice> CFieldCalibration::Connect() const {
    std::unique_ptr<ISoundLevelDevice> device = m_make(m_link);
    if (!device || !device->Open(m_address, kOpenTimeoutMs, kOpenRetries, true))
        return nullptr;
    return device;
}

// Turns a level difference in dB into a factor, 10^(d/20): 20 dB gives 10 and 0.5 dB about 1.06.
// The clamp keeps the factor above zero, which FactorDistanceDb() needs for its logarithm.
double CFieldCalibration::SensitivityFromDeviation(double d) {
    if (d == 0.0)
        return 1.0;
    return std::clamp(std::exp(d * 0.05 * std::log(10.0)), 1e-38, std::exp(30.0));
}

// Divides the larger by the smaller, so the order does not matter: 1 and 2 are about 6.02 dB apart
// either way. A factor of zero or less counts as immensely far, which fails any tolerance check.
double CFieldCalibration::FactorDistanceDb(double a, double b) {
    if (a <= 0.0 || b <= 0.0)
        return 1e9;
    return 20.0 * std::log10(std::max(a, b) / std::min(a, b));
}

std::string CFieldCalibration::CalibrationDateText(std::uint32_t unixTime) {
    std::tm lt{};
    text::LocalTime(unixTime, lt);
    return text::Format(" %s %u %u  %02u:%02u", text::MonthAbbr(lt.tm_mon), unsigned(lt.tm_mday),
                        unsigned(lt.tm_year + 1900), unsigned(lt.tm_hour), unsigned(lt.tm_min));
}

// Both flags fall first, so an early return leaves Apply() without permission to write to the
// device.
bool CFieldCalibration::Open() {
    m_deviceRead = false;
    m_calibrated = false;
    const auto device = Connect();
    if (!device)
        return false;
    DeviceIdentity id;
    // The name used for the database lookup is made of model and serial number, so an empty one
    // counts as a failed read.
    if (!device->ReadIdentity(id) || !id.micModelNum[0] || !id.micSerialNum[0])
        return false;
    m_model = id.micModelNum;
    m_serial = id.micSerialNum;
    m_verified.clear();
    m_lastCalibration = "?";

    char name[SettingsRecord::kTextSize];
    std::snprintf(name, sizeof name, "Tarnvik m%.120s s%.120s", id.micModelNum, id.micSerialNum);
    m_name = name;
    // A reference to the array and not a pointer, so that sizeof title below is the size of the
    // whole buffer.
    char (&title)[SettingsRecord::kTextSize] = m_record.channelTitle[m_index];
    if (!SameName(m_name, title)) {
        // Another microphone is on the device.
        std::snprintf(title, sizeof title, "%s", name);
        // The old sensitivity belonged to the other microphone. 1.0 stands unless the database
        // knows this one.
        m_record.micSensitivity[m_index] = 1.0;
        m_record.micClass[m_index] = 0;
    }
    MicRecord known;
    if (m_db.Find(m_name, known)) {
        m_record.micSensitivity[m_index] = known.sensitivity;
        m_record.micClass[m_index] = static_cast<std::int16_t>(known.micClass & 0xFFFF);
        m_verified = known.VerifiedDate();
        m_lastCalibration = CalibrationDateText(known.calibrationDate);
    }
    // The device knows its microphone's class best; " Unknown", " 1" and " 2" are all the list shows.
    const int deviceClass = id.micClass >= 1 && id.micClass <= 2 ? id.micClass : 0;
    m_record.micClass[m_index] = static_cast<std::int16_t>(deviceClass);
    m_class = static_cast<unsigned>(deviceClass);
    m_deviceRead = true;
    char date[128] = {};
    // A date from the device replaces the one taken from the database; an empty one does not.
    if (device->ReadFieldCalibrationDate(date, sizeof date) && date[0])
        m_lastCalibration = date;

    double offset = 0.0;
    device->ReadFieldCalibrationValue(offset);
    m_deviceOffset = m_newOffset = offset;
    // Taken after the database lookup, so the comparison in Calibrate() starts from the
    // sensitivity just settled on.
    m_oldSensitivity = m_newSensitivity = m_record.micSensitivity[m_index];
    device->Close();
    return true;
}

// Gives nullptr for success. SensitivityChanged is worded as a question because Calibrate() has
// kept the new values by then, and they wait for Apply().
const char* CFieldCalibration::ResultText(Result r) {
    switch (r) {
    case Result::Done: return nullptr;
    case Result::SensitivityChanged:
        return "The new sensitivity differ more than 0.5dB, are you sure that the settings are right?";
    case Result::NoConnection: return "Failed to connect to the Tarnvik device!";
    case Result::FieldCalibrationUnreadable: return "Failed to read the field calibration!";
    case Result::NoReading: return "The Tarnvik device did not answer, please check the connection!";
    case Result::Overload: return "The input was overloaded, please check your hardware!";
    case Result::Unsteady: return "The signal is not steady: is the calibrator on the microphone?";
    case Result::OutOfRange:
        return "The sound level was out of range, please check your settings and/or equipment!";
    }
    return nullptr;
}

CFieldCalibration::Result CFieldCalibration::Calibrate(double frequencyHz, double levelDb, bool check) {
    const auto device = Connect();
    if (!device)
        return Result::NoConnection;
    double offset = 0.0;
    // The offset is read only after a successful Open(); otherwise it counts as 0.
    if (m_deviceRead && !device->ReadFieldCalibrationValue(offset))
        return Result::FieldCalibrationUnreadable;
    m_offsetBefore = offset;
    m_calibrated = false;
    m_measured = false;
    // What a failed run leaves for OK to store: what was found at opening.
    m_newSensitivity = m_oldSensitivity;
    m_weighting = device->GetFrequencyWeighting(true);
    m_weightingDb = weighting::DeviceCodeDb(m_weighting, frequencyHz);

    double sum = 0.0;
    double lowest = 0.0, highest = 0.0;
    for (int i = 0; i < kReadings; ++i) {
        m_sleep(kReadingGapMs);
        DeviceReading reading;
        if (!device->Poll(reading))
            return Result::NoReading;
        if (reading.overload)
            return Result::Overload;
        // Removes the offset in use and the weighting at the calibrator's frequency, leaving the
        // bare level. A reading of 94.3 with offset 0.2 and weighting 0 gives 94.1.
        const double level = reading.splFast - offset - m_weightingDb;
        lowest = i ? std::min(lowest, level) : level;
        highest = i ? std::max(highest, level) : level;
        sum += level;
    }
    m_mean = sum / kReadings;
    m_spread = highest - lowest;
    m_measured = true;
    // The readings come in tenths of a dB: 0.5 apart is still steady.
    if (m_spread > kSteadyToleranceDb + 1e-9)
        return Result::Unsteady;
    const double deviation = m_mean - levelDb;
    const double factor = SensitivityFromDeviation(deviation);
    if (FactorDistanceDb(factor, 1.0) > kMaxDeviationDb)
        return Result::OutOfRange;
    m_newSensitivity = factor;
    // Replaces the old offset and is not added to it, since that was taken out of the readings.
    // For a mean of 94.1 against 94.0 the factor is about 1.012 and the offset -0.1.
    m_newOffset = levelDb - m_mean;
    m_calibrated = true;
    // Comes after the results are stored, so this outcome is a warning and the new values can
    // still be applied.
    if (check && FactorDistanceDb(factor, m_oldSensitivity) > kCheckToleranceDb)
        return Result::SensitivityChanged;
    return Result::Done;
}

// A device error does not stop the rest: the record is already written and the database is updated
// regardless. The first error text is returned, or nullptr. The offset is the caller's, limited to
// the allowed range before it is sent.
const char* CFieldCalibration::Apply(double offsetDb, const std::string& verifiedDate) {
    m_record.micSensitivity[m_index] = m_newSensitivity;
    m_record.micClass[m_index] = static_cast<std::int16_t>(m_class);
    const char* error = nullptr;
    if (m_deviceRead && m_calibrated) {
        const auto device = Connect();
        if (!device)
            error = "Failed to connect to the Tarnvik device!";
        else if (!device->WriteFieldCalibrationValue(std::clamp(offsetDb, kMinOffsetDb, kMaxOffsetDb)))
            error = "Failed to set the field calibration!";
    }
    // If Open() never got a name, the channel title serves as the key.
    m_db.Update(m_name.empty() ? std::string(m_record.channelTitle[m_index]) : m_name, m_newSensitivity, m_class,
                verifiedDate);
    return error;
}
