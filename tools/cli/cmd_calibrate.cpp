/*
 * Measures a calibrator's tone through the device's microphone and turns it into a new level
 * offset and sensitivity. RunCalibrate checks the options, then the device, then measures, and
 * writes results only after a measurement that did not fail. CFieldCalibration is handed the
 * record inside the loaded settings, so these are declared before it and saved after Apply. The
 * outcome is printed before the exit status is chosen, so a refused device write or a moved
 * sensitivity still leaves a full report.
 */
#include "base/MainSettings.h"
#include "base/Prompt.h"
#include "mic/CFieldCalibration.h"
#include "mic/MicData.h"
#include "tools/cli/CliJson.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The level and frequency ranges named here repeat the bounds in kCalibrateCommand, and the exit
// codes repeat what RunCalibrate returns; change them together.
const char kUsage[] =
    "Usage: kalvora-cli calibrate --device ADDRESS[:PORT] [--community TEXT] --level DB\n"
    "                             [--frequency HZ] [--check] [--dry-run] [--json]\n"
    "\n"
    "Calibrates the device's microphone with an acoustic calibrator, as the\n"
    "\"Microphone Calibrator\" dialog does: eight readings 125 ms apart, with the\n"
    "device's field calibration and its frequency weighting at the calibrator's\n"
    "frequency removed; they must lie within 0.5 dB of each other (a steady tone).\n"
    "Prints the measured level and spread, the old and new level offset and\n"
    "sensitivity, then writes the offset to the device and the microphone to the\n"
    "microphone database and the settings.\n"
    "\n"
    "  --device ADDRESS[:PORT]  dotted IPv4 address of the device; PORT defaults to\n"
    "                           the stored agent port (161)\n"
    "  --community TEXT         SNMP community (default: the stored one)\n"
    "  --level DB               the calibrator's level in dB SPL (0 to 182)\n"
    "  --frequency HZ           the calibrator's frequency (20 to 10000, default 1000)\n"
    "  --check                  a check before or after a measurement: exit 3 when the\n"
    "                           sensitivity moved more than 0.5 dB (the result is kept)\n"
    "  --dry-run                measure and print, write nothing\n"
    "  --json                   print one JSON object instead of text (also for an\n"
    "                           unsteady signal: what was measured)\n"
    "\n"
    "Exit status: 0 on success, 1 when the calibration is refused (no device,\n"
    "overload, an unsteady signal, level out of range), 2 on bad options, 3 with --check when the\n"
    "sensitivity changed by more than 0.5 dB.\n";

// The ratio of two sensitivities in decibels, with 20 because they are field quantities and not
// powers; the factor must be above zero. A step from 0.0500 to 0.0530 is a factor of 1.06 and
// gives +0.51 dB, just past the 0.5 dB that --check allows.
double Db(double factor) { return 20.0 * std::log10(factor); }

