#pragma once
// The device's 24 objects over the meter model: values with their SNMP types,
// and the checks a write must pass. Free of any SNMP library so it can be tested.

#include "tools/devsim/DeviceModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

enum class ValueType { Integer, OctetString, ObjectId };

struct ObjectValue {
    ValueType type = ValueType::Integer;
    long integer = 0;
    std::string bytes;                // OCTET STRING
    std::vector<std::uint32_t> oid;   // OBJECT IDENTIFIER
};

enum class SetStatus { Ok, NotWritable, WrongType, WrongLength, WrongValue };

enum class Obj {
    SysDescr, SysObjectId, SysName, SysLocation,
    SplFast, SplSlow, OverloadFlags, TenSecLogger,
    FrequencyWeighting, ResetMeasurements,
    SerialNum, FirmwareVersion, HardwareVersion, DspFirmwareVersion,
    MicClass, MicSensitivity, MicModelNum, MicSerialNum, MicCalibrationPeriod,
    FieldCalibrationDate, FieldCalibrationValue,
    Temp, TempUnits, RelativeHumidity,
};

struct ObjectDef {
    Obj id;
    std::vector<std::uint32_t> oid;  // with the trailing instance .0
    ValueType type;
    bool writable;
    const char* name;
};

// All objects, in OID order (the order a walk visits them).
const std::vector<ObjectDef>& DeviceObjects();
std::string OidText(const std::vector<std::uint32_t>& oid);  // ".1.3.6..."
std::optional<std::vector<std::uint32_t>> ParseOid(const std::string& text);

struct DeviceConfig {
    ModelConfig model;
    std::string sysDescr = "Tarnvik Model 40 sound level monitor";
    std::vector<std::uint32_t> sysObjectId{1, 3, 6, 1, 4, 1, 32473, 1};
    std::string sysName = "M40-40123";
    std::string sysLocation = "Demo venue";
    long serialNum = 40123;
    std::string firmwareVersion = "2.05.1";
    std::string hardwareVersion = "C";
    std::string dspFirmwareVersion = "1.12";
    double temperatureC = 21.0;
    long tempUnits = 1;
    long relativeHumidity = 45;
    long micModelNum = 740;
    std::string micSerialNum = "2404117";
    long micClass = 1;
    long micSensitivityTenths = 420;
    long micCalibrationPeriod = 12;
    std::string fieldCalibrationDate = "2026-11-02 14:30";
    int fieldCalibrationTenths = 0;
};

class SimDevice {
public:
    static constexpr std::size_t kMaxText = 255;
    static constexpr std::size_t kMaxDateText = 127;
    static constexpr int kMaxFieldCalTenths = 125;  // +-12.5 dB
    static constexpr long kResetCode = 31;

    explicit SimDevice(const DeviceConfig& config);

    void AdvanceTo(std::int64_t elapsedMs) { m_model.AdvanceTo(elapsedMs); }

    ObjectValue Get(Obj id) const;
    SetStatus CheckSet(Obj id, const ObjectValue& v) const;
    void CommitSet(Obj id, const ObjectValue& v);  // after CheckSet gave Ok

    DeviceModel& model() { return m_model; }
    const DeviceModel& model() const { return m_model; }

private:
    DeviceConfig m_config;
    DeviceModel m_model;
};

}  // namespace devsim
