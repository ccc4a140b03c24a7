#pragma once
// Client of the networked sound level device over SNMP v1. Every operation
// works on a fixed table of the device's objects; received values are kept
// there as text (or raw bytes) and converted from there.

#include "device/ISoundLevelDevice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTarnvikModel40 : public ISoundLevelDevice {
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
    ~CTarnvikModel40() override;
    CTarnvikModel40(const CTarnvikModel40&) = delete;
    CTarnvikModel40& operator=(const CTarnvikModel40&) = delete;

    bool Open(const std::string& agentAddress, unsigned timeoutMs, int retries, bool quiet) override;
    OpenError LastOpenError() const override { return m_openError; }
    const std::string& RefusedObjectID() const override { return m_refusedObjectID; }
    const std::string& RefusedFirmware() const override { return m_refusedFirmware; }
    void Close() override;
    bool IsOpen() const override { return m_session != nullptr; }

    bool Poll(DeviceReading& reading) override;
    void SetReadingWait(unsigned ms) override { m_readingWaitMs = ms; }
    void SetCancel(std::function<bool()> cancelled) override { m_cancel = std::move(cancelled); }
    // The first wait of a request repeated with backoff, its longest, and how
    // long the reads at opening are repeated once the device has answered.
    static constexpr unsigned kFirstWaitMs = 250;
    static constexpr unsigned kLongestWaitMs = 2000;
    static constexpr unsigned kOpeningPatienceMs = 30000;
    // Waits stay at the first one for this long before they grow.
    static constexpr unsigned kShortWaitsMs = 3000;
    // How long the first contact is tried when the owner can stop it (SetCancel);
    // otherwise as long as Open's time-out and retries allow.
    static constexpr unsigned kFirstContactPatienceMs = 15000;
    std::uint64_t ImplausibleReadings() const override { return m_implausible.load(); }
    std::uint64_t ImplausibleRuns() const override { return m_implausibleRuns.load(); }
    std::string LastImplausibleText() const override;
    bool ReadIdentity(DeviceIdentity& identity) override;
    bool ResetMeasurements() override;
    bool SetFrequencyWeighting(int code) override;
    int GetFrequencyWeighting(bool refresh) override;
    int GetTemperatureUnits(bool refresh);
    double ReadTemperature() override;
    bool ReadFieldCalibrationDate(char* text, std::size_t capacity) override;
    bool ReadFieldCalibrationValue(double& db) override;
    bool WriteFieldCalibrationValue(double db) override;
    bool WriteNameAndLocation(const std::string& name, const std::string& location) override;

    const ObjectRow& RowAt(int row) const { return m_table[static_cast<std::size_t>(row)]; }
    const DeviceLinkSettings& Link() const override { return m_link; }
    bool SetLink(const DeviceLinkSettings& link) override {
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
    // How a request waits: once for the reading wait; repeated with backoff for
    // as long as Open's time-out and retries allow (settings); the first contact
    // longer when the owner can stop it; or until the opening patience runs out
    // (the device has answered).
    enum class Wait { Reading, Standard, FirstContact, Patient };

    bool RowOid(int row, std::vector<unsigned long>& name) const;
    bool Request(int pduType, const std::vector<unsigned long>& name, unsigned char asnType, const void* value,
                 std::size_t length, bool quiet, void** response, Wait wait = Wait::Standard);
    bool Exchange(int pduType, const std::vector<std::vector<unsigned long>>& names, unsigned char asnType,
                  const void* value, std::size_t length, bool quiet, void** response, Wait wait);
    // One GET of several rows in one request, stored as GetValue does; with
    // `everyRow` false a value that does not fit its row is passed over, as a walk does.
    bool GetRows(const int* rows, int count, Wait wait, bool everyRow = true);
    bool GetValue(int row, bool quiet, Wait wait = Wait::Standard);
    bool StoreVariable(int row, const void* variable);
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
    unsigned m_readingWaitMs = 0;
    unsigned m_standardBudgetMs = 4000;
    unsigned m_answeredWaitMs = kFirstWaitMs;
    std::function<bool()> m_cancel;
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
