#include "tools/cli/Commands.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const Command kCommands[] = {
    {"probe", CmdProbe, "open a checked session to a device and print its identity and one reading"},
    {"poll", CmdPoll, "read a device at the reading rate and print every reading"},
    {"record", CmdRecord, "record a log from a device without a window"},
    {"spl", CmdSpl, "read a device and write the SPL window's picture as a PNG"},
    {"info", CmdInfo, "print the header, information block and statistics of a .leq log"},
    {"export", CmdExport, "write the text report of a .leq log"},
    {"plot", CmdPlot, "draw the log graph of a .leq log into a PNG or SVG picture"},
    {"calibrate", CmdCalibrate, "calibrate the device's microphone with an acoustic calibrator"},
    {"report", CmdReport, "write the one-page report of a .leq log into a PDF"},
    {"mail", CmdMail, "send a test message or a log through the configured SMTP server"},
    {"profiles", CmdProfiles, "list the regulation profiles"},
    {"compliance", CmdCompliance, "evaluate a .leq log against a regulation profile"},
};

void Usage(FILE* out) {
    std::fprintf(out, "Usage: kalvora-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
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
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name))
            continue;
        try {
            return c.run(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            // Whatever a command writes goes through a temporary file that its
            // own code removes; this is the one line that explains the end.
            std::fputs("kalvora-cli ", stderr);
            std::fputs(c.name, stderr);
            std::fputs(": not enough memory\n", stderr);
            return 1;
        }
    }
    std::fprintf(stderr, "kalvora-cli: unknown command '%s'\n\n", argv[1]);
    Usage(stderr);
    return 2;
}
