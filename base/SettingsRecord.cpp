/*
 * Converts the settings to and from one fixed-size block of bytes. Serialize writes each field at
 * its own offset, and Deserialize reads the same offsets, so the two must change together with the
 * table and constants below. Reading does more than writing: it rejects a block of the wrong size
 * or marker as a whole, but repairs single values that are out of range. The repairs run on a
 * separate record that replaces the object only at the end, so a rejected block leaves the object
 * as it was.
 */
#include "base/SettingsRecord.h"

#include "base/LittleEndian.h"

#include <cmath>
#include <cstring>

// Stored layout, little-endian, 5392 bytes:
//
//   offset  size  field
//        0     4  marker (0xF0000001)
//        4  4160  channelTitle[16][260]
//     4164    32  micClass[16] (i16)
//     4196   128  micSensitivity[16] (f64)
//     4324   128  fieldCalibration[16] (f64)
//     4452     4  deviceAddress
//     4456     4  deviceSerial
//     4460     4  readingRate
//     4464     1  fastTimeWeighting
//     4465     3  zero
//     4468     8  lmaxReadingTime
//     4476     8  leqWarningLevel
//     4484     8  lmaxWarningLevel
//     4492     8  lcPeakWarningLevel
//     4500   260  logFileName
//     4760   260  workingLogFileName
//     5020   128  stopPasswordHash
//     5148     8  logInterval
//     5156     1  requirePassword
//     5157     1  requireCalibration
//     5158     1  hideCorrected
//     5159     1  scheduleArmed
//     5160     1  appendEvent
//     5161     1  appendStartDate
//     5162     2  zero
//     5164     8  leqCorrection
//     5172     8  levelCorrection
//     5180     8  uncertainty
//     5188     4  channelIndex
//     5192     4  periodLength
//     5196     4  reportInterval
//     5200     4  userPeriod
//     5204     4  peakCountPeriod
//     5208     4  optionFlags
//     5212     4  logRestartPeriod
//     5216     4  scheduledStartTime
//     5220     4  repeatInterval
//     5224   168  reserved, zero

using le::GetF64;
using le::GetText;
using le::GetU16;
using le::GetU32;
using le::PutF64;
using le::PutText;
using le::PutU16;
using le::PutU32;

namespace {

// Fields are reached by these offsets and not by laying a struct over the bytes, because compiler
// padding would not match: the double at 5164, for one, is not on a multiple of 8.
constexpr std::size_t kOffMarker = 0;
constexpr std::size_t kOffChannelTitle = 4;
constexpr std::size_t kOffMicClass = 4164;
constexpr std::size_t kOffMicSensitivity = 4196;
constexpr std::size_t kOffFieldCalibration = 4324;
constexpr std::size_t kOffDeviceAddress = 4452;
constexpr std::size_t kOffDeviceSerial = 4456;
constexpr std::size_t kOffReadingRate = 4460;
constexpr std::size_t kOffFastTimeWeighting = 4464;
constexpr std::size_t kOffLmaxReadingTime = 4468;
constexpr std::size_t kOffLeqWarning = 4476;
constexpr std::size_t kOffLmaxWarning = 4484;
constexpr std::size_t kOffLcPeakWarning = 4492;
constexpr std::size_t kOffLogFileName = 4500;
constexpr std::size_t kOffWorkingLogFileName = 4760;
constexpr std::size_t kOffStopPasswordHash = 5020;
constexpr std::size_t kOffLogInterval = 5148;
constexpr std::size_t kOffRequirePassword = 5156;
constexpr std::size_t kOffRequireCalibration = 5157;
constexpr std::size_t kOffHideCorrected = 5158;
constexpr std::size_t kOffScheduleArmed = 5159;
constexpr std::size_t kOffAppendEvent = 5160;
constexpr std::size_t kOffAppendStartDate = 5161;
constexpr std::size_t kOffLeqCorrection = 5164;
constexpr std::size_t kOffLevelCorrection = 5172;
constexpr std::size_t kOffUncertainty = 5180;
constexpr std::size_t kOffChannelIndex = 5188;
constexpr std::size_t kOffPeriodLength = 5192;
constexpr std::size_t kOffReportInterval = 5196;
constexpr std::size_t kOffUserPeriod = 5200;
constexpr std::size_t kOffPeakCountPeriod = 5204;
constexpr std::size_t kOffOptionFlags = 5208;
constexpr std::size_t kOffLogRestartPeriod = 5212;
constexpr std::size_t kOffScheduledStartTime = 5216;
constexpr std::size_t kOffRepeatInterval = 5220;
constexpr std::size_t kEndOfFields = 5224;
// These catch a change of channel count or text size that would shift the arrays into their
// neighbours. For the titles, 4 + 16 * 260 = 4164, where micClass begins.
static_assert(kEndOfFields <= SettingsRecord::kStoredSize);
static_assert(kOffChannelTitle + SettingsRecord::kChannels * SettingsRecord::kTextSize == kOffMicClass);
static_assert(kOffMicClass + SettingsRecord::kChannels * 2 == kOffMicSensitivity);
static_assert(kOffMicSensitivity + SettingsRecord::kChannels * 8 == kOffFieldCalibration);
static_assert(kOffFieldCalibration + SettingsRecord::kChannels * 8 == kOffDeviceAddress);
static_assert(kOffStopPasswordHash + SettingsRecord::kHashSize == kOffLogInterval);

// The first value that is no longer a time of day; the last valid one is 86399.
constexpr std::uint32_t kSecondsPerDay = 86400;

// A stored double that is not a finite number in the given range gets the default.
double Checked(double v, double lo, double hi, double fallback) {
    // Both limits are allowed. With limits of -1000 and 1000, a stored 1000 is kept, while 1000.5,
    // an infinity or a NaN gives the fallback.
    return std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}

}  // namespace

