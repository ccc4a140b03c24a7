#pragma once
// The aiosmtpd server of smtp_server.py for tests that need a real SMTP peer:
// started on a free loopback port, stopped (by its id) with the object.

#include "tests/support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mailtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool HaveAiosmtpd() {
    static const bool have = testsupport::RunCommand({"/usr/bin/python3", "-c", "import aiosmtpd"}) == 0;
    return have;
}

// The aiosmtpd server of smtp_server.py, started and stopped by the test.
class MailServer {
public:
    bool Start(const std::string& dir, std::vector<std::string> extra) {
        port = testsupport::FreeTcpPort();
        std::vector<std::string> argv = {"/usr/bin/python3", testsupport::SourceDir() + "/mail/tests/smtp_server.py",
                                         "--port", std::to_string(port), "--dir", dir};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return m_child.Start(argv) && m_child.WaitForLine("READY", std::chrono::seconds(15));
    }
    std::string output() const { return m_child.output(); }
    int port = 0;

private:
    testsupport::ChildProcess m_child;
};

}  // namespace mailtest
