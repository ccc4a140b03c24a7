#pragma once
// A scripted sound level device for tests that need readings, failures and an
// identity but not the SNMP path: readings come from a queue (the standing
// reading once it is empty), a lost step fails one poll, and what was done to
// the device is counted. Devices made by Maker() share this one's script and
// counts, for code that makes its own devices (the calibration).

#include "device/DeviceModels.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport {

struct FakeDeviceScript {
    // What the device says.
    bool answers = true;  // false: Open fails with NoResponse and every request fails
    ISoundLevelDevice::OpenError openError = ISoundLevelDevice::OpenError::None;  // a refusal at Open
    DeviceIdentity identity{};
    bool identityReadable = true;
    double fieldCalibration = 0.0;
    int fieldCalibrationFailures = 0;  // so many reads of it fail first
    std::string fieldCalibrationDate = "2026-11-02 14:30";
    int weighting = kDeviceWeightingA;
    double temperature = 21.0;
    DeviceReading standing{};  // polled once the queue is empty
    std::deque<std::optional<DeviceReading>> queue;  // nullopt: a lost reading

    // What was done to it.
    int opens = 0, polls = 0, resets = 0, weightingSets = 0, calibrationWrites = 0;
    std::string name, location;
};

class FakeDevice : public ISoundLevelDevice {
public:
    FakeDevice();
    explicit FakeDevice(std::shared_ptr<FakeDeviceScript> script);

    // The script, under the lock a polling thread takes too.
    template <class F>
    auto Edit(F&& f) {
        std::lock_guard<std::mutex> g(*m_mutex);
        return f(*m_script);
    }
    FakeDeviceScript Snapshot() const;
    // Queues readings of `level` dB (fast, slow and maxima alike, Leq10s too).
    void QueueLevels(std::initializer_list<double> levels);
    void QueueLost(int count = 1);
    void SetAnswers(bool answers);
    static DeviceReading Level(double db);

    DeviceMaker Maker() const;

    const DeviceLinkSettings& Link() const override { return m_link; }
    bool SetLink(const DeviceLinkSettings& link) override;
    bool Open(const std::string& agentAddress, unsigned timeoutMs, int retries, bool quiet) override;
    OpenError LastOpenError() const override { return m_openError; }
    const std::string& RefusedObjectID() const override { return m_refused; }
    const std::string& RefusedFirmware() const override { return m_refused; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool Poll(DeviceReading& reading) override;
    void SetReadingWait(unsigned ms) override { m_readingWait = ms; }
    unsigned ReadingWait() const { return m_readingWait; }
    void SetCancel(std::function<bool()>) override {}
    std::uint64_t ImplausibleReadings() const override { return 0; }
    std::uint64_t ImplausibleRuns() const override { return 0; }
    std::string LastImplausibleText() const override { return {}; }
    bool ReadIdentity(DeviceIdentity& identity) override;
    bool ResetMeasurements() override;
    bool SetFrequencyWeighting(int code) override;
    int GetFrequencyWeighting(bool refresh) override;
    double ReadTemperature() override;
    bool ReadFieldCalibrationDate(char* text, std::size_t capacity) override;
    bool ReadFieldCalibrationValue(double& db) override;
    bool WriteFieldCalibrationValue(double db) override;
    bool WriteNameAndLocation(const std::string& name, const std::string& location) override;

private:
    bool Answering() const;

    std::shared_ptr<FakeDeviceScript> m_script;
    std::shared_ptr<std::mutex> m_mutex;
    DeviceLinkSettings m_link;
    bool m_open = false;
    unsigned m_readingWait = 0;
    OpenError m_openError = OpenError::None;
    std::string m_refused;
};

// An identity with these texts and microphone class 1.
DeviceIdentity FakeIdentity(const std::string& name, const std::string& location, const std::string& micModel,
                            const std::string& micSerial);

}  // namespace testsupport