void SettingsRecord::Serialize(std::uint8_t (&out)[kStoredSize]) const {
    // Clears the gaps at 4465 and 5162 and the reserved tail, which no line below writes;
    // otherwise they would carry whatever the caller's buffer held.
    std::memset(out, 0, kStoredSize);
    // The member is written as it stands, and Deserialize accepts only kMarker.
    PutU32(out + kOffMarker, marker);
    for (int c = 0; c < kChannels; ++c) {
        // Each title has a slot of kTextSize bytes: channel 15 starts at 4 + 15 * 260 = 3904 and
        // ends where micClass begins.
        PutText(out + kOffChannelTitle + c * kTextSize, channelTitle[c], kTextSize);
        // The cast keeps the bit pattern, so a negative class survives storage: -1 becomes 0xFFFF,
        // which the cast on reading turns back into -1.
        PutU16(out + kOffMicClass + c * 2, static_cast<std::uint16_t>(micClass[c]));
        PutF64(out + kOffMicSensitivity + c * 8, micSensitivity[c]);
        PutF64(out + kOffFieldCalibration + c * 8, fieldCalibration[c]);
    }
    PutU32(out + kOffDeviceAddress, deviceAddress);
    PutU32(out + kOffDeviceSerial, deviceSerial);
    PutU32(out + kOffReadingRate, readingRate);
    // Flags are stored as exactly 0 or 1, but any byte other than zero reads as true.
    out[kOffFastTimeWeighting] = fastTimeWeighting ? 1 : 0;
    PutF64(out + kOffLmaxReadingTime, lmaxReadingTime);
    PutF64(out + kOffLeqWarning, leqWarningLevel);
    PutF64(out + kOffLmaxWarning, lmaxWarningLevel);
    PutF64(out + kOffLcPeakWarning, lcPeakWarningLevel);
    PutText(out + kOffLogFileName, logFileName, kTextSize);
    PutText(out + kOffWorkingLogFileName, workingLogFileName, kTextSize);
    PutText(out + kOffStopPasswordHash, stopPasswordHash, kHashSize);
    PutF64(out + kOffLogInterval, logInterval);
    out[kOffRequirePassword] = requirePassword ? 1 : 0;
    out[kOffRequireCalibration] = requireCalibration ? 1 : 0;
    out[kOffHideCorrected] = hideCorrected ? 1 : 0;
    out[kOffScheduleArmed] = scheduleArmed ? 1 : 0;
    out[kOffAppendEvent] = appendEvent ? 1 : 0;
    out[kOffAppendStartDate] = appendStartDate ? 1 : 0;
    PutF64(out + kOffLeqCorrection, leqCorrection);
    PutF64(out + kOffLevelCorrection, levelCorrection);
    PutF64(out + kOffUncertainty, uncertainty);
    PutU32(out + kOffChannelIndex, channelIndex);
    PutU32(out + kOffPeriodLength, periodLength);
    PutU32(out + kOffReportInterval, reportInterval);
    PutU32(out + kOffUserPeriod, userPeriod);
    PutU32(out + kOffPeakCountPeriod, peakCountPeriod);
    PutU32(out + kOffOptionFlags, optionFlags);
    PutU32(out + kOffLogRestartPeriod, logRestartPeriod);
    PutU32(out + kOffScheduledStartTime, scheduledStartTime);
    PutU32(out + kOffRepeatInterval, repeatInterval);
}

