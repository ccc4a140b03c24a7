#pragma once
// A real mosquitto broker for the tests: on a free loopback port, with a
// password file and the shipped ACL (res/fleet/kalvora.acl: each logger writes
// only kalvora/<user>/, "control" reads them all),
// persistence on, and TLS on a CA made by openssl when asked. A subscriber
// ("control", a persistent session at QoS 1) records what arrives.

#include "tests/support/TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace mqtttest {

struct Message {
    bool retained = false;
    std::string topic, payload;
};

class Broker {
public:
    // Users stage1, stage2 (the loggers) and control (reads everything), password "pw-" + user.
    explicit Broker(const testsupport::TempDir& dir, bool tls = false);
    bool Start();  // waits until it takes connections
    int Stop();
    int port() const { return m_port; }
    bool tls() const { return m_tls; }
    const std::string& caFile() const { return m_ca; }
    std::string PasswordFile(const std::string& user) const;  // holds "pw-" + user, mode 0600
    const std::string& output() const { return m_process.output(); }
    std::string File(const std::string& name) const { return m_dir.file(name); }

private:
    const testsupport::TempDir& m_dir;
    bool m_tls;
    int m_port = 0;
    std::string m_conf, m_ca;
    testsupport::ChildProcess m_process;
};

// mosquitto_sub as "control" on kalvora/#.
class Subscriber {
public:
    Subscriber() = default;
    ~Subscriber();
    bool Start(const Broker& broker, const std::string& clientId = "watcher-1", bool persistent = true);
    // Waits until a message on a topic ending in `suffix` holds `needle`.
    bool WaitFor(const std::string& suffix, const std::string& needle, std::chrono::milliseconds timeout);
    std::vector<Message> Messages() const;
    void Stop() { m_process.Stop(); }

private:
    testsupport::ChildProcess m_process;
    std::string m_file;  // what mosquitto_sub writes: "RETAINED TOPIC PAYLOAD" lines
};

// The text of a JSON field's value ("index" -> "12", "file" -> "a.leq"), "" when missing.
std::string Field(const std::string& json, const std::string& key);

}  // namespace mqtttest
