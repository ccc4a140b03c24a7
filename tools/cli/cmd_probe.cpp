/*
 * Opens one session to a device, reads its identity, field calibration and a single reading,
 * closes it and prints the result as text or as one JSON object. All reads finish before the first
 * line of output, so a device that stops answering gives one error message and no half report.
 * Identity and reading are required. The calibration value is not: when it cannot be read, the
 * JSON form leaves it out and the text form says so.
 */
#include "base/Prompt.h"
#include "base/TextFormat.h"
#include "device/ISoundLevelDevice.h"
#include "tools/cli/CliJson.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"

#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli probe --device ADDRESS[:PORT] [--community TEXT] [--json]\n"
    "\n"
    "Opens a checked session to a Tarnvik Model 40, reads its identity and field\n"
    "calibration, polls one reading and prints everything.\n"
    "\n"
    "  --device ADDRESS[:PORT]  dotted IPv4 address of the device; PORT defaults to\n"
    "                           the stored agent port (161)\n"
    "  --community TEXT         SNMP community (default: the stored one, \"quorden\")\n"
    "  --json                   print one JSON object instead of text\n"
    "\n"
    "Exit status: 0 on success, 1 when the device cannot be used, 2 on bad options.\n";

int RunProbe(CliInvocation& cmd) {
    DeviceTarget target;
    std::string error;
    if (!ParseDeviceTarget(cmd, target, error))
        return cmd.UsageError(error);

    // The reason is given in one line below; the device's own boxes stay quiet.
    CSilentPrompt silent;
    SetPrompt(&silent);
    // An empty result ends the run with status 1, and no further text is added here.
    const auto made = OpenDeviceTarget(cmd, target);
    if (!made)
        return 1;
    ISoundLevelDevice& device = *made;
    DeviceIdentity id;
    // The outcomes of the three reads are kept as flags and judged later, so one Close below
    // serves success and failure alike. The reads must stay between opening and Close.
    const bool haveIdentity = device.ReadIdentity(id);
    double cal = 0.0;
    // A failure here does not end the run; haveCal only decides how the value is shown.
    const bool haveCal = device.ReadFieldCalibrationValue(cal);
    DeviceReading r;
    const bool havePoll = device.Poll(r);
    device.Close();
    // If both reads failed, the identity is the one named, since it is tested first in the
    // message. haveCal is left out of the condition on purpose of the output: both forms can do
    // without the value.
    if (!haveIdentity || !havePoll)
        return cmd.Fail("the device at " + target.address + ":" + std::to_string(target.link.port) +
                        " stopped answering (" + (haveIdentity ? "poll failed" : "identity could not be read") + ")");

    // The JSON form gets the texts as they were read, while the text form below passes them
    // through TerminalText first. A new field has to be added to both forms.
    if (cmd.Has("json")) {
        CliJsonObject j;
        j.Text("address", target.address);
        j.Integer("port", target.link.port);
        j.Text("sysDescr", id.sysDescr);
        j.Text("sysObjectID", id.sysObjectID);
        j.Text("sysName", id.sysName);
        j.Text("sysLocation", id.sysLocation);
        j.Text("serialNum", id.serialNum);
        j.Text("firmwareVersion", id.firmwareVersion);
        j.Text("dspFirmwareVersion", id.dspFirmwareVersion);
        j.Text("fieldCalibrationDate", id.fieldCalibrationDate);
        j.Text("systemHardwareVersion", id.systemHardwareVersion);
        j.Text("micModelNum", id.micModelNum);
        j.Text("micSerialNum", id.micSerialNum);
        j.Number("micSensitivity", id.micSensitivity);
        j.Integer("micClass", id.micClass);
        j.Integer("micCalibrationPeriod", id.micCalibrationPeriod);
        j.Text("weightingText", id.weightingText);
        j.Text("temperatureUnitText", id.temperatureUnitText);
        // Without a value the key is left out, because the starting 0.0 would look like a real
        // calibration result.
        if (haveCal)
            j.Number("fieldCalibrationValue", cal);
        j.Number("splFast", r.splFast);
        j.Number("maxFast", r.maxFast);
        j.Number("splSlow", r.splSlow);
        j.Number("maxSlow", r.maxSlow);
        j.Number("leq10s", r.leq10s);
        j.Number("lcPeak", r.lcPeak);
        j.Bool("overload", r.overload);
        // The object is built completely before it is printed, so a reader gets one whole object
        // on one line.
        std::printf("%s\n", j.Finish().c_str());
        return 0;
    }

    // The device's texts as a terminal can show them.
    const auto Shown = [](const char* t) { return text::TerminalText(t); };
    std::printf("Device %s:%d\n", target.address.c_str(), target.link.port);
    // Shown returns a temporary string. Its c_str() stays valid until the printf call is over,
    // which is why these calls are written inside the argument list; a pointer stored beforehand
    // would dangle.
    std::printf("  Description:        %s\n", Shown(id.sysDescr).c_str());
    std::printf("  Object ID:          %s\n", Shown(id.sysObjectID).c_str());
    std::printf("  Name:               %s\n", Shown(id.sysName).c_str());
    std::printf("  Location:           %s\n", Shown(id.sysLocation).c_str());
    std::printf("  Serial number:      %s\n", Shown(id.serialNum).c_str());
    // One line carries three separate texts of the device, so each of them goes through Shown on
    // its own.
    std::printf("  Firmware:           %s (DSP %s, hardware %s)\n", Shown(id.firmwareVersion).c_str(), Shown(id.dspFirmwareVersion).c_str(),
                Shown(id.systemHardwareVersion).c_str());
    std::printf("  Weighting:          %s\n", Shown(id.weightingText).c_str());
    std::printf("  Temperature unit:   %s\n", Shown(id.temperatureUnitText).c_str());
    std::printf("Microphone\n");
    std::printf("  Model / serial:     %s / %s\n", Shown(id.micModelNum).c_str(), Shown(id.micSerialNum).c_str());
    std::printf("  Class:              %d\n", id.micClass);
    std::printf("  Sensitivity:        %.1f\n", id.micSensitivity);
    std::printf("  Calibration period: %d\n", id.micCalibrationPeriod);
    std::printf("  Calibration date:   %s\n", Shown(id.fieldCalibrationDate).c_str());
    // As in the JSON form, a failed read must not appear as 0.0 dB, so the line says it instead.
    if (haveCal)
        std::printf("  Field calibration:  %.1f dB\n", cal);
    else
        std::printf("  Field calibration:  (could not be read)\n");
    std::printf("Reading\n");
    // The overload mark is added only when the flag is set; otherwise the line ends after LCpeak.
    std::printf("  Fast %.1f dB (max %.1f)  Slow %.1f dB (max %.1f)  Leq 10 s %.1f dB  LCpeak %.1f dB%s\n", r.splFast,
                r.maxFast, r.splSlow, r.maxSlow, r.leq10s, r.lcPeak, r.overload ? "  OVERLOAD" : "");
    return 0;
}

}  // namespace

// Only this command's own option is listed. The --device and --community options named in the
// usage text are left to DeviceCommandOptions, which wraps the list.
extern const CliCommand kProbeCommand = {
    "probe",
    "open a checked session to a device and print its identity and one reading",
    kUsage,
    DeviceCommandOptions({CliFlag("json")}),
    RunProbe};
