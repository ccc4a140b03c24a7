/*
 * Stands in for a sound level device by answering from a script that the test edits while the code
 * under test uses the device. The script and its mutex are shared through shared_ptr, so devices
 * built by Maker() see the edits made on the original and add to the same counters. The open flag,
 * the link and the last open error belong to each instance. Most calls fail unless the instance is
 * open and the script answers.
 */
#include "tests/support/FakeDevice.h"

#include <cstdio>

namespace testsupport {

FakeDevice::FakeDevice() : FakeDevice(std::make_shared<FakeDeviceScript>()) {}

// The new mutex suits a first owner of the script; Maker() replaces it, because instances sharing
// a script must also share its lock.
FakeDevice::FakeDevice(std::shared_ptr<FakeDeviceScript> script)
    : m_script(std::move(script)), m_mutex(std::make_shared<std::mutex>()) {}

// Returns a copy taken under the lock, so a test can inspect counters while another thread polls.
FakeDeviceScript FakeDevice::Snapshot() const {
    std::lock_guard<std::mutex> g(*m_mutex);
    return *m_script;
}

// Level(80) sets the five levels to 80 and lcPeak to 90.
DeviceReading FakeDevice::Level(double db) {
    DeviceReading r;
    r.splFast = r.splSlow = r.maxFast = r.maxSlow = r.leq10s = db;
    r.lcPeak = db + 10.0;
    return r;
}

void FakeDevice::QueueLevels(std::initializer_list<double> levels) {
    Edit([&](FakeDeviceScript& s) {
        for (double db : levels)
            s.queue.push_back(Level(db));
    });
}

// An empty entry makes one Poll fail and is used up by it, in order with the queued levels.
void FakeDevice::QueueLost(int count) {
    Edit([&](FakeDeviceScript& s) {
        for (int i = 0; i < count; ++i)
            s.queue.push_back(std::nullopt);
    });
}

void FakeDevice::SetAnswers(bool answers) {
    Edit([&](FakeDeviceScript& s) { s.answers = answers; });
}

// The lambda captures the shared pointers rather than this, so the maker may outlive the fake it
// came from.
DeviceMaker FakeDevice::Maker() const {
    auto script = m_script;
    auto mutex = m_mutex;
    return [script, mutex](const DeviceLinkSettings& link) {
        auto d = std::make_unique<FakeDevice>(script);
        d->m_mutex = mutex;
        d->m_link = link;
        return std::unique_ptr<ISoundLevelDevice>(std::move(d));
    };
}

bool FakeDevice::SetLink(const DeviceLinkSettings& link) {
    if (m_open)
        return false;
    m_link = link;
    return true;
}

bool FakeDevice::Answering() const {
    std::lock_guard<std::mutex> g(*m_mutex);
    return m_open && m_script->answers;
}

// A second open is refused without being counted, while an attempt that gets no response does
// count. Silence takes precedence over the scripted openError.
bool FakeDevice::Open(const std::string&, unsigned, int, bool) {
    std::lock_guard<std::mutex> g(*m_mutex);
    if (m_open) {
        m_openError = OpenError::AlreadyOpen;
        return false;
    }
    ++m_script->opens;
    m_openError = !m_script->answers ? OpenError::NoResponse : m_script->openError;
    m_open = m_openError == OpenError::None;
    return m_open;
}

// After QueueLevels({80, 90}) and QueueLost(1), polls give 80, 90, a failure, and from then on the
// standing reading. The lost one still counts in polls but leaves the caller's reading untouched.
// The open and answer checks are written out because Answering() would lock the held mutex again.
bool FakeDevice::Poll(DeviceReading& reading) {
    std::lock_guard<std::mutex> g(*m_mutex);
    if (!m_open || !m_script->answers)
        return false;
    ++m_script->polls;
    if (m_script->queue.empty()) {
        reading = m_script->standing;
        return true;
    }
    const std::optional<DeviceReading> next = m_script->queue.front();
    m_script->queue.pop_front();
    if (!next)
        return false;
    reading = *next;
    return true;
}

bool FakeDevice::ReadIdentity(DeviceIdentity& identity) {
    std::lock_guard<std::mutex> g(*m_mutex);
    if (!m_open || !m_script->answers || !m_script->identityReadable)
        return false;
    identity = m_script->identity;
    return true;
}

bool FakeDevice::ResetMeasurements() {
    if (!Answering())
        return false;
    // The incremented count is above zero, so this records the reset and yields true in one step.
    return Edit([](FakeDeviceScript& s) { return ++s.resets > 0; });
}

bool FakeDevice::SetFrequencyWeighting(int code) {
    if (!Answering())
        return false;
    Edit([code](FakeDeviceScript& s) {
        s.weighting = code;
        ++s.weightingSets;
    });
    return true;
}

int FakeDevice::GetFrequencyWeighting(bool) {
    if (!Answering())
        return 0;
    return Edit([](FakeDeviceScript& s) { return s.weighting; });
}

double FakeDevice::ReadTemperature() {
    if (!Answering())
        return -255.0;
    return Edit([](FakeDeviceScript& s) { return s.temperature; });
}

// Longer text is cut to capacity and still terminated; a null or zero-sized buffer is skipped, yet
// the call succeeds.
bool FakeDevice::ReadFieldCalibrationDate(char* text, std::size_t capacity) {
    if (!Answering())
        return false;
    Edit([&](FakeDeviceScript& s) {
        if (text && capacity)
            std::snprintf(text, capacity, "%s", s.fieldCalibrationDate.c_str());
    });
    return true;
}

// Each scripted failure is used up by one call: with fieldCalibrationFailures at 2, two reads fail
// with db at 0 and the third delivers the value.
bool FakeDevice::ReadFieldCalibrationValue(double& db) {
    db = 0.0;
    if (!Answering())
        return false;
    return Edit([&](FakeDeviceScript& s) {
        if (s.fieldCalibrationFailures > 0) {
            --s.fieldCalibrationFailures;
            return false;
        }
        db = s.fieldCalibration;
        return true;
    });
}

bool FakeDevice::WriteFieldCalibrationValue(double db) {
    if (!Answering())
        return false;
    Edit([db](FakeDeviceScript& s) {
        // Rounds to tenths, halves away from zero. The cast truncates, hence the signed half: 0.26
        // becomes 3.1, then 3, then 0.3; -0.26 becomes -0.3.
        s.fieldCalibration = static_cast<double>(static_cast<long>(db * 10.0 + (db >= 0 ? 0.5 : -0.5))) / 10.0;
        ++s.calibrationWrites;
    });
    return true;
}

bool FakeDevice::WriteNameAndLocation(const std::string& name, const std::string& location) {
    if (!Answering())
        return false;
    Edit([&](FakeDeviceScript& s) {
        s.name = name;
        s.location = location;
        // The identity is updated too, so a later ReadIdentity reports the new texts, cut to its
        // fixed buffers.
        std::snprintf(s.identity.sysName, sizeof s.identity.sysName, "%s", name.c_str());
        std::snprintf(s.identity.sysLocation, sizeof s.identity.sysLocation, "%s", location.c_str());
    });
    return true;
}

DeviceIdentity FakeIdentity(const std::string& name, const std::string& location, const std::string& micModel,
                            const std::string& micSerial) {
    DeviceIdentity id{};
    std::snprintf(id.sysName, sizeof id.sysName, "%s", name.c_str());
    std::snprintf(id.sysLocation, sizeof id.sysLocation, "%s", location.c_str());
    std::snprintf(id.micModelNum, sizeof id.micModelNum, "%s", micModel.c_str());
    std::snprintf(id.micSerialNum, sizeof id.micSerialNum, "%s", micSerial.c_str());
    std::snprintf(id.firmwareVersion, sizeof id.firmwareVersion, "2.05.1");
    std::snprintf(id.weightingText, sizeof id.weightingText, "dBA");
    id.micClass = 1;
    id.micSensitivity = 1.0;
    return id;
}

}  // namespace testsupport
