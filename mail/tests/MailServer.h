#pragma once
// The aiosmtpd server of smtp_server.py on loopback, started and stopped by a test.

#include "tests/support/TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace mailtest {

inline bool HaveAiosmtpd() {
    static const bool have = testsupport::RunCommand({"/usr/bin/python3", "-c", "import aiosmtpd"}) == 0;
    return have;
}

class MailServer {
public:
    // Stores what it receives in `dir`; `extra` adds --user, --password, --tls, --cert, --key.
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

// A self-signed certificate for 127.0.0.1 and localhost: cert.pem and key.pem in `dir`.
inline bool MakeCertificate(const testsupport::TempDir& dir) {
    return testsupport::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                    "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                                    dir.file("key.pem"), "-out", dir.file("cert.pem")}) == 0;
}

}  // namespace mailtest