int RunCalibrate(CliInvocation& args) {
    DeviceTarget target;
    std::string error;
    if (!ParseDeviceTarget(args, target, error))
        return args.UsageError(error);
    if (!args.Has("level"))
        return args.UsageError("--level DB is required");
    // The level is dereferenced without a test, which holds only because a missing --level has
    // already returned above. The frequency is optional and falls back to 1000 Hz.
    const double level = *args.Number("level"), frequency = args.Number("frequency").value_or(1000.0);
    const bool check = args.Has("check"), dryRun = args.Has("dry-run");

    CSilentPrompt silent;
    SetPrompt(&silent);
    // Opened, and closed again, only for a precise reason when the device cannot be used.
    if (!OpenDeviceTarget(args, target))
        return 1;
    MainSettings settings;
    LoadMainSettings(settings);
    CFieldCalibration cal(settings.record, 0, CMicCalDatabase::Instance(), target.link);
    cal.SetDeviceAddress(target.address);
    if (!cal.Open())
        return args.Fail("the device at " + target.address + ":" + std::to_string(target.link.port) +
                         " did not report its microphone");
    const CFieldCalibration::Result result = cal.Calibrate(frequency, level, check);
    // SensitivityChanged is not among the failures: it passes this test, is written like a normal
    // result and leads to exit status 3 at the end.
    if (CFieldCalibration::IsFailure(result)) {
        // An unsteady signal with --json still yields an object, with steady and written both
        // false, before the command fails; other failures print no object.
        if (result == CFieldCalibration::Result::Unsteady && args.Has("json")) {
            // What was measured, so that the spread can be seen.
            CliJsonObject j;
            j.Text("microphone", cal.MicName());
            j.Number("meanLevel", cal.MeanLevel());
            j.Number("spread", cal.SpreadDb());
            j.Bool("steady", false);
            j.Bool("written", false);
            std::printf("%s\n", j.Finish().c_str());
        }
        return args.Fail(CFieldCalibration::ResultText(result));
    }
    const bool changed = result == CFieldCalibration::Result::SensitivityChanged;

    const char* deviceError = nullptr;
    if (!dryRun) {
        // Apply returns null or the reason the device was not written. The reason is held back so
        // that the settings are still saved and the report still printed; it decides the exit
        // status only at the end.
        deviceError = cal.Apply(cal.NewOffset(), cal.VerifiedDate());
        if (!SaveMainSettings(settings))
            return args.Fail("the settings could not be written");
    }

    if (args.Has("json")) {
        CliJsonObject j;
        j.Text("microphone", cal.MicName());
        j.Integer("micClass", cal.MicClass());
        j.Integer("weighting", cal.WeightingCode());
        j.Number("frequency", frequency);
        j.Number("level", level);
        j.Number("weightingRemoved", cal.WeightingRemovedDb());
        j.Number("meanLevel", cal.MeanLevel());
        j.Number("spread", cal.SpreadDb());
        j.Bool("steady", true);
        j.Number("oldOffset", cal.DeviceOffset());
        j.Number("newOffset", cal.NewOffset());
        j.Number("oldSensitivity", cal.OldSensitivity());
        j.Number("newSensitivity", cal.NewSensitivity());
        j.Number("sensitivityChange", Db(cal.NewSensitivity() / cal.OldSensitivity()));
        j.Bool("sensitivityChanged", changed);
        // False for a dry run and also when the device did not take the offset, although the
        // settings have been saved in that second case.
        j.Bool("written", !dryRun && !deviceError);
        std::printf("%s\n", j.Finish().c_str());
    } else {
        static const char* const names[] = {"?", "A", "C", "Z"};
        const int w = cal.WeightingCode();
        std::printf("Microphone:   %s (class %u)\n", cal.MicName().c_str(), cal.MicClass());
        // Codes 1 to 3 pick A, C and Z; other codes take entry 0, the question mark, so the table
        // is not read out of bounds.
        std::printf("Calibrator:   %.2f dB SPL at %.1f Hz (%s weighting there: %+.2f dB, removed)\n", level,
                    frequency, names[w >= 1 && w <= 3 ? w : 0], cal.WeightingRemovedDb());
        std::printf("Readings:     %d x %u ms, mean %.2f dB without the field calibration, spread %.1f dB\n",
                    CFieldCalibration::kReadings, CFieldCalibration::kReadingGapMs, cal.MeanLevel(), cal.SpreadDb());
        std::printf("Offset:       %.1f dB -> %.1f dB\n", cal.DeviceOffset(), cal.NewOffset());
        std::printf("Sensitivity:  %.4f -> %.4f (%+.2f dB)\n", cal.OldSensitivity(), cal.NewSensitivity(),
                    Db(cal.NewSensitivity() / cal.OldSensitivity()));
        std::printf("Written:      %s\n", dryRun ? "nothing (dry run)"
                                          : deviceError ? "database and settings only"
                                                        : "device, database and settings");
    }
    // The device failure is tested first, so when the sensitivity has moved as well the exit
    // status is 1 and not 3.
    if (deviceError)
        return args.Fail(deviceError);
    if (changed)
        return args.Fail(std::string("warning: ") + CFieldCalibration::ResultText(result), 3);
    return 0;
}

}  // namespace

extern const CliCommand kCalibrateCommand = {
    "calibrate",
    "calibrate the device's microphone with an acoustic calibrator",
    kUsage,
    DeviceCommandOptions({CliNumber("level", 0.0, 182.0), CliNumber("frequency", 20.0, 10000.0), CliFlag("check"),
                          CliFlag("dry-run"), CliFlag("json")}),
    RunCalibrate};
