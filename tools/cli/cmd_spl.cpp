// kalvora-cli spl: the SPL window's picture after a while of reading, headless.
#include "log/LeqFormat.h"
#include "measure/ui/CSplRenderer.h"
#include "session/HeadlessRun.h"
#include "session/WarningLevels.h"
#include "tools/cli/CliLoop.h"
#include "tools/cli/Commands.h"
#include "tools/cli/DeviceOptions.h"
#include "tools/cli/LogDrawing.h"
#include "tools/cli/PictureOutput.h"

#include <QPainter>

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
    "  -o, --output FILE           the picture: PNG, JPEG or SVG as its name ends in .png,\n"
    "                              .jpg, .jpeg or .svg; it appears whole or not at all\n"
    "  --size WxH                  picture size (default 1280x720)\n"
    "  --scheme blue|darkblue|green  colours (default: the stored choice)\n"
    "  --seconds N                 how long to read, 1 to 86400 (default 12)\n";

// Code 1 is for a run that failed; usage errors pass 2.
int Fail(const std::string& reason, int code = 1) { return CommandMessage("spl", reason, code); }

// Reads WIDTHxHEIGHT and sets w and h only on success, so the caller's defaults survive a refusal.
// For "1280x720" the x is at index 4: the first number must end exactly there and the second, from
// index 5, must end the text.
bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x)
        return false;
    const long b = std::strtol(text.c_str() + x + 1, &end, 10);
    // The range also catches what strtol lets through: "x720" gives a width of 0, and an
    // overflowing number is clamped to the limit of long, far above 7680. Trailing text such as
    // "1280x720px" fails on *end.
    if (*end || x + 1 == text.size() || a < 160 || a > 7680 || b < 120 || b > 4320)
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Reads the device for the given time, fills a draw state from the session, stops the reading and
// only then draws. A failed opening does not return early: the picture is still written, and the
// missing reading is reported afterwards with status 1.
int RunSpl(CliInvocation& args) {
    DeviceTarget target;
    std::string output, error;
    if (!ParseDeviceAndOutput(args, "FILE.png", target, output, error))
        return Fail(error, 2);
    PictureFormat format = PictureFormat::Png;
    if (!PictureFormatOf(output, format, error))
        return Fail(error, 2);
    int width = 1280, height = 720;
    if (const auto size = args.Text("size"); size && !ParseSize(*size, width, height))
        return Fail("--size must be WxH, 160x120 to 7680x4320", 2);
    // Stays empty without the option, so that the stored colour choice can take over when the draw
    // state is filled.
    std::optional<std::uint32_t> scheme;
    if (const auto s = args.Choice("scheme"))
        scheme = static_cast<std::uint32_t>(*s);
    const long seconds = static_cast<long>(args.Number("seconds").value_or(12));

    // Fonts and painting without a display.
    const auto gui = logcmd::HeadlessGui();
    // Whatever the core says before the picture is written, the end is told in one line.
    HoldCoreMessages();

    // Comes before the opening, because both the opening and the reading loop ask StopRequested
    // whether to end.
    InstallStopSignals();
    CMeasuringSession::Options options;
    options.link = target.link;
    // The settings record is changed below for this run alone, with the address from the command
    // line and the schedule disarmed.
    options.saveSettings = false;
    options.liveReadings = true;  // the values the window would show
    CMeasuringSession session(options);
    CHeadlessTimer timer;
    session.SetTimer(&timer);
    // A reference into the session, not a copy: the address must be set here before StartReading,
    // and the warning levels and reading rate are taken from the same record later.
    SettingsRecord& r = session.Settings().record;
    r.deviceAddress = TextToAddress(target.address);
    r.scheduleArmed = false;

    // The device as the user typed it, port included, for the message at the end.
    const std::string where = args.Text("device").value_or(target.address);
    using clock = std::chrono::steady_clock;
    // Empty means that no reading was seen at all. It decides the greyed values, the way the held
    // messages end and the exit status.
    std::optional<clock::time_point> lastReading;
    std::string openFailure;
    session.Device().SetCancel(StopRequested);  // Ctrl+C ends the reads at opening
    if (!session.StartReading()) {
        openFailure = DescribeOpenFailure(session.Device(), target);
    } else {
        // The count to compare against, taken once the reading has started; only a change from
        // here on sets lastReading.
        std::uint64_t seen = session.ReadingsProcessed();
        HeadlessRun run;
        run.seconds = static_cast<double>(seconds);
        run.stopRequested = StopRequested;
        run.endAtDeadline = true;  // the picture of the moment the time is up
        run.watch = [&] {
            // Stamps the time at which the change is noticed. Several readings between two calls
            // give one stamp, which is enough to judge their age.
            if (session.ReadingsProcessed() != seen) {
                seen = session.ReadingsProcessed();
                lastReading = clock::now();
            }
        };
        RunHeadless(session, timer, run);
    }

    // The picture as the window would show it now (before stopping clears the values).
    const SplWindowSettings& stored = session.SplSettings();
    SplDrawState state;
    state.items.readings = session.Live().readings;
    bool british = false;
    {
        // The lock covers just the look at the guideline and is released at the end of this block,
        // before the drawing.
        CMutexLock lock(session.Log());
        british = session.Log().info.guideline == leq::kGuidelineBritish;
    }
    const WarningLevelSet levels = WarningLevelsFor(r, british);
    // The thresholds are stored in the order LCpeak, maximum, Leq; a mix-up here would colour the
    // wrong value.
    state.items.lcPeakWarning = levels.splThresholds[0];
    state.items.maxWarning = levels.splThresholds[1];
    state.items.leqWarning = levels.splThresholds[2];
    state.items.remaining = spl::Snapshot(session.Remaining());
    state.layout = stored.layout;
    state.scheme = scheme.value_or(stored.colourChoice);
    state.showRemaining = stored.showRemaining;
    state.showControls = false;  // the controls are a widget; the picture shows the value
    // The test for an empty lastReading must stay first, since it guards the dereference. An age
    // exactly at the limit already counts as stale.
    state.stale = !lastReading || clock::now() - *lastReading >= std::chrono::milliseconds(StaleAfterMs(r.readingRate));
    state.dpi = 96;
    session.StopReading();

    CSplRenderer renderer;
    // WritePicture supplies the painter and the rectangle, so the same drawing serves PNG, JPEG
    // and SVG. The captures are references, so renderer and state must outlive the call.
    const auto draw = [&](QPainter& p, const QRect& rect) { renderer.Draw(p, rect, state); };
    const bool written =
        WritePicture(output, format, QSize(width, height), QStringLiteral("SPL window"), draw, ".kalvora-spl-", error);
    // Success needs both a written file and a reading. The hold ends before either failure is
    // reported below.
    EndHoldingCoreMessages(written && lastReading);
    if (!written)
        return Fail(error);
    // Checked after the file, so a failed write is the reason told when both went wrong. The
    // opening's reason is added only if there is one.
    if (!lastReading)
        return Fail("no reading from " + where + (openFailure.empty() ? "" : ": " + openFailure));
    std::printf("Wrote %s (%dx%d)%s\n", output.c_str(), width, height,
                state.stale ? ", no reading in the last 3 s: values shown as NO DATA" : "");
    return 0;
}

}  // namespace

// The scheme numbers go into the draw state unchanged, in place of the stored colour choice, so
// both must use the same numbering.
extern const CliCommand kSplCommand = {
    "spl",
    "read a device and write the SPL window's picture as a PNG, JPEG or SVG",
    kUsage,
    DeviceCommandOptions({CliText("output"), CliText("size"),
                          CliChoices("scheme", {{"blue", 0}, {"darkblue", 1}, {"green", 2}}),
                          CliWhole("seconds", 1, 86400)}),
    RunSpl};
