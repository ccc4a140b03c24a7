/*
 * Draws the graph of one log into a picture file without opening a window. RunPlot settles the
 * options first, then loads the log and only then sets up Qt, so a mistyped option is reported
 * before the log is opened. ParseSize and ParseCurves turn option texts into values and leave the
 * wording of the error to RunPlot. The drawing itself is a callback that WritePicture runs with a
 * painter and a rectangle.
 */
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"
#include "tools/cli/LogDrawing.h"
#include "tools/cli/PictureOutput.h"

#include "log/CLeqData.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <QGuiApplication>
#include <QPainter>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: kalvora-cli plot LOG.leq -o GRAPH.png [OPTIONS]\n"
    "\n"
    "Draws the log graph of a log as the desktop program shows it, into a PNG\n"
    "or JPEG image, or an SVG drawing: the output name's extension (.png, .jpg,\n"
    ".jpeg or .svg) says which.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the picture to write (replaced only when complete)\n"
    "  --zoom FROM:TO      the zoomed span in elapsed seconds; the graph's selection\n"
    "                      rules apply (bounds rounded down to 5 s)\n"
    "  --size WxH          picture size in pixels (default 1280x720)\n"
    "  --curves LIST       comma list of min,max,mean,lcpeak,rolling,period,session,zoomed\n"
    "                      (default: max,period,session,zoomed; the graph's conditions\n"
    "                      still apply, e.g. rolling and period for British logs only)\n"
    "  --print             the printed variant (white background, printed widths)\n"
    "  -h, --help          this text\n";

// Splits at the first x or X and needs a valid number on both sides: "1280x720" gives 1280 and
// 720, while "1280x720x2" fails because "720x2" is not all digits. On failure w may already be
// changed, so the caller must not go on with the values.
bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    auto number = [](const std::string& s, int& v) {
        // Five digits at most keep the value within an int for atoi, since 99999 is the largest
        // that gets through; the range check then cuts it to 64 to 10000.
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return v >= 64 && v <= 10000;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

// All eight curves are switched off first, so the list replaces the defaults and does not add to
// them. An unknown name returns false with the options half set.
bool ParseCurves(const std::string& text, viewer::LogGraphOptions& o) {
    o.showMin = o.showMax = o.showMean = o.showLcPeak = false;
    o.showRolling = o.showPeriod = o.showSession = o.showZoomed = false;
    std::size_t pos = 0;
    // The comparison includes the end of the text, so an empty name after a last comma is seen and
    // refused. For "max," the second round starts at 4, the text's size, and finds "". For
    // "min,max" pos ends at 8, past the size of 7.
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        std::string name = text.substr(pos, comma - pos);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name == "min") o.showMin = true;
        else if (name == "max") o.showMax = true;
        else if (name == "mean") o.showMean = true;
        else if (name == "lcpeak") o.showLcPeak = true;
        else if (name == "rolling") o.showRolling = true;
        else if (name == "period") o.showPeriod = true;
        else if (name == "session") o.showSession = true;
        else if (name == "zoomed") o.showZoomed = true;
        else return false;
        pos = comma + 1;
    }
    return true;
}

int RunPlot(CliInvocation& cli) {
    std::string logPath, output, why;
    if (!LogAndOutputFiles(cli, "GRAPH.png", logPath, output, why))
        return cli.UsageError(why);
    int width = 1280, height = 720;
    if (auto s = cli.Text("size"); s && !ParseSize(*s, width, height))
        return cli.UsageError("--size needs WxH in pixels (64 to 10000 each), not '" + *s + "'");
    viewer::LogGraphState state;
    if (auto c = cli.Text("curves"); c && !ParseCurves(*c, state.options))
        return cli.UsageError("--curves takes a comma list of min,max,mean,lcpeak,rolling,period,session,zoomed, not '" +
                          *c + "'");
    ZoomSpan zoom;
    if (!ZoomOptionOf(cli, zoom, why))
        return cli.UsageError(why);

    // Tested before anything is written, because a picture saved over the log would destroy the
    // measurement.
    if (OutputIsTheLog(cli, output, logPath))
        return 1;
    PictureFormat format = PictureFormat::Png;
    if (!PictureFormatOf(output, format, why))
        return cli.UsageError(why);

    CLeqData log;
    // Zero means go on; any other value is used as the exit status.
    if (const int status = OpenLogForDrawing(cli, logPath, zoom, log, state.selection))
        return status;

    // Qt needs its application object for fonts, so this comes before the drawing and is held
    // until the function returns.
    const auto gui = logcmd::HeadlessGui();

    const unsigned flags = cli.Has("print") ? viewer::kDrawPrinting : 0u;
    // The callback refers to log, state and flags in this stack frame, so it must not be kept
    // beyond this call.
    const auto draw = [&](QPainter& p, const QRect& rect) { viewer::DrawLogGraph(p, rect, log, nullptr, state, flags); };
    if (!WritePicture(output, format, QSize(width, height), QStringLiteral("Log graph"), draw, ".kalvora-", why))
        return cli.Fail(why);
    return 0;
}

}  // namespace

extern const CliCommand kPlotCommand = {
    "plot",
    "draw the log graph of a .leq log into a PNG, JPEG or SVG picture",
    kUsage,
    {CliText("output"), CliText("zoom"), CliText("size"), CliText("curves"), CliFlag("print")},
    RunPlot};
