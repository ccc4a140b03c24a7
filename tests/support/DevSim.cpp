#include "tests/support/DevSim.h"

#include <chrono>

namespace testsupport {

std::string DevSimPath() { return BinDir() + "/kalvora-devsim"; }

bool StartDevSim(ChildProcess& child, int& port, const std::vector<std::string>& extraArgs) {
    // The free port may be taken by someone else before the simulator binds it: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (child.running())
            child.Stop();
        const int p = FreeUdpPort();
        if (p <= 0)
            continue;
        std::vector<std::string> argv{DevSimPath(), "--address", "127.0.0.1", "--port",
                                      std::to_string(p)};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        if (!child.Start(argv))
            return false;
        if (child.WaitForLine("kalvora-devsim: listening on", std::chrono::seconds(10))) {
            port = p;
            return true;
        }
        // Bad options fail the same way every time; only a lost port race is worth a retry.
        if (child.output().find("cannot listen") == std::string::npos)
            break;
    }
    if (child.running())
        child.Stop();
    return false;
}

}  // namespace testsupport
