#pragma once
// --device ADDRESS[:PORT] and --community, shared by the device commands.

#include "device/DeviceLinkSettings.h"
#include "tools/cli/CliArgs.h"

#include <string>

struct DeviceTarget {
    std::string address;
    DeviceLinkSettings link;
};

void AddDeviceOptions(CliArgs& args);
// False with a one-line reason in `error`.
bool ParseDeviceTarget(const CliArgs& args, DeviceTarget& target, std::string& error);
// The device and the --output of a command that writes what it reads; false
// with the reason, which shows `outputExample` ("-o FILE.leq is required").
bool ParseDeviceAndOutput(const CliArgs& args, const char* outputExample, DeviceTarget& target, std::string& output,
                          std::string& error);

class ISoundLevelDevice;
// A one-line reason for the client's last failed Open.
std::string DescribeOpenFailure(const ISoundLevelDevice& device, const DeviceTarget& target);
