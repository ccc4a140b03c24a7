#pragma once
// The stock snmpd serving the device's objects through a pass_persist helper,
// as an independent peer of the client.

#include "tests/support/TestSupport.h"

#include <string>

class StockAgent {
public:
    // mode: normal, oversized, wrongtype or shortlogger (see m40_pass_persist.py).
    bool Start(const std::string& mode = "normal", const std::string& firmware = "2.05.1");
    int port() const { return m_port; }
    std::string address() const { return "127.0.0.1"; }
    static bool Available();

private:
    testsupport::TempDir m_dir;
    testsupport::ChildProcess m_proc;
    int m_port = 0;
};
