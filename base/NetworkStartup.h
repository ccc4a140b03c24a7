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

// "%u.%u.%u.%u", first octet in the most significant byte.
std::string AddressToText(uint32_t address);
// Splits at the dots; each part gives the value of its leading digits (0 when none).
uint32_t TextToAddress(const std::string& text);
// True for a strict dotted IPv4 text (four decimal parts 0..255), so names are never resolved.
bool IsDottedIPv4(const std::string& text);
// "ADDRESS[:PORT]" as the programs take a device: a dotted IPv4 address and an
// optional port 1..65535 (`port` is left alone without one). False with a
// one-line reason.
bool ParseAgentAddress(const std::string& text, std::string& address, int& port, std::string& error);
// A UDP port on 127.0.0.1 that was free a moment ago; 0 when none could be had.
int FreeLoopbackUdpPort();
