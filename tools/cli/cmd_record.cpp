#include "app/CMainViewCore.h"
#include "log/LeqFormat.h"
#include "tools/cli/CliCore.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli record --device ADDRESS[:PORT] -o FILE.leq [OPTIONS]\n"
    "\n"
    "Records a log as the desktop program does, without a window: the same reading\n"
    "cycle, statistics and logging control. One progress line is printed per log\n"
    "record. Ctrl+C, SIGTERM or the end of --seconds stops the log and completes the\n"
    "file. An existing file is never overwritten: \"(1)\", \"(2)\", ... is added.\n"
    "Settings come from the settings store; the options below apply to this run only.\n"
    "\n"
    "  --device ADDRESS[:PORT]   dotted IPv4 address of the device (PORT: the stored agent port)\n"
    "  --community TEXT          SNMP community (default: the stored one)\n"
    "  -o, --output FILE         the log file (not a folder)\n"
    "  --seconds N               how long to record, at least one log interval\n"
    "                            (default 0 = until interrupted)\n"
    "  --rate MS                 reading rate, 125 to 5000 ms (default: stored, 250)\n"
    "  --weighting A|C|Z         frequency weighting written to the device\n"
    "  --slow                    log the slow time weighting (default fast)\n"
    "  --slave                   slave mode: take the weighting from the device and\n"
    "                            leave its measurements alone\n"
    "  --guideline generic|british|swedish\n"
    "                            guideline of the log (default: the stored one)\n"
    "  --event TEXT, --place TEXT  event and place of the log\n"
    "  --leq-correction DB       Leq correction (-100 to 100)\n"
    "  --level-correction DB     L/Lmax correction (-100 to 100)\n"
    "  --restart-period SECONDS  finish the log and begin the next numbered file after\n"
    "                            this time (default: stored, 86400)\n"
    "  --profile ID              evaluate the log live against a regulation profile\n"
    "                            (see 'kalvora-cli profiles'); shown in the progress lines\n"
    "  --class C                 the profile's class (default: its first)\n"
    "  --quiet                   no progress lines\n";

// Keeps the newest values the SPL window would show.
class CLatestReadings : public ISplWindow {
public:
    void SetReadings(const SplReadings& r) override { latest = r; }
    SplReadings latest;
};

const char* WeightingLetters(int index) {
    static const char* const kLetters[9] = {"A", "B", "C", "D", "U", "AU", "Z", "M", "E"};
    return index >= 0 && index < 9 ? kLetters[index] : "?";
}

int Fail(const std::string& reason, int code = 1) { return CommandMessage("record", reason, code); }

void PrintRecord(CMainViewCore& core, const CLatestReadings& spl, std::size_t number) {
    LogRecord rec;
    {
        CMutexLock lock(core.Log());
        const LogRecord* last = core.Log().LastRecord();
        if (!last)
            return;
        rec = *last;
    }
    const MainSettings& s = core.Settings();
    char label[16];
    std::snprintf(label, sizeof label, "L%s%c", WeightingLetters(s.weightingIndex),
                  s.record.fastTimeWeighting ? 'F' : 'S');
    std::string left;
    {
        CRemainingLEQ& r = core.Remaining();
        CMutexLock lock(r);
        char buf[96];
        if (!r.Running())
            std::snprintf(buf, sizeof buf, "--");
        else if (!r.RemainingDefined())
            std::snprintf(buf, sizeof buf, "target exceeded");
        else
            std::snprintf(buf, sizeof buf, "%.1f dB for %s", r.RemainingLeq(), r.RemainingText().c_str());
        left = buf;
    }
    std::string compliance = core.Compliance().ProgressText();
    if (!compliance.empty())
        compliance = "  " + compliance;
    std::printf("record %zu  elapsed %us (%s)  %s %.1f dB  Leq %.1f dB  What's Left %s%s\n", number, rec.elapsed,
                CLiveStatistics::FormatElapsed(rec.elapsed).c_str(), label, spl.latest.level, rec.sessionLeq,
                left.c_str(), compliance.c_str());
    std::fflush(stdout);
}

