#include "base/TextFormat.h"
#include "tools/cli/Commands.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// In the order the overview lists them.
const CliCommand* const kCommands[] = {&kProbeCommand,  &kPollCommand,      &kRecordCommand,   &kSplCommand,
                                       &kInfoCommand,   &kExportCommand,    &kPlotCommand,     &kCalibrateCommand,
                                       &kReportCommand, &kMailCommand,      &kProfilesCommand, &kComplianceCommand};

const char* g_running = "";

// Qt's own notes (a missing runtime folder, an offscreen platform's remarks)
// are not the command's to make and would break its one line; only a fatal
// one, which ends the program, is told.
void QtNote(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg)
        std::fprintf(stderr, "kalvora-cli %s: %s\n", g_running, text.toLocal8Bit().constData());
}

void Usage(FILE* out) {
    std::fprintf(out, "Usage: kalvora-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const CliCommand* c : kCommands)
        std::fprintf(out, "  %-10s %s\n", c->name, c->summary);
    std::fprintf(out, "\n'kalvora-cli COMMAND --help' describes a command's options;\n"
                      "'kalvora-cli --version' prints the version.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        Usage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("kalvora-cli %s\n", KALVORA_VERSION);
        return 0;
    }
    InstallCliPrompt();
    qInstallMessageHandler(QtNote);
    for (const CliCommand* c : kCommands) {
        if (std::strcmp(argv[1], c->name))
            continue;
        g_running = c->name;
        try {
            CliInvocation run(*c);
            return run.Run(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            // Whatever a command writes goes through a temporary file that its
            // own code removes; this is the one line that explains the end.
            std::fputs("kalvora-cli ", stderr);
            std::fputs(c->name, stderr);
            std::fputs(": not enough memory\n", stderr);
            return 1;
        }
    }
    std::fprintf(stderr, "kalvora-cli: unknown command '%s' (see 'kalvora-cli --help')\n",
                 text::TerminalText(argv[1]).c_str());
    return 2;
}
