#pragma once
// --device ADDRESS[:PORT] and --community, shared by the device commands.

#include "device/DeviceLinkSettings.h"
#include "device/ISoundLevelDevice.h"
#include "tools/cli/CliCommand.h"

#include <memory>
#include <string>
#include <vector>

struct DeviceTarget {
    std::string address;
    DeviceLinkSettings link;
};

// --device and --community, then a command's own options.
std::vector<CliOption> DeviceCommandOptions(std::vector<CliOption> more);
// False with a one-line reason in `error`.
bool ParseDeviceTarget(const CliInvocation& args, DeviceTarget& target, std::string& error);
// The device and the --output of a command that writes what it reads; false
// with the reason, which shows `outputExample` ("-o FILE.leq is required").
bool ParseDeviceAndOutput(const CliInvocation& args, const char* outputExample, DeviceTarget& target, std::string& output,
                          std::string& error);

// A one-line reason for the client's last failed Open.
std::string DescribeOpenFailure(const ISoundLevelDevice& device, const DeviceTarget& target);
// A client of `target` with a checked session open (1 s a try, three retries,
// no message boxes); null after the one-line reason.
std::unique_ptr<ISoundLevelDevice> OpenDeviceTarget(const CliInvocation& cmd, const DeviceTarget& target);