int RunRecord(CliInvocation& args) {
    DeviceTarget target;
    std::string output, error;
    if (!ParseDeviceAndOutput(args, "FILE.leq", target, output, error))
        return Fail(error, 2);
    if (output.size() > 256)
        return Fail("the file name is too long (256 characters at most)", 2);

    const auto secondsText = args.Text("seconds"), rateText = args.Text("rate");
    const auto leqText = args.Text("leq-correction"), levelText = args.Text("level-correction");
    const auto restartText = args.Text("restart-period");
    const double seconds = args.Number("seconds").value_or(0), rate = args.Number("rate").value_or(0);
    const double leqCorrection = args.Number("leq-correction").value_or(0);
    const double levelCorrection = args.Number("level-correction").value_or(0);
    const double restart = args.Number("restart-period").value_or(0);
    if (struct stat st {}; ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail("the output " + output + " is a folder; give a log file name", 2);
    const int weighting = args.Choice("weighting").value_or(-1);
    if (weighting >= 0 && args.Has("slave"))
        return Fail("--weighting cannot be used with --slave (the device's weighting is used)", 2);
    const int guideline = args.Choice("guideline").value_or(-1);
    const bool quiet = args.Has("quiet");
    const std::string profile = args.Text("profile").value_or("");
    if (args.Text("class") && profile.empty())
        return Fail("--class needs --profile", 2);

    InstallStopSignals();

    CMainViewCore::Options options;
    options.link = target.link;
    options.saveSettings = false;  // options apply to this run only
    CMainViewCore core(options);
    CCliTimer timer;
    CLatestReadings spl;
    core.SetTimer(&timer);
    core.SetDisplays(nullptr, nullptr, &spl);
    if (!profile.empty() && !core.Compliance().Select(profile, args.Text("class").value_or("")))
        return Fail("unknown profile or class: " + profile + " " + args.Text("class").value_or(""), 2);

    MainSettings& s = core.Settings();
    SettingsRecord& r = s.record;
    if (seconds > 0 && seconds < r.logInterval)
        return Fail("--seconds " + *secondsText + " is shorter than one log interval (" +
                        std::to_string(static_cast<long long>(r.logInterval)) + " s); no record could be written",
                    2);
    r.deviceAddress = TextToAddress(target.address);
    if (rateText)
        r.readingRate = static_cast<std::uint32_t>(rate);
    if (weighting >= 0)
        s.weightingIndex = weighting;
    if (args.Has("slow"))
        r.fastTimeWeighting = false;
    if (leqText)
        r.leqCorrection = leqCorrection;
    if (levelText)
        r.levelCorrection = levelCorrection;
    if (restartText)
        r.logRestartPeriod = static_cast<std::uint32_t>(restart);
    r.scheduleArmed = false;  // this run starts its log itself
    r.appendEvent = r.appendStartDate = false;
    if (r.requireCalibration) {
        Fail("note: the calibration around the log is skipped without a window", 0);
        r.requireCalibration = false;
    }
    std::memset(r.logFileName, 0, sizeof r.logFileName);
    std::memcpy(r.logFileName, output.data(), output.size());
    std::memcpy(r.workingLogFileName, r.logFileName, sizeof r.logFileName);
    core.SetSlaveMode(args.Has("slave"));
    {
        CMutexLock lock(core.Log());
        LogInfoBlock& info = core.Log().defaultInfo;
        if (guideline >= 0)
            info.guideline = static_cast<std::uint32_t>(guideline);
        if (const auto e = args.Text("event"))
            SetTextFieldUtf8(info.event, *e);
        if (const auto p = args.Text("place"))
            SetTextFieldUtf8(info.place, *p);
    }

    if (!core.StartReading())
        return Fail(DescribeOpenFailure(core.Device(), target));
    core.StartStopLog(true, true, false);
    if (!core.IsLogging()) {
        const std::string file(r.workingLogFileName, strnlen(r.workingLogFileName, sizeof r.workingLogFileName));
        core.StopReading();
        if (!core.Log().getError().empty())
            return Fail(file + ": " + core.Log().getError());
        return Fail("the log did not start (see the message above)");
    }
    // The failure notice a scheduled start would show does not apply here.
    while (core.Events().Size())
        core.DispatchEvents();

    std::string currentFile = core.Log().path;
    std::printf("Recording %s from %s (%s) every %u ms\n", currentFile.c_str(), target.address.c_str(),
                core.Cycle().DeviceName().empty() ? "unnamed" : core.Cycle().DeviceName().c_str(), r.readingRate);
    std::printf("Log file: %s\n", currentFile.c_str());
    std::fflush(stdout);

    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    auto next = clock::now();
    std::size_t printed = 0;
    // Stale values are never passed off as live: a line says when the readings stop and return.
    // A poll can wait out a short outage, so a long gap is also told when it ends.
    bool silent = false;
    std::uint64_t seen = core.ReadingsProcessed();
    auto lastReading = clock::now();
    const auto staleAfter = std::chrono::milliseconds(StaleAfterMs(r.readingRate));
    const auto watchReadings = [&] {
        const auto now = clock::now();
        if (core.ReadingsProcessed() != seen) {
            const auto gap = std::chrono::duration_cast<std::chrono::seconds>(now - lastReading);
            if ((silent || now - lastReading >= staleAfter) && !quiet) {
                std::printf("Readings resumed after %lld s without a reading\n", static_cast<long long>(gap.count()));
                std::fflush(stdout);
            }
            seen = core.ReadingsProcessed();
            lastReading = now;
            silent = false;
        } else if (!silent && now - lastReading >= staleAfter) {
            silent = true;
            if (!quiet) {
                std::printf("Readings stopped: no reading for %lld s\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(staleAfter).count()));
                std::fflush(stdout);
            }
        }
    };
    std::vector<std::pair<std::string, std::size_t>> files;
    ImplausibleReport implausible;
    const auto printNewRecord = [&] {
        const std::size_t count = core.Log().RecordCount();
        if (count > printed) {
            printed = count;
            if (!quiet)
                PrintRecord(core, spl, count);
        }
    };
    // A record is printed once the log has it on disk; the last ones of a file
    // get there when the file is completed (a restart, the end).
    core.Log().SetFinishListener(printNewRecord);
    while (!StopRequested() && (seconds == 0 || clock::now() < end)) {
        watchReadings();
        if (!timer.id) {
            // The reading stopped (a restart of the reading cycle): bring it back.
            core.DispatchEvents();
            if (!timer.id && !core.StartReading()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
        }
        next += std::chrono::milliseconds(timer.period);
        std::this_thread::sleep_until(next);
        if (StopRequested())
            break;
        core.OnTimer(timer.id);
        // A new record's line comes as soon as it is on disk, within this tick.
        core.Log().WaitForWriter(next + std::chrono::milliseconds(timer.period));
        // The record that ends a restart period is the old file's last: its line
        // comes before the next file begins in DispatchEvents.
        printNewRecord();
        core.DispatchEvents();
        implausible.Check("record", core.Device());
        watchReadings();
        if (clock::now() - next > std::chrono::seconds(2))
            next = clock::now();  // a long outage: don't race to catch up

        if (core.Log().path != currentFile) {
            files.emplace_back(currentFile, printed);
            currentFile = core.Log().path;
            printed = 0;
            std::printf("Log file: %s\n", currentFile.c_str());
            std::fflush(stdout);
        }
        printNewRecord();
        if (!core.IsLogging())
            break;  // a restart that could not begin the next file
    }

    const bool wasLogging = core.IsLogging();
    if (wasLogging) {
        core.StartStopLog(false, false, true);
        core.DispatchEvents();
    }
    core.Log().SetFinishListener(nullptr);
    core.StopReading();
    const std::size_t records = core.Log().RecordCount();
    if (core.Log().LastFinishFailed()) {
        // Reported as a failure: the file holds fewer records than were measured.
        std::printf("Log incomplete: %s, %zu of %zu records on disk\n", currentFile.c_str(),
                    core.Log().FileRecordCount(), records);
        std::fflush(stdout);
        return 1;
    }
    std::size_t total = records;
    for (const auto& f : files)
        total += f.second;
    if (total == 0) {
        // The file stays, as the desktop program leaves it.
        return Fail(currentFile + ": no data recorded");
    }
    if (const std::uint64_t refused = core.Device().ImplausibleReadings())
        std::printf("Log complete: %s, %zu records, %llu implausible readings skipped\n", currentFile.c_str(),
                    records, static_cast<unsigned long long>(refused));
    else
        std::printf("Log complete: %s, %zu records\n", currentFile.c_str(), records);
    std::fflush(stdout);
    if (s.email.enabled) {
        // Give the last notification a moment to go out.
        NotificationCounters& c = core.EmailCounters();
        const std::uint32_t before = c.sent + c.failed;
        const auto until = clock::now() + std::chrono::seconds(30);
        while (c.sent + c.failed == before && clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!wasLogging)
        return Fail("the log stopped: the next file could not be started");
    return 0;
}

}  // namespace

extern const CliCommand kRecordCommand = {
    "record",
    "record a log from a device without a window",
    kUsage,
    DeviceCommandOptions({CliText("output"), CliNumber("seconds", 0, 1e9), CliNumber("rate", 125, 5000),
                          CliChoices("weighting", {{"A", 0}, {"C", 2}, {"Z", 6}}),
                          CliChoices("guideline", {{"generic", static_cast<int>(leq::kGuidelineGeneric)},
                                                   {"british", static_cast<int>(leq::kGuidelineBritish)},
                                                   {"swedish", static_cast<int>(leq::kGuidelineSwedish)}}),
                          CliText("event"), CliText("place"), CliNumber("leq-correction", -100, 100),
                          CliNumber("level-correction", -100, 100), CliNumber("restart-period", 1, 4294967295.0),
                          CliText("profile"), CliText("class"), CliFlag("slow"), CliFlag("slave"), CliFlag("quiet")}),
    RunRecord};
