#include "tools/cli/Commands.h"

#include <cstdio>

int CmdProbe(int, char**) {
    std::fprintf(stderr, "kalvora-cli probe: not available in this build\n");
    return 1;
}
