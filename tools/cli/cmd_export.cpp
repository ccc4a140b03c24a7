#include "tools/cli/Commands.h"

#include <cstdio>

// Placeholder until the export command arrives.
int CmdExport(int, char**) {
    std::fprintf(stderr, "kalvora-cli export: not available in this build\n");
    return 1;
}
