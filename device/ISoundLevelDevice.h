#pragma once
// A sound level device as the rest of the system uses it: the reading cycle
// and its worker open it and poll it, the statistics set its weighting and
// reset its measurements, the calibration reads and writes its field
// calibration, and the commands explain why an opening failed. A device model
// implements this and is named only where devices are made
// (device/DeviceModels.cpp).

#include "base/NetworkStartup.h"
#include "device/DeviceLinkSettings.h"
#include "device/DeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class ISoundLevelDevice {
public:
    // Why the last Open failed, for callers that explain it in their own words.
    enum class OpenError { None, BadAddress, NoSession, NoResponse, NotDevice, FirmwareUnreadable, OldFirmware, AlreadyOpen };

    // A reading with a level no sound level meter can report (outside these, or
    // NaN) is refused like a missing answer and counted.
    static constexpr double kLowestLevel = -50.0;
    static constexpr double kHighestLevel = 200.0;
    static bool IsPlausibleLevel(double db) { return db >= kLowestLevel && db <= kHighestLevel; }
    // A device's text for a message line: at most 80 characters.
    static std::string ShortText(const std::string& text);

    virtual ~ISoundLevelDevice() = default;

    // Community and port; a new link takes effect with the next Open and is
    // refused while the device is open.
    virtual const DeviceLinkSettings& Link() const = 0;
    virtual bool SetLink(const DeviceLinkSettings& link) = 0;

    // Opens and checks the peer (that it is this model, and its firmware).
    // `quiet` keeps the reasons off the prompt; LastOpenError() has them.
    virtual bool Open(const std::string& agentAddress, unsigned timeoutMs, int retries, bool quiet) = 0;
    bool OpenAddress(std::uint32_t address, unsigned timeoutMs, int retries, bool quiet);
    virtual OpenError LastOpenError() const = 0;
    // What the peer that the last Open refused said it was, and its firmware text.
    virtual const std::string& RefusedObjectID() const = 0;
    virtual const std::string& RefusedFirmware() const = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // One live reading; false for no answer or an implausible level.
    virtual bool Poll(DeviceReading& reading) = 0;
    // The reading path: a poll then waits at most `ms` and is never repeated (a
    // reading lost is lost; a reply after its wait is dropped). 0, the default:
    // a poll is repeated with backoff like the other requests.
    virtual void SetReadingWait(unsigned ms) = 0;
    // The reads at opening are repeated with backoff until the device answers;
    // they give up early once this says the user stopped.
    virtual void SetCancel(std::function<bool()> cancelled) = 0;
    // Refused readings in all, and the runs of them (a run ends with a plausible
    // reading), so that an owner reports each run once. Safe from any thread.
    virtual std::uint64_t ImplausibleReadings() const = 0;
    virtual std::uint64_t ImplausibleRuns() const = 0;
    // "splFast 214748364.7 dB": the first refused level of the newest run.
    virtual std::string LastImplausibleText() const = 0;

    virtual bool ReadIdentity(DeviceIdentity& identity) = 0;
    virtual bool ResetMeasurements() = 0;
    // DeviceWeighting codes; the setter reads the weighting back to confirm it.
    virtual bool SetFrequencyWeighting(int code) = 0;
    virtual int GetFrequencyWeighting(bool refresh) = 0;
    // Degrees Celsius, -255 when unknown.
    virtual double ReadTemperature() = 0;
    virtual bool ReadFieldCalibrationDate(char* text, std::size_t capacity) = 0;
    virtual bool ReadFieldCalibrationValue(double& db) = 0;
    virtual bool WriteFieldCalibrationValue(double db) = 0;
    virtual bool WriteNameAndLocation(const std::string& name, const std::string& location) = 0;
};
