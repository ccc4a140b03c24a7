#pragma once
// Client of the networked sound level device over SNMP v1. Every operation
// works on a fixed table of the device's objects; received values are kept
// there as text (or raw bytes) and converted from there.

#include "device/DeviceLinkSettings.h"
#include "device/DeviceTypes.h"
#include "base/NetworkStartup.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTarnvikModel40 {
public:
    enum class ValueType { Integer, OctetString, ObjectId };

    struct ObjectRow {
        char oid[128];
        ValueType type;
        char name[128];
        unsigned char value[256];  // text with its zero, or the raw bytes plus a zero
        std::size_t length;        // bytes in value, counting the zero; 0 = nothing received
    };

    enum Row : int {
        kSysDescr = 0, kSysObjectID, kSysName, kSysLocation, kSplFast, kSplSlow, kOverloadFlags,
        kTenSecLogger, kResetMeasurements, kFrequencyWeighting, kSerialNum, kFirmwareVersion,
        kSystemHardwareVersion, kDspFirmwareVersion, kTemp, kTempUnits, kRelativeHumidity,
        kMicModelNum, kMicSerialNum, kMicClass, kMicSensitivity, kMicCalibrationPeriod,
        kFieldCalibrationDate, kFieldCalibrationValue, kRowCount
    };

    static constexpr const char* kDeviceObjectID = "1.3.6.1.4.1.32473.1";
    static constexpr double kMinFirmware = 2.02;
    static constexpr int kResetAll = 31;

    // Community and port come from the stored device-link settings unless given.
    CTarnvikModel40();
    explicit CTarnvikModel40(DeviceLinkSettings link);
    ~CTarnvikModel40();
    CTarnvikModel40(const CTarnvikModel40&) = delete;
    CTarnvikModel40& operator=(const CTarnvikModel40&) = delete;

    // Why the last Open failed, for callers that explain it in their own words.
    enum class OpenError { None, BadAddress, NoSession, NoResponse, NotDevice, FirmwareUnreadable, OldFirmware, AlreadyOpen };

    bool Open(const std::string& agentAddress, unsigned timeoutMs, int retries, bool quiet);
    OpenError LastOpenError() const { return m_openError; }
    // The sysObjectID or firmware text of the peer that the last Open refused.
    const std::string& RefusedObjectID() const { return m_refusedObjectID; }
    const std::string& RefusedFirmware() const { return m_refusedFirmware; }
    bool OpenAddress(uint32_t address, unsigned timeoutMs, int retries, bool quiet);
    void Close();
    bool IsOpen() const { return m_session != nullptr; }

    // One live reading. A reading with a level no sound level meter can report
    // (outside kLowestLevel..kHighestLevel, or NaN) is refused like a missing
    // answer and counted.
    bool Poll(DeviceReading& reading);
    static constexpr double kLowestLevel = -50.0;
    static constexpr double kHighestLevel = 200.0;
    static bool IsPlausibleLevel(double db) { return db >= kLowestLevel && db <= kHighestLevel; }
    // Refused readings in all, and the runs of them (a run ends with a plausible
    // reading), so that an owner reports each run once. Safe to read from any thread.
    std::uint64_t ImplausibleReadings() const { return m_implausible.load(); }
    std::uint64_t ImplausibleRuns() const { return m_implausibleRuns.load(); }
    // "splFast 214748364.7 dB": the first refused level of the newest run.
    std::string LastImplausibleText() const;
    // A device's text for a message line: at most 80 characters.
    static std::string ShortText(const std::string& text);
    bool ReadIdentity(DeviceIdentity& identity);
    bool ResetMeasurements();
    bool SetFrequencyWeighting(int code);
    int GetFrequencyWeighting(bool refresh);
    int GetTemperatureUnits(bool refresh);
    double ReadTemperature();
    bool ReadFieldCalibrationDate(char* text, std::size_t capacity);
    bool ReadFieldCalibrationValue(double& db);
    bool WriteFieldCalibrationValue(double db);
    bool WriteNameAndLocation(const std::string& name, const std::string& location);

    const ObjectRow& RowAt(int row) const { return m_table[static_cast<std::size_t>(row)]; }
    const DeviceLinkSettings& Link() const { return m_link; }
    // Takes effect with the next Open; refused while a session is open.
    bool SetLink(const DeviceLinkSettings& link) {
        if (m_session)
            return false;
        m_link = link;
        return true;
    }

    // Conversions shared with tests and tools.
    static bool DecodeLogger(const unsigned char* bytes, std::size_t length, DeviceReading& reading);
    static double FirmwareNumber(const std::string& version);
    static int RoundTenths(double db);  // dB x 10, halves away from zero
    static const char* ErrorStatusName(long status);
    static bool ParseOid(const char* text, std::vector<unsigned long>& out);
    // A received value (ASN type and value bytes as the library holds them) in
    // a row's stored form; false when the type does not fit the row.
    static bool RowValue(ValueType rowType, unsigned char asnType, const unsigned char* bytes, std::size_t length,
                         std::string& text);
    // Stores a received value into the table the way a response does (tests, fuzzing).
    bool StoreReceived(int row, unsigned char asnType, const unsigned char* bytes, std::size_t length);

private:
    bool RowOid(int row, std::vector<unsigned long>& name) const;
    bool Request(int pduType, const std::vector<unsigned long>& name, unsigned char asnType, const void* value,
                 std::size_t length, bool quiet, void** response);
    bool GetValue(int row, bool quiet);
    bool SetInteger(int row, long value, bool quiet);
    bool SetText(int row, const std::string& text, bool quiet);
    bool Walk(const char* root, bool quiet);
    bool StoreValue(const char* oidText, const unsigned char* bytes, std::size_t length);
    bool CheckFirmware();
    void RefreshRow(int row);
    long RowInteger(int row) const;
    void CopyRowText(int row, char* out, std::size_t capacity) const;
    void ReportRequestFailure(long status, long index) const;
    void ReportNoResponse() const;

    NetworkStartup m_network;
    DeviceLinkSettings m_link;
    std::vector<ObjectRow> m_table;
    void* m_session = nullptr;
    std::string m_agent;
    OpenError m_openError = OpenError::None;
    std::string m_refusedObjectID;
    std::string m_refusedFirmware;
    std::atomic<std::uint64_t> m_implausible{0};
    std::atomic<std::uint64_t> m_implausibleRuns{0};
    std::atomic<int> m_implausibleField{0};
    std::atomic<double> m_implausibleValue{0.0};
    bool m_inImplausibleRun = false;
};
