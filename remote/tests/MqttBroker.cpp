/*
 * Sets up a private mosquitto in a temporary directory, runs it as a child process and records
 * what a mosquitto_sub client receives. The Broker constructor only writes files; Start launches
 * the process and can follow Stop, because port, configuration and persistence directory stay the
 * same. A Subscriber needs a broker that already runs: its child appends one line per message to a
 * file, Messages parses that file anew at each call, and WaitFor polls Messages.
 */
#include "remote/tests/MqttBroker.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mqtttest {

using namespace std::chrono_literals;

namespace {

// The stream is a temporary, closed at the end of its statement, so the text is on file before the
// mode is set.
void Write(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// mosquitto started as root switches to the configured user; naming the current one keeps the 0600
// files readable to it.
std::string UserName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "root";
}

bool Run(const std::vector<std::string>& argv) {
    std::string out;
    return testsupport::RunCommand(argv, &out) == 0;
}

}  // namespace

Broker::Broker(const testsupport::TempDir& dir, bool tls) : m_dir(dir), m_tls(tls) {
    m_port = testsupport::FreeTcpPort();
    const std::string passwords = dir.file("broker.passwd");
    // mosquitto_passwd without -c updates an existing file, so an empty one has to be there first.
    Write(passwords, "");
    for (const char* user : {"stage1", "stage2", "control"}) {
        Run({"mosquitto_passwd", "-b", passwords, user, std::string("pw-") + user});
        Write(PasswordFile(user), std::string("pw-") + user + "\n");
    }
    ::mkdir(dir.file("broker-db").c_str(), 0700);
    std::string conf = "listener " + std::to_string(m_port) + " 127.0.0.1\n"
                       "allow_anonymous false\n"
                       "password_file " + passwords + "\n"
                       "acl_file " + testsupport::SourceDir() + "/res/fleet/kalvora.acl\n"
                       "persistence true\n"
                       "persistence_location " + dir.file("broker-db") + "/\n"
                       "user " + UserName() + "\n"
                       "log_dest stdout\n"
                       "log_type error\nlog_type warning\nlog_type notice\n";
    if (tls) {
        // A CA of the test's own and a server certificate for 127.0.0.1 signed by it.
        m_ca = dir.file("ca.pem");
        const std::string key = dir.file("ca.key"), skey = dir.file("server.key"), csr = dir.file("server.csr"),
                          cert = dir.file("server.pem"), ext = dir.file("server.ext");
        Write(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", m_ca, "-days", "2",
             "-subj", "/CN=Kalvora test CA"});
        Run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", skey, "-out", csr, "-subj", "/CN=127.0.0.1"});
        Run({"openssl", "x509", "-req", "-in", csr, "-CA", m_ca, "-CAkey", key, "-CAcreateserial", "-out", cert, "-days",
             "2", "-extfile", ext});
        conf += "cafile " + m_ca + "\ncertfile " + cert + "\nkeyfile " + skey + "\n";
    }
    m_conf = dir.file("mosquitto.conf");
    Write(m_conf, conf);
}

std::string Broker::PasswordFile(const std::string& user) const { return m_dir.file(user + ".pw"); }

bool Broker::Start() {
    if (!m_process.Start({"mosquitto", "-c", m_conf}))
        return false;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        // Each try takes a new socket, since one whose connect failed can't be reused portably.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(m_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up)
            return true;
        m_process.Drain();
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int Broker::Stop() { return m_process.Stop(); }

bool Subscriber::Start(const Broker& broker, const std::string& clientId, bool persistent) {
    // Lines left by an earlier subscriber with the same id would otherwise count as received.
    m_file = broker.File("sub-" + clientId + ".txt");
    ::unlink(m_file.c_str());
    // exec replaces the shell, so stopping the child reaches mosquitto_sub itself. The format puts
    // the retained flag first, as in "1 kalvora/stage1/state {...}".
    std::string cmd = "exec mosquitto_sub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                      " -u control -P pw-control -i " + clientId + " -q 1 -t 'kalvora/#' -F '%r %t %p'";
    // With -c the broker keeps the session under this client id and queues QoS 1 messages while
    // the client is away.
    if (persistent)
        cmd += " -c";
    if (broker.tls())
        cmd += " --cafile " + broker.caFile();
    cmd += " > " + m_file;
    if (!m_process.Start({"/bin/sh", "-c", cmd}))
        return false;
    std::this_thread::sleep_for(500ms);  // subscribed before anything is published
    return m_process.running();
}

// The writer is stopped before its file is removed; the name is empty when Start was never called.
Subscriber::~Subscriber() {
    m_process.Stop();
    if (!m_file.empty())
        ::unlink(m_file.c_str());
}

std::vector<Message> Subscriber::Messages() const {
    std::vector<Message> out;
    std::ifstream in(m_file);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first two spaces split, so a payload keeps its own. In "1 kalvora/stage1/state
        // {}" a is 1 and b is 22, which gives a topic of 20 characters.
        const std::size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos)
            continue;
        out.push_back(Message{line.substr(0, a) == "1", line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return out;
}

// Every poll looks at all messages since Start, so one that came before the call matches too.
bool Subscriber::WaitFor(const std::string& suffix, const std::string& needle, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        for (const Message& m : Messages())
            if (m.topic.size() >= suffix.size() && m.topic.compare(m.topic.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                m.payload.find(needle) != std::string::npos)
                return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A text search, not a parser: the first match wins and no space may follow the colon. The quotes
// in k keep "leq" from matching "session_leq". In {"index":12,"file":"a.leq"} the value starts at
// 9 and the comma at 11 ends it, giving "12".
std::string Field(const std::string& json, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    const std::size_t at = json.find(k);
    if (at == std::string::npos)
        return {};
    std::size_t from = at + k.size();
    if (from < json.size() && json[from] == '"') {
        const std::size_t end = json.find('"', from + 1);
        return json.substr(from + 1, end - from - 1);
    }
    const std::size_t end = json.find_first_of(",}", from);
    return json.substr(from, end - from);
}

}  // namespace mqtttest
