#include "tools/cli/Commands.h"

#include <cstdio>

// Placeholder until the mail command arrives.
int CmdMail(int, char**) {
    std::fprintf(stderr, "kalvora-cli mail: not available in this build\n");
    return 1;
}
