/*
 * Maps the device's SNMP objects onto a stored configuration and a running meter model.
 * DeviceObjects is the fixed table of OID, type and write access that the agent code and CheckSet
 * both consult, while Get answers a read from the configuration or, for live values, from the
 * model. A write takes two calls: CheckSet judges it without changing anything, then CommitSet
 * applies it. Nothing here reads a clock, so measured values are as of the caller's last
 * AdvanceTo.
 */
#include "tools/devsim/SimDevice.h"

#include <cmath>
#include <cstdlib>

namespace devsim {

namespace {

using O = std::vector<std::uint32_t>;

// Builds a full instance OID under the device's own branch: Dev({1, 3}) gives
// 1.3.6.1.4.1.32473.1.1.1.3.0. The closing 0 is the scalar instance, which RegisterObjects strips
// again.
O Dev(std::initializer_list<std::uint32_t> tail) {
    O oid{1, 3, 6, 1, 4, 1, 32473, 1, 1};
    oid.insert(oid.end(), tail);
    oid.push_back(0);
    return oid;
}

ObjectValue Int(long v) {
    ObjectValue o;
    o.type = ValueType::Integer;
    o.integer = v;
    return o;
}

ObjectValue Str(std::string s) {
    ObjectValue o;
    o.type = ValueType::OctetString;
    o.bytes = std::move(s);
    return o;
}

}  // namespace

// The table is built once, on first use, and never changed, so the address of an entry stays valid
// while the agent runs; RegisterObjects hands such addresses to net-snmp. A new row belongs at its
// place in OID order, where arcs compare as numbers and 4.8 comes before 4.10. A writable row also
// needs a case in CheckSet and in CommitSet.
const std::vector<ObjectDef>& DeviceObjects() {
    static const std::vector<ObjectDef> objects = {
        {Obj::SysDescr, {1, 3, 6, 1, 2, 1, 1, 1, 0}, ValueType::OctetString, false, "sysDescr"},
        {Obj::SysObjectId, {1, 3, 6, 1, 2, 1, 1, 2, 0}, ValueType::ObjectId, false, "sysObjectID"},
        {Obj::SysName, {1, 3, 6, 1, 2, 1, 1, 5, 0}, ValueType::OctetString, true, "sysName"},
        {Obj::SysLocation, {1, 3, 6, 1, 2, 1, 1, 6, 0}, ValueType::OctetString, true, "sysLocation"},
        {Obj::SplFast, Dev({1, 1}), ValueType::Integer, false, "splFast"},
        {Obj::SplSlow, Dev({1, 3}), ValueType::Integer, false, "splSlow"},
        {Obj::OverloadFlags, Dev({1, 20}), ValueType::Integer, false, "overloadFlags"},
        {Obj::TenSecLogger, Dev({1, 24}), ValueType::OctetString, false, "tenSecLogger"},
        {Obj::FrequencyWeighting, Dev({2, 1}), ValueType::Integer, true, "frequencyWeighting"},
        {Obj::ResetMeasurements, Dev({2, 3}), ValueType::Integer, true, "resetMeasurements"},
        {Obj::SerialNum, Dev({3, 2}), ValueType::Integer, false, "serialNum"},
        {Obj::FirmwareVersion, Dev({3, 3}), ValueType::OctetString, false, "firmwareVersion"},
        {Obj::HardwareVersion, Dev({3, 4}), ValueType::OctetString, false, "systemHardwareVersion"},
        {Obj::DspFirmwareVersion, Dev({3, 5}), ValueType::OctetString, false, "dspFirmwareVersion"},
        {Obj::MicClass, Dev({4, 2}), ValueType::Integer, false, "micClass"},
        {Obj::MicSensitivity, Dev({4, 4}), ValueType::Integer, false, "micSensitivity"},
        {Obj::MicModelNum, Dev({4, 7}), ValueType::Integer, false, "micModelNum"},
        {Obj::MicSerialNum, Dev({4, 8}), ValueType::OctetString, false, "micSerialNum"},
        {Obj::MicCalibrationPeriod, Dev({4, 10}), ValueType::Integer, false, "micCalibrationPeriod"},
        {Obj::FieldCalibrationDate, Dev({4, 11}), ValueType::OctetString, true, "fieldCalibrationDate"},
        {Obj::FieldCalibrationValue, Dev({4, 12}), ValueType::Integer, true, "fieldCalibrationValue"},
        {Obj::Temp, Dev({5, 1}), ValueType::Integer, false, "m40Temp"},
        {Obj::TempUnits, Dev({5, 2}), ValueType::Integer, false, "m40TempUnits"},
        {Obj::RelativeHumidity, Dev({5, 3}), ValueType::Integer, false, "m40RelativeHumidity"},
    };
    return objects;
}

// Puts a dot before each arc: {1, 3, 6} becomes ".1.3.6", and an empty OID gives an empty string.
std::string OidText(const std::vector<std::uint32_t>& oid) {
    std::string s;
    for (auto v : oid)
        s += "." + std::to_string(v);
    return s;
}

// Reads decimal arcs separated by single dots, with one optional leading dot. Names, empty arcs as
// in "1..3" and a trailing dot give nullopt.
std::optional<std::vector<std::uint32_t>> ParseOid(const std::string& text) {
    std::vector<std::uint32_t> oid;
    std::size_t i = (!text.empty() && text[0] == '.') ? 1 : 0;
    if (i >= text.size())
        return std::nullopt;
    while (i <= text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        // The largest arc, 4294967295, has ten digits. Ten digits reach at most 9999999999, which
        // fits 64 bits, so strtoull cannot overflow and the range test below sees the true value.
        // Leading zeros count towards the ten.
        if (j == i || j - i > 10)
            return std::nullopt;
        const unsigned long long v = std::strtoull(text.substr(i, j - i).c_str(), nullptr, 10);
        if (v > 0xFFFFFFFFULL)
            return std::nullopt;
        oid.push_back(static_cast<std::uint32_t>(v));
        if (j == text.size())
            break;
        if (text[j] != '.')
            return std::nullopt;
        i = j + 1;
        if (i == text.size())
            return std::nullopt;
    }
    // BER needs at least two arcs, the first 0..2; net-snmp allows at most 128.
    if (oid.size() < 2 || oid.size() > 128 || oid[0] > 2)
        return std::nullopt;
    return oid;
}

// The model holds the live field calibration. The value in the configuration only seeds it here
// and is not updated by later writes, so Get asks the model.
SimDevice::SimDevice(const DeviceConfig& config) : m_config(config), m_model(config.model) {
    m_model.SetFieldCalibrationTenths(config.fieldCalibrationTenths);
}

// The type of each result has to agree with the object's row in DeviceObjects: a read sends the
// type chosen here, while CheckSet compares a write with the row.
ObjectValue SimDevice::Get(Obj id) const {
    switch (id) {
    case Obj::SysDescr: return Str(m_config.sysDescr);
    case Obj::SysObjectId: {
        ObjectValue o;
        o.type = ValueType::ObjectId;
        o.oid = m_config.sysObjectId;
        return o;
    }
    case Obj::SysName: return Str(m_config.sysName);
    case Obj::SysLocation: return Str(m_config.sysLocation);
    case Obj::SplFast: return Int(m_model.FastTenths());
    case Obj::SplSlow: return Int(m_model.SlowTenths());
    case Obj::OverloadFlags: return Int(m_model.Overload() ? 1 : 0);
    case Obj::TenSecLogger: {
        // Built from an iterator pair, so the length comes from the encoded data and zero bytes
        // inside it survive.
        const auto b = EncodeLogger(m_model.Logger());
        return Str(std::string(b.begin(), b.end()));
    }
    case Obj::FrequencyWeighting: return Int(m_model.Weighting());
    // This object is a trigger without a state to read back: it reads as 0, and writing kResetCode
    // performs the reset.
    case Obj::ResetMeasurements: return Int(0);
    case Obj::SerialNum: return Int(m_config.serialNum);
    case Obj::FirmwareVersion: return Str(m_config.firmwareVersion);
    case Obj::HardwareVersion: return Str(m_config.hardwareVersion);
    case Obj::DspFirmwareVersion: return Str(m_config.dspFirmwareVersion);
    case Obj::MicClass: return Int(m_config.micClass);
    case Obj::MicSensitivity: return Int(m_config.micSensitivityTenths);
    case Obj::MicModelNum: return Int(m_config.micModelNum);
    case Obj::MicSerialNum: return Str(m_config.micSerialNum);
    case Obj::MicCalibrationPeriod: return Int(m_config.micCalibrationPeriod);
    case Obj::FieldCalibrationDate: return Str(m_config.fieldCalibrationDate);
    case Obj::FieldCalibrationValue: return Int(m_model.FieldCalibrationTenths());
    case Obj::Temp: {
        const double c = m_config.temperatureC;
        // The stored temperature is in Celsius and only unit 2 converts it: 21.0 becomes 69.8 and
        // is sent as 70, while units 0 and 1 send 21. lround rounds halves away from zero.
        return Int(std::lround(m_config.tempUnits == 2 ? c * 9.0 / 5.0 + 32.0 : c));
    }
    case Obj::TempUnits: return Int(m_config.tempUnits);
    case Obj::RelativeHumidity: return Int(m_config.relativeHumidity);
    }
    return Int(0);
}

// Tests run from general to specific: access, then type, then length or range. The type test must
// come before the switch, because the cases read bytes or integer without looking at the type
// again.
SetStatus SimDevice::CheckSet(Obj id, const ObjectValue& v) const {
    const ObjectDef* def = nullptr;
    for (const auto& d : DeviceObjects())
        if (d.id == id)
            def = &d;
    if (!def || !def->writable)
        return SetStatus::NotWritable;
    if (v.type != def->type)
        return SetStatus::WrongType;
    switch (id) {
    case Obj::SysName:
    case Obj::SysLocation:
        return v.bytes.size() <= kMaxText ? SetStatus::Ok : SetStatus::WrongLength;
    case Obj::FieldCalibrationDate:
        return v.bytes.size() <= kMaxDateText ? SetStatus::Ok : SetStatus::WrongLength;
    case Obj::FrequencyWeighting:
        return v.integer >= kWeightA && v.integer <= kWeightZ ? SetStatus::Ok : SetStatus::WrongValue;
    case Obj::ResetMeasurements:
        return v.integer == kResetCode ? SetStatus::Ok : SetStatus::WrongValue;
    case Obj::FieldCalibrationValue:
        // Counted in tenths of a dB, in either direction: -125 and 125 pass, 126 is refused.
        return std::labs(v.integer) <= kMaxFieldCalTenths ? SetStatus::Ok : SetStatus::WrongValue;
    // Catches a writable object that has no rule above, so a new writable row is refused until its
    // limits are added here.
    default:
        return SetStatus::NotWritable;
    }
}

// Repeats none of the checks, so it must follow an Ok from CheckSet for the same id and value. The
// casts to int rely on the ranges tested there. An id without a case is ignored.
void SimDevice::CommitSet(Obj id, const ObjectValue& v) {
    switch (id) {
    case Obj::SysName: m_config.sysName = v.bytes; break;
    case Obj::SysLocation: m_config.sysLocation = v.bytes; break;
    case Obj::FieldCalibrationDate: m_config.fieldCalibrationDate = v.bytes; break;
    case Obj::FrequencyWeighting: m_model.SetWeighting(static_cast<int>(v.integer)); break;
    case Obj::ResetMeasurements: m_model.ResetMeasurements(); break;
    case Obj::FieldCalibrationValue:
        m_model.SetFieldCalibrationTenths(static_cast<int>(v.integer));
        break;
    default: break;
    }
}

}  // namespace devsim
