#include "tools/cli/LogDrawing.h"

#include <cstdio>

namespace logcmd {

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
