/*
 * Writes a finished log through the log core itself, with records ten seconds apart and the first
 * two levels rising by 1 each, and returns an empty path if the file cannot be started.
 */
#include "app/ui/tests/ShellTestSupport.h"

#include "base/SettingsRecord.h"
#include "log/CLogFrameCore.h"

namespace shelltest {

std::string WriteLog(const std::string& path, int records) {
    SettingsRecord settings;
    CLogFrameCore log(settings);
    if (!log.StartFile(path, 0, false, 0, 60))
        return {};
    for (int i = 1; i <= records; ++i)
        log.AppendRecord(static_cast<std::uint32_t>(i * 10), 80.0 + i, 90.0 + i, 85.0, 86.0, 110.0, false, 86.0,
                         10.0);
    log.FinishFile(1.0);
    return path;
}

}  // namespace shelltest
