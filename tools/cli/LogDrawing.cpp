#include "tools/cli/LogDrawing.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace logcmd {

std::vector<char*> ShortOutputOption(int argc, char** argv, std::vector<std::string>& words) {
    words.assign(argv, argv + argc);
    std::vector<char*> args;
    for (std::string& w : words) {
        if (w == "-o")
            w = "--output";
        args.push_back(w.data());
    }
    args.push_back(nullptr);
    return args;
}

namespace {

bool ParseSeconds(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out) && out >= 0 && out < 4294967296.0;
}

}  // namespace

bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& why) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || !ParseSeconds(text.substr(0, colon), from) ||
        !ParseSeconds(text.substr(colon + 1), to)) {
        why = "--zoom needs FROM:TO in elapsed seconds, not '" + text + "'";
        return false;
    }
    if (from >= to) {
        why = "--zoom: FROM must be less than TO";
        return false;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool LoadShownLog(const std::string& path, CLeqData& log, std::string& why) {
    bool noData = false;
    if (!log.Load(path, noData)) {
        why = noData ? "the log contains no data" : log.getError();
        return false;
    }
    if (log.records.empty()) {
        why = "the log contains no data";
        return false;
    }
    return true;
}

std::unique_ptr<QGuiApplication> HeadlessGui() {
    // Qt's own notes (a missing runtime folder and the like) would break the one-line failure rule.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qargc = 1;
    static char name[] = "kalvora-cli";
    static char* qargv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(qargc, qargv);
}

}  // namespace logcmd
