#pragma once
// Process-wide network start-up with a count of its instances. The first
// instance collects the local host's facts once; the device settings dialog
// uses the first local address to propose a device address.

#include <cstdint>
#include <string>
#include <vector>

struct LocalNetworkFacts {
    std::string hostName;
    std::string firstAddressText;
    uint32_t firstAddress = 0;
    std::vector<std::string> hardwareAddresses;  // "%02X-%02X-%02X-%02X-%02X-%02X", at most 16
    std::vector<std::string> interfaceAddressTexts;
    std::vector<uint32_t> interfaceAddresses;
};

class NetworkStartup {
public:
    NetworkStartup();
    ~NetworkStartup();
    NetworkStartup(const NetworkStartup&) = delete;
    NetworkStartup& operator=(const NetworkStartup&) = delete;

    static int InstanceCount();
    // Collected once, on first use while an instance exists (empty otherwise).
    static LocalNetworkFacts Facts();
};
