#pragma once
// Command line of kalvora-devsim.

#include "tools/devsim/SimDevice.h"

#include <string>
#include <vector>

namespace devsim {

struct Outage {
    double start = 0.0;     // seconds after start
    double duration = 0.0;  // seconds
};

struct Options {
    DeviceConfig device;
    std::string address = "127.0.0.1";
    int port = 16161;
    std::string community = "quorden";
    bool allowAnyAddress = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::vector<Outage> outages;
    std::string levelFile;  // the calibrator level, read again whenever the file changes
};

// Parses the arguments after the program name; false with a one-line message on error.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string UsageText();

bool IsLoopbackAddress(const std::string& dotted);  // 127.0.0.0/8
bool InOutage(const std::vector<Outage>& outages, double secondsSinceStart);

}  // namespace devsim
