#pragma once
// The aiosmtpd server of smtp_server.py on loopback, started and stopped by a test.

#include "base/MainSettings.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// Stores e-mail settings that mail each finished log to `port` into the settings folder `folder`.
inline bool StoreMailSettings(const std::string& folder, int port) {
    const char* own = std::getenv("KALVORA_SETTINGS_DIR");
    const std::string saved = own ? own : "";
    std::filesystem::create_directories(folder);
    ::setenv("KALVORA_SETTINGS_DIR", folder.c_str(), 1);
    MainSettings s;
    LoadMainSettings(s);
    EmailNotificationRecord& m = s.email;
    m.enabled = true;
    m.onlyWhenFinished = true;
    m.attachLog = true;
    m.requiresAuth = false;
    m.tlsMode = EmailNotificationRecord::kTlsNever;
    m.port = static_cast<std::uint32_t>(port);
    std::snprintf(m.server, sizeof m.server, "%s", "127.0.0.1");
    std::snprintf(m.to, sizeof m.to, "%s", "anna@example.se");
    std::snprintf(m.from, sizeof m.from, "%s", "logger@example.se");
    std::snprintf(m.subject, sizeof m.subject, "%s", "Kalvora log");
    const bool ok = SaveMainSettings(s);
    if (own)
        ::setenv("KALVORA_SETTINGS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("KALVORA_SETTINGS_DIR");
    return ok;
}

// The attachment names of the mails the server has stored in `store`, in their order.
inline std::vector<std::string> AttachmentNames(const testsupport::TempDir& store) {
    std::vector<std::string> names;
    for (int n = 1; std::filesystem::exists(store.file(std::to_string(n) + ".data")); ++n) {
        std::ifstream f(store.file(std::to_string(n) + ".data"), std::ios::binary);
        std::stringstream data;
        data << f.rdbuf();
        const std::string text = data.str();
        auto at = text.find("filename=");
        if (at == std::string::npos) {
            names.push_back("(no attachment)");
            continue;
        }
        at += 9;
        const bool quoted = text[at] == '"';
        at += quoted ? 1 : 0;
        names.push_back(text.substr(at, text.find_first_of(quoted ? "\"" : ";\r\n", at) - at));
    }
    return names;
}

// Waits until the server has stored `count` mails.
inline bool WaitForMails(const testsupport::TempDir& store, std::size_t count, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (AttachmentNames(store).size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace mailtest
