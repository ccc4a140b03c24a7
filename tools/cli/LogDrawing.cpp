/*
 * Creates the Qt application for commands that draw, on the offscreen platform when
 * QT_QPA_PLATFORM is unset or empty.
 */
#include "tools/cli/LogDrawing.h"

#include <cstdio>

namespace logcmd {

std::unique_ptr<QGuiApplication> HeadlessGui() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv, so they must outlive this call.
    static int qargc = 1;
    static char name[] = "kalvora-cli";
    static char* qargv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(qargc, qargv);
}

}  // namespace logcmd
