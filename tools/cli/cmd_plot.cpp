#include "tools/cli/CliArgs.h"
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"

#include "base/FileIO.h"
#include "log/CLeqData.h"
#include "viewer/LogGraphMath.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: kalvora-cli plot LOG.leq -o GRAPH.png [OPTIONS]\n"
    "\n"
    "Draws the log graph of a log as the desktop program shows it, into a PNG\n"
    "image, or an SVG drawing when the output name ends in .svg.\n"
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

bool ParseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    auto number = [](const std::string& s, int& v) {
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return v >= 64 && v <= 10000;
    };
    return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

bool ParseCurves(const std::string& text, viewer::LogGraphOptions& o) {
    o.showMin = o.showMax = o.showMean = o.showLcPeak = false;
    o.showRolling = o.showPeriod = o.showSession = o.showZoomed = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string name = text.substr(pos, comma - pos);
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

bool EndsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

}  // namespace

int CmdPlot(int argc, char** argv) {
    CliOutputAlias args(argc, argv);

    CliArgs cli(kUsage);
    cli.Value("output");
    cli.Value("zoom");
    cli.Value("size");
    cli.Value("curves");
    cli.Flag("print");
    int code = 0;
    if (!ParseOrExit(cli, args.Argc(), args.Argv(), code))
        return code;

    auto usageError = [](const std::string& text) { return CommandMessage("plot", text, 2); };
    std::string logPath, output, why;
    if (!LogAndOutputFiles(cli, "GRAPH.png", logPath, output, why))
        return usageError(why);
    int width = 1280, height = 720;
    if (auto s = cli.Get("size"); s && !ParseSize(*s, width, height))
        return usageError("--size needs WxH in pixels (64 to 10000 each), not '" + *s + "'");
    viewer::LogGraphState state;
    if (auto c = cli.Get("curves"); c && !ParseCurves(*c, state.options))
        return usageError("--curves takes a comma list of min,max,mean,lcpeak,rolling,period,session,zoomed, not '" +
                          *c + "'");
    double zoomFrom = 0, zoomTo = 0;
    const auto zoom = cli.Get("zoom");
    std::string zoomError;
    if (zoom && !ParseZoomOption(*zoom, zoomFrom, zoomTo, zoomError))
        return usageError(zoomError);

    if (OutputIsTheLog("plot", output, logPath))
        return 1;

    CLeqData log;
    bool noData = false;
    if (!log.Load(logPath, noData)) {
        std::fprintf(stderr, "kalvora-cli plot: cannot read %s: %s\n", logPath.c_str(),
                     noData ? "the log contains no data" : log.getError().c_str());
        return 1;
    }
    if (log.records.empty()) {
        std::fprintf(stderr, "kalvora-cli plot: cannot read %s: the log contains no data\n", logPath.c_str());
        return 1;
    }
    log.EnsureBritishValues();  // opened for viewing: the graph only reads them
    if (zoom) {
        state.selection = viewer::SelectionFromTimes(zoomFrom, zoomTo, log.records.back().elapsed,
                                                     log.records.front().duration);
        viewer::ApplySelection(log, state.selection);
    }

    // Drawing text needs a GUI application; it runs headless, and Qt's own
    // notices stay off the terminal (a failure is one line of this command's).
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "kalvora-cli plot: %s\n", text.toLocal8Bit().constData());
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    char name[] = "kalvora-cli";
    char* qargv[] = {name, nullptr};
    QGuiApplication app(qargc, qargv);

    const unsigned flags = cli.Has("print") ? viewer::kDrawPrinting : 0u;
    const QRect rect(0, 0, width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (EndsWith(output, ".svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(rect);
        svg.setTitle(QStringLiteral("Log graph"));
        QPainter p(&svg);
        viewer::DrawLogGraph(p, rect, log, nullptr, state, flags);
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        {
            QPainter p(&image);
            viewer::DrawLogGraph(p, rect, log, nullptr, state, flags);
        }
        if (!image.save(&buffer, "PNG")) {
            std::fprintf(stderr, "kalvora-cli plot: cannot encode the picture\n");
            return 1;
        }
    }
    buffer.close();
    fileio::AtomicFile file;
    if (!file.Create(output, &why) || !file.Write(bytes.constData(), std::size_t(bytes.size()), &why) ||
        !file.Commit(&why)) {
        std::fprintf(stderr, "kalvora-cli plot: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
