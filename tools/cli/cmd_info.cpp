#include "tools/cli/Commands.h"

#include <cstdio>

// Placeholder until the info command arrives.
int CmdInfo(int, char**) {
    std::fprintf(stderr, "kalvora-cli info: not available in this build\n");
    return 1;
}
