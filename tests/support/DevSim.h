#pragma once
// Starts the device simulator for a test: loopback, a free UDP port, waits until it listens.

#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace testsupport {

// Path of the built simulator (in BinDir()).
std::string DevSimPath();

// Starts kalvora-devsim on 127.0.0.1 and a free port with `extraArgs` appended and
// waits for its "listening on" line. On success `port` holds the port; the child is
// stopped by its id when `child` goes away (or by child.Stop()).
bool StartDevSim(ChildProcess& child, int& port, const std::vector<std::string>& extraArgs = {});

}  // namespace testsupport
