// Values a device (or anything answering on its port) sends: stored into the
// object table with any type and length, the ten-byte logger record decoded
// from the table as a poll does, and the firmware text and OID conversions.
// Input: byte 0 picks the row, byte 1 the ASN type, the rest is the value.

#include "device/CTarnvikModel40.h"
#include "fuzz/FuzzSupport.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckReading(const DeviceReading& r) {
    FUZZ_CHECK(std::isfinite(r.maxFast) && std::isfinite(r.maxSlow) && std::isfinite(r.leq10s) &&
               std::isfinite(r.lcPeak));
    FUZZ_CHECK(std::fabs(r.maxFast) <= 3276.8 && std::fabs(r.leq10s) <= 3276.8 && r.lcPeak >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const unsigned char kTypes[] = {ASN_INTEGER, ASN_OCTET_STR, ASN_OBJECT_ID, ASN_IPADDRESS, ASN_COUNTER,
                                           ASN_GAUGE,   ASN_TIMETICKS, ASN_NULL,      ASN_OPAQUE,    ASN_COUNTER64};
    static CTarnvikModel40 device{DeviceLinkSettings{}};
    const int row = data[0] % CTarnvikModel40::kRowCount;
    const unsigned char type = kTypes[data[1] % sizeof kTypes];
    const unsigned char* value = data + 2;
    const std::size_t length = size - 2;

    const CTarnvikModel40::ObjectRow before = device.RowAt(row);
    const bool stored = device.StoreReceived(row, type, value, length);
    const CTarnvikModel40::ObjectRow& r = device.RowAt(row);
    if (!stored) {
        FUZZ_CHECK(std::memcmp(&before, &r, sizeof r) == 0);  // a refused value leaves the row alone
    } else {
        FUZZ_CHECK(r.length <= sizeof r.value);
        FUZZ_CHECK(r.value[sizeof r.value - 1] == 0);
        if (type == ASN_OCTET_STR && length + 1 <= sizeof r.value)
            FUZZ_CHECK(r.length == length + 1 && std::memcmp(r.value, value, length) == 0);
    }
    // The poll's view of the logger row: raw bytes without the stored zero.
    const CTarnvikModel40::ObjectRow& logger = device.RowAt(CTarnvikModel40::kTenSecLogger);
    DeviceReading reading;
    if (CTarnvikModel40::DecodeLogger(logger.value, logger.length ? logger.length - 1 : 0, reading))
        CheckReading(reading);
    if (CTarnvikModel40::DecodeLogger(value, length, reading))
        CheckReading(reading);

    const std::string text(reinterpret_cast<const char*>(value), length);
    const double firmware = CTarnvikModel40::FirmwareNumber(text);
    FUZZ_CHECK(std::isfinite(firmware) || firmware == HUGE_VAL);
    FUZZ_CHECK(firmware >= 0);

    std::vector<unsigned long> oid;
    const std::string zeroEnded = text.c_str();
    if (CTarnvikModel40::ParseOid(zeroEnded.c_str(), oid)) {
        FUZZ_CHECK(oid.size() >= 2 && oid.size() <= MAX_OID_LEN);
        std::string again;
        for (unsigned long part : oid)
            again += "." + std::to_string(part);
        std::vector<unsigned long> reparsed;
        FUZZ_CHECK(CTarnvikModel40::ParseOid(again.c_str(), reparsed) && reparsed == oid);
    }
    return 0;
}
