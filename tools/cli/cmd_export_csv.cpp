#include "base/FileIO.h"
#include "log/CLeqData.h"
#include "log/LeqCsv.h"
#include "tools/cli/Commands.h"
#include "tools/cli/LogCommandOptions.h"

#include <cstdio>

int ExportRecordsCsv(const CliInvocation& cmd, const std::string& logPath, const std::string& output) {
    if (OutputIsTheLog(cmd, output, logPath))
        return 1;
    CLeqData log;
    if (!cmd.LoadLog(logPath, log))
        return 1;
    // Whole or not at all: a temporary file beside the target, synced, then renamed.
    fileio::AtomicFile file(".kalvora-csv-");
    std::string error;
    if (!file.Create(output, &error) || !file.Write(RecordsCsv(log), &error) || !file.Commit(&error))
        return cmd.Fail(error);
    return 0;
}