// Returns false only for a block that is not such a record at all; a bad single value never fails
// the call.
bool SettingsRecord::Deserialize(const std::uint8_t* data, std::size_t size) {
    // The order matters: the marker may be read only once the pointer and size are known to be
    // good.
    if (data == nullptr || size != kStoredSize || GetU32(data + kOffMarker) != kMarker)
        return false;
    // Supplies the fallback for values that have no fixed one here, so a changed initial value in
    // the struct also changes what a damaged field becomes.
    const SettingsRecord def;
    SettingsRecord r;
    for (int c = 0; c < kChannels; ++c) {
        GetText(r.channelTitle[c], data + kOffChannelTitle + c * kTextSize, kTextSize);
        // Back to signed first, so that a negative class is seen as such and set to 0 instead of
        // passing as a large number.
        r.micClass[c] = static_cast<std::int16_t>(GetU16(data + kOffMicClass + c * 2));
        if (r.micClass[c] < 0 || r.micClass[c] > 2)
            r.micClass[c] = 0;
        // Zero is allowed here, unlike for the times below, whose lower limit is 1e-3.
        r.micSensitivity[c] = Checked(GetF64(data + kOffMicSensitivity + c * 8), 0.0, 1e6, def.micSensitivity[c]);
        r.fieldCalibration[c] = Checked(GetF64(data + kOffFieldCalibration + c * 8), -1000, 1000, 0.0);
    }
    r.deviceAddress = GetU32(data + kOffDeviceAddress);
    r.deviceSerial = GetU32(data + kOffDeviceSerial);
    r.readingRate = GetU32(data + kOffReadingRate);
    if (r.readingRate == 0)  // a divisor of the reading cycle
        r.readingRate = def.readingRate;
    r.fastTimeWeighting = data[kOffFastTimeWeighting] != 0;
    // The lower limit keeps out zero and negative times: a stored 0 becomes the default, not
    // 0.001.
    r.lmaxReadingTime = Checked(GetF64(data + kOffLmaxReadingTime), 1e-3, 1e6, def.lmaxReadingTime);
    r.leqWarningLevel = Checked(GetF64(data + kOffLeqWarning), -1000, 1000, def.leqWarningLevel);
    r.lmaxWarningLevel = Checked(GetF64(data + kOffLmaxWarning), -1000, 1000, def.lmaxWarningLevel);
    r.lcPeakWarningLevel = Checked(GetF64(data + kOffLcPeakWarning), -1000, 1000, def.lcPeakWarningLevel);
    GetText(r.logFileName, data + kOffLogFileName, kTextSize);
    GetText(r.workingLogFileName, data + kOffWorkingLogFileName, kTextSize);
    GetText(r.stopPasswordHash, data + kOffStopPasswordHash, kHashSize);
    r.logInterval = Checked(GetF64(data + kOffLogInterval), 1e-3, 1e6, def.logInterval);
    r.requirePassword = data[kOffRequirePassword] != 0;
    r.requireCalibration = data[kOffRequireCalibration] != 0;
    r.hideCorrected = data[kOffHideCorrected] != 0;
    r.scheduleArmed = data[kOffScheduleArmed] != 0;
    r.appendEvent = data[kOffAppendEvent] != 0;
    r.appendStartDate = data[kOffAppendStartDate] != 0;
    // The corrections and the uncertainty fall back to 0.0 and not to the struct's initial value,
    // so a damaged one adds nothing.
    r.leqCorrection = Checked(GetF64(data + kOffLeqCorrection), -1000, 1000, 0.0);
    r.levelCorrection = Checked(GetF64(data + kOffLevelCorrection), -1000, 1000, 0.0);
    r.uncertainty = Checked(GetF64(data + kOffUncertainty), -1000, 1000, 0.0);
    r.channelIndex = GetU32(data + kOffChannelIndex);
    // Being unsigned, it needs only the upper test: 15 is kept, 16 becomes 0.
    if (r.channelIndex >= static_cast<std::uint32_t>(kChannels))  // indexes the channel arrays
        r.channelIndex = 0;
    // Taken as stored for now; the zero and range tests come after all fields are read, because
    // one of them changes two fields together. reportInterval and optionFlags keep any value.
    r.periodLength = GetU32(data + kOffPeriodLength);
    r.reportInterval = GetU32(data + kOffReportInterval);
    r.userPeriod = GetU32(data + kOffUserPeriod);
    r.peakCountPeriod = GetU32(data + kOffPeakCountPeriod);
    r.optionFlags = GetU32(data + kOffOptionFlags);
    r.logRestartPeriod = GetU32(data + kOffLogRestartPeriod);
    r.scheduledStartTime = GetU32(data + kOffScheduledStartTime);
    r.repeatInterval = GetU32(data + kOffRepeatInterval);

    // Zeros that older versions stored for settings they did not have yet.
    if (r.logRestartPeriod == 0)
        r.logRestartPeriod = 86400;
    // Zero lies within the limits used above, so Checked lets it through and it needs its own
    // test. A warning level of exactly 0 therefore cannot be kept.
    if (r.lcPeakWarningLevel == 0.0)
        r.lcPeakWarningLevel = 135.0;
    if (r.periodLength == 0)
        r.periodLength = 900;
    // A zero interval marks the whole schedule as not stored, so the start time is replaced too,
    // even a valid one: a start of 3600 with interval 0 becomes 43200, noon, with 900. With any
    // other interval a start of 0, midnight, is kept.
    if (r.repeatInterval == 0) {
        r.scheduledStartTime = 43200;
        r.repeatInterval = 900;
    }
    // Divisors elsewhere, and a time of day.
    if (r.userPeriod == 0)
        r.userPeriod = def.userPeriod;
    if (r.peakCountPeriod == 0)
        r.peakCountPeriod = def.peakCountPeriod;
    // 86400 itself is refused, since midnight is written as 0.
    if (r.scheduledStartTime >= kSecondsPerDay)
        r.scheduledStartTime = def.scheduledStartTime;

    *this = r;
    // Also returned when values were repaired, so a caller cannot tell from the result that the
    // stored bytes differ from the record.
    return true;
}
