// kalvora-cli spl: the SPL window's picture after a while of reading, headless.
#include "app/CMainViewCore.h"
#include "base/FileIO.h"
#include "measure/ui/CSplRenderer.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/CliCore.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: kalvora-cli spl --device ADDRESS[:PORT] -o FILE.png [OPTIONS]\n"
    "\n"
    "Reads the device as the desktop program does (the same reading cycle and\n"
    "statistics) and writes the SPL window's picture at the end, with the stored\n"
    "window layout and colours (their defaults when none are stored), at 96 dpi.\n"
    "When no reading arrived in the last 3 s the picture shows the values greyed\n"
    "under \"NO DATA\". Exit status: 0 done, 1 no reading at all (the picture is\n"
    "still written) or the file could not be written, 2 usage error.\n"
    "\n"
    "  --device ADDRESS[:PORT]     dotted IPv4 address of the device (PORT: the stored agent port)\n"
    "  --community TEXT            SNMP community (default: the stored one)\n"
    "  -o, --output FILE           the PNG file; it appears whole or not at all\n"
    "  --size WxH                  picture size (default 1280x720)\n"
    "  --scheme blue|darkblue|green  colours (default: the stored choice)\n"
    "  --seconds N                 how long to read, 1 to 86400 (default 12)\n";

// The newest values the window would show.
class CSplSink : public ISplWindow {
public:
    void SetReadings(const SplReadings& r) override { latest = r; }
    SplReadings latest;
};

// The window's warning levels as the main view hands them on.
class CWarningSink : public IMainViewShell {
public:
    void WarningLevelsChanged(const WarningLevelSet& w) override { levels = w; }
    std::optional<WarningLevelSet> levels;
};

int Fail(const std::string& reason, int code = 1) { return CommandMessage("spl", reason, code); }

bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x)
        return false;
    const long b = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end || x + 1 == text.size() || a < 160 || a > 7680 || b < 120 || b > 4320)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool WritePng(const QImage& image, const std::string& path, std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "cannot encode the picture";
        return false;
    }
    fileio::AtomicFile file(".kalvora-spl-");
    return file.Create(path, &error) && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), &error) &&
           file.Commit(&error);
}

}  // namespace

int CmdSpl(int argc, char** argv) {
    CliOutputAlias av(argc, argv);
    CliArgs args(kUsage);
    AddDeviceOptions(args);
    for (const char* v : {"output", "size", "scheme", "seconds"})
        args.Value(v);
    int code = 0;
    if (!ParseOrExit(args, av.Argc(), av.Argv(), code))
        return code;

    DeviceTarget target;
    std::string output, error;
    if (!ParseDeviceAndOutput(args, "FILE.png", target, output, error))
        return Fail(error, 2);
    int width = 1280, height = 720;
    if (const auto size = args.Get("size"); size && !ParseSize(*size, width, height))
        return Fail("--size must be WxH, 160x120 to 7680x4320", 2);
    std::optional<std::uint32_t> scheme;
    if (const auto s = args.Get("scheme")) {
        if (*s == "blue")
            scheme = 0;
        else if (*s == "darkblue")
            scheme = 1;
        else if (*s == "green")
            scheme = 2;
        else
            return Fail("--scheme must be blue, darkblue or green", 2);
    }
    long seconds = 12;
    if (const auto s = args.Get("seconds")) {
        char* end = nullptr;
        seconds = std::strtol(s->c_str(), &end, 10);
        if (s->empty() || *end || seconds < 1 || seconds > 86400)
            return Fail("--seconds must be 1 to 86400", 2);
    }

    // Fonts and painting without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char qtName[] = "kalvora-cli";
    char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    InstallStopSignals();
    CMainViewCore::Options options;
    options.link = target.link;
    options.saveSettings = false;
    CMainViewCore core(options);
    CCliTimer timer;
    CSplSink spl;
    CWarningSink shell;
    core.SetTimer(&timer);
    core.SetShell(&shell);
    core.SetDisplays(nullptr, nullptr, &spl);
    SettingsRecord& r = core.Settings().record;
    r.deviceAddress = TextToAddress(target.address);
    r.scheduleArmed = false;

    const std::string where = args.Get("device").value_or(target.address);
    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> lastReading;
    std::string openFailure;
    core.Device().SetCancel(StopRequested);  // Ctrl+C ends the reads at opening
    if (!core.StartReading()) {
        openFailure = DescribeOpenFailure(core.Device(), target);
    } else {
        const auto end = clock::now() + std::chrono::seconds(seconds);
        auto next = clock::now();
        std::uint64_t seen = core.ReadingsProcessed();
        while (!StopRequested() && clock::now() < end && timer.id) {
            next += std::chrono::milliseconds(timer.period);
            std::this_thread::sleep_until(std::min(next, end));
            if (StopRequested() || clock::now() >= end)
                break;
            core.OnTimer(timer.id);
            core.DispatchEvents();
            if (core.ReadingsProcessed() != seen) {
                seen = core.ReadingsProcessed();
                lastReading = clock::now();
            }
            if (clock::now() - next > std::chrono::seconds(2))
                next = clock::now();  // a long outage: don't race to catch up
        }
    }

    // The picture as the window would show it now (before stopping clears the values).
    const SplWindowSettings& stored = core.SplSettings();
    SplDrawState state;
    state.items.readings = spl.latest;
    const WarningLevelSet levels = shell.levels.value_or(WarningLevelSet{});
    if (shell.levels) {
        state.items.lcPeakWarning = levels.splThresholds[0];
        state.items.maxWarning = levels.splThresholds[1];
        state.items.leqWarning = levels.splThresholds[2];
    }
    state.items.remaining = spl::Snapshot(core.Remaining());
    state.layout = stored.layout;
    state.scheme = scheme.value_or(stored.colourChoice);
    state.showRemaining = stored.showRemaining;
    state.showControls = false;  // the controls are a widget; the picture shows the value
    state.stale = !lastReading || clock::now() - *lastReading >= std::chrono::milliseconds(StaleAfterMs(r.readingRate));
    state.dpi = 96;
    core.StopReading();

    CSplRenderer renderer;
    const QImage image = renderer.Render(QSize(width, height), state);
    if (!WritePng(image, output, error))
        return Fail(error);
    if (!lastReading)
        return Fail("no reading from " + where + (openFailure.empty() ? "" : ": " + openFailure));
    std::printf("Wrote %s (%dx%d)%s\n", output.c_str(), width, height,
                state.stale ? ", no reading in the last 3 s: values shown as NO DATA" : "");
    return 0;
}
