#include "log/CLeqData.h"
#include "log/LeqCsv.h"
#include "report/ExportText.h"
#include "tools/cli/Commands.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

// Whether `output` names the same file as `input` (through links too).
bool SameFile(const std::string& input, const std::string& output) {
    struct stat a {}, b {};
    return ::stat(input.c_str(), &a) == 0 && ::stat(output.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

int ExportRecordsCsv(const std::string& logPath, const std::string& output) {
    if (SameFile(logPath, output)) {
        std::fprintf(stderr, "kalvora-cli export: %s is the log itself; choose another output file\n", output.c_str());
        return 2;
    }
    CLeqData log;
    bool noData = false;
    if (!log.Load(logPath, noData)) {
        std::fprintf(stderr, "kalvora-cli export: cannot read %s: %s\n", logPath.c_str(),
                     noData ? "the log contains no data" : log.getError().c_str());
        return 1;
    }
    std::string error;
    if (!WriteWholeFile(output, RecordsCsv(log), &error)) {
        std::fprintf(stderr, "kalvora-cli export: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
