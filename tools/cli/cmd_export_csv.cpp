#include "base/FileIO.h"
#include "log/CLeqData.h"
#include "log/LeqCsv.h"
#include "tools/cli/CliLog.h"
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"

#include <cstdio>

int ExportRecordsCsv(const std::string& logPath, const std::string& output) {
    if (OutputIsTheLog("export", output, logPath))
        return 1;
    CLeqData log;
    if (!LoadLogForCommand("export", logPath, log))
        return 1;
    // Whole or not at all: a temporary file beside the target, synced, then renamed.
    fileio::AtomicFile file(".kalvora-csv-");
    std::string error;
    if (!file.Create(output, &error) || !file.Write(RecordsCsv(log), &error) || !file.Commit(&error)) {
        std::fprintf(stderr, "kalvora-cli export: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
