#pragma once
// Loading the log a command works on, with the command's one-line failure.

#include "log/CLeqData.h"

#include <cstdio>
#include <string>

inline bool LoadLogForCommand(const char* command, const std::string& path, CLeqData& log) {
    bool noData = false;
    if (log.Load(path, noData))
        return true;
    std::fprintf(stderr, "kalvora-cli %s: cannot read %s: %s\n", command, path.c_str(),
                 noData ? "the log contains no data" : log.getError().c_str());
    return false;
}
