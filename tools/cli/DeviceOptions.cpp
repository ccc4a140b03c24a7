/*
 * Turns --device, --community and --output into a DeviceTarget and an output path, and opens a
 * session to that device. A command declares the first two options through DeviceCommandOptions,
 * fills the target with ParseDeviceTarget, directly or through ParseDeviceAndOutput, and hands it
 * to OpenDeviceTarget. Parse errors are returned as text, while a failed open is printed here in
 * the words of DescribeOpenFailure.
 */
#include "tools/cli/DeviceOptions.h"

#include "device/DeviceModels.h"

std::vector<CliOption> DeviceCommandOptions(std::vector<CliOption> more) {
    more.insert(more.begin(), {CliText("device"), CliText("community")});
    return more;
}

bool ParseDeviceAndOutput(const CliInvocation& args, const char* outputExample, DeviceTarget& target, std::string& output,
                          std::string& error) {
    if (!ParseDeviceTarget(args, target, error))
        return false;
    // DeviceCommandOptions does not add "output", so the command must declare it itself; otherwise
    // this lookup aborts the process.
    output = args.Text("output").value_or("");
    if (output.empty()) {
        error = std::string("-o ") + outputExample + " is required";
        return false;
    }
    return true;
}

bool ParseDeviceTarget(const CliInvocation& args, DeviceTarget& target, std::string& error) {
    const auto device = args.Text("device");
    if (!device || device->empty()) {
        error = "--device ADDRESS[:PORT] is required";
        return false;
    }
    // Loaded first because it sets the whole link; the command line's port and community go on top
    // of it, and without --community the loaded one stays.
    target.link = DeviceLinkSettings::Load();
    std::string address;
    if (!ParseAgentAddress(*device, address, target.link.port, error))
        return false;
    if (const auto community = args.Text("community")) {
        if (community->empty() || community->size() > 127) {
            error = "the community must be 1 to 127 characters";
            return false;
        }
        target.link.community = *community;
    }
    // Set last, so a refused community leaves target.address unchanged, although target.link has
    // been replaced by then.
    target.address = address;
    return true;
}

std::string DescribeOpenFailure(const ISoundLevelDevice& device, const DeviceTarget& t) {
    const std::string where = t.address + ":" + std::to_string(t.link.port);
    using E = ISoundLevelDevice::OpenError;
    switch (device.LastOpenError()) {
    case E::BadAddress: return "invalid device address " + t.address;
    case E::NoSession: return "cannot open an SNMP session to " + where;
    case E::NoResponse: return "no device answers at " + where + " (check the address, the port and the community)";
    case E::NotDevice:
        return "the device at " + where + " is not a Tarnvik Model 40 (sysObjectID " +
               (device.RefusedObjectID().empty() ? std::string("unknown")
                                                : ISoundLevelDevice::ShortText(device.RefusedObjectID())) + ")";
    case E::FirmwareUnreadable: return "the device at " + where + " did not report its firmware version";
    case E::OldFirmware:
        return "the device at " + where + " runs firmware " + ISoundLevelDevice::ShortText(device.RefusedFirmware()) +
               ", which is not supported anymore (2.02 or later is needed)";
    case E::AlreadyOpen: return "a session is already open";
    case E::None: break;
    }
    return "cannot open the device at " + where;
}

std::unique_ptr<ISoundLevelDevice> OpenDeviceTarget(const CliInvocation& cmd, const DeviceTarget& target) {
    auto device = MakeSoundLevelDevice(target.link);
    if (device->Open(target.address, 1000, 3, true))
        return device;
    // The reason is read from the client that failed, so it is worded before `device` goes out of
    // scope.
    cmd.Fail(DescribeOpenFailure(*device, target));
    return nullptr;
}
