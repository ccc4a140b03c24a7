/*
 * Publishes a measuring session's state, log records, alarms, compliance and live values to an
 * MQTT broker from one thread of its own. The owner's calls only queue input or set flags and
 * write an eventfd; Run then takes the input, connects when needed, sleeps in Wait and hands
 * messages to the library in Work. Records are fetched by index from the session's memory or from
 * the finished file, and stay due until the broker acknowledges them. How far that got is kept per
 * log in a small cursor file, from which Start picks up what earlier runs left. The library's
 * callbacks run on the same thread from inside its loop calls, so the connection state needs no
 * lock; the input queues and the status have a mutex each.
 */
#include "remote/MqttPublisher.h"

#include "base/FileIO.h"
#include "log/CLeqData.h"
#include "session/CMeasuringSession.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCursorMagic = "kalvora mqtt cursor 1";
// How often a cursor is written while records are acknowledged (always at a
// file's end and at the end of the run): each write costs two syncs, and a
// cursor behind only means that after a crash a later run publishes those
// records again, as QoS 1 may anyway.
constexpr auto kCursorPeriod = std::chrono::seconds(30);

// Wall clock time, because it goes out in the messages; intervals and deadlines here use the
// steady Clock, which a clock change can't move.
std::int64_t SentMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Makes a free name fit into one topic level: a separator, a wildcard or a control character
// becomes '_', so "site/a+b" gives "site_a_b". An empty name gives "logger", since an empty level
// would fail CheckTopicPrefix.
std::string TopicLevel(const std::string& name) {
    std::string out;
    for (const char c : name)
        out += (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return out.empty() ? "logger" : out;
}

// The library's global set-up must run once per process, however many publishers start and on
// whatever threads.
void LibraryInit() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

// The cursor lies beside its log with ".mqtt" added; Start relies on this when it cuts those five
// characters off to find the log again.
std::string CursorPath(const std::string& logPath) { return logPath + ".mqtt"; }

// Reads what WriteCursor wrote. `cursor` is assigned only on success, so a caller's value survives
// a missing, oversized or damaged file.
bool ReadCursor(const std::string& path, MqttCursor& cursor) {
    fileio::File f;
    fileio::FileStatus st;
    if (!f.Open(path, fileio::File::Mode::ReadNoFollow) || !f.Status(st) || !st.regular || st.size > 4096)
        return false;
    std::string text(static_cast<std::size_t>(st.size), '\0');
    if (!f.ReadAll(text.data(), text.size()))
        return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kCursorMagic)
        return false;
    // Parsed into a local first. Lines without '=' and unknown keys are skipped; only the first
    // '=' splits, so a prefix that holds one is read back whole.
    MqttCursor c;
    bool haveAcked = false;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        char* end = nullptr;
        if (key == "prefix") {
            c.prefix = value;
        } else if (key == "start") {
            c.start = std::strtoll(value.c_str(), &end, 10);
        } else if (key == "acked") {
            c.acked = std::strtoull(value.c_str(), &end, 10);
            // The number must reach to the end of the line: "12x" or an empty value doesn't count,
            // and the cursor is then refused below instead of being taken as 0 or 12.
            haveAcked = end && *end == '\0' && !value.empty();
        } else if (key == "complete") {
            c.complete = value == "1";
        }
    }
    if (!haveAcked || c.prefix.empty())
        return false;
    cursor = c;
    return true;
}

// One key per line works because CheckTopicPrefix refuses control characters, so a prefix can't
// hold a line break. The first step that fails ends the chain and returns false, and SaveCursor
// then leaves the log marked as unsaved.
bool WriteCursor(const std::string& path, const MqttCursor& c, std::string* error) {
    std::string text = std::string(kCursorMagic) + "\nprefix=" + c.prefix + "\nstart=" + std::to_string(c.start) +
                       "\nacked=" + std::to_string(c.acked) + "\ncomplete=" + (c.complete ? "1" : "0") + "\n";
    fileio::AtomicFile file;
    return file.Create(path, error) && file.Write(text, error) && file.Commit(error);
}

std::string DefaultTopicPrefix(const std::string& logger) { return "kalvora/" + TopicLevel(logger); }

// Returns the reason for a refusal, or an empty string when the prefix can be used. Start runs it
// on the default prefix too.
std::string CheckTopicPrefix(const std::string& prefix) {
    if (prefix.empty())
        return "the topic prefix is empty";
    if (prefix.size() > 512)
        return "the topic prefix is longer than 512 characters";
    // These are MQTT's wildcards, which may stand in a subscription but not in the topic of a
    // published message.
    if (prefix.find_first_of("+#") != std::string::npos)
        return "the topic prefix may not hold '+' or '#'";
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
        return "the topic prefix may not begin or end with '/' or hold an empty level";
    for (const char c : prefix)
        if (static_cast<unsigned char>(c) < 0x20)
            return "the topic prefix may not hold control characters";
    if (mosquitto_validate_utf8(prefix.c_str(), static_cast<int>(prefix.size())) != MOSQ_ERR_SUCCESS)
        return "the topic prefix is no valid UTF-8";
    return {};
}

// Splits HOST[:PORT]. "[::1]:1884" gives "::1" and 1884, "broker.local" gives port 0. Port 0 means
// none was given, and Start then picks one by whether TLS is used. `host` is written only on
// success.
bool ParseBrokerAddress(const std::string& text, std::string& host, std::uint16_t& port, std::string& error) {
    std::string h = text, p;
    if (!h.empty() && h.front() == '[') {
        const std::size_t close = h.find(']');
        if (close == std::string::npos) {
            error = "--mqtt: no ']' after the IPv6 address";
            return false;
        }
        p = close + 1 < h.size() && h[close + 1] == ':' ? h.substr(close + 2) : "";
        h = h.substr(1, close - 1);
    } else if (const std::size_t colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
        p = h.substr(colon + 1);
        h = h.substr(0, colon);
        if (p.empty()) {
            error = "--mqtt: no port after ':'";
            return false;
        }
    }
    if (h.empty() || h.find_first_of(" \t\r\n") != std::string::npos || h.size() > 253) {
        error = "--mqtt needs HOST[:PORT], e.g. broker.local or 127.0.0.1:1883";
        return false;
    }
    port = 0;
    if (!p.empty()) {
        char* end = nullptr;
        const long v = std::strtol(p.c_str(), &end, 10);
        if (!end || *end || v < 1 || v > 65535) {
            error = "--mqtt: the port " + p + " is not a whole number from 1 to 65535";
            return false;
        }
        port = static_cast<std::uint16_t>(v);
    }
    host = h;
    return true;
}

// Takes the first line of a file as the password, without its line end. The file must be a regular
// one that grants no rights to group or others, and the password must have 1 to 256 characters.
bool SecretFromFile(const std::string& path, std::string& secret, std::string& error) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The checks
    // below use the descriptor, so they concern the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // 077 masks all rights of group and others: mode 0600 or 0400 passes, 0640 doesn't.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        ::close(fd);
        error = "the password file " + path + " may be read by others (chmod 600 it)";
        return false;
    }
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Both working copies are wiped as soon as they are used, so that the password stays only in
    // `secret`.
    sodium_memzero(buf, sizeof buf);
    secret = text.substr(0, text.find_first_of("\r\n"));
    sodium_memzero(text.data(), text.size());
    if (secret.empty() || secret.size() > 256) {
        secret.clear();
        error = "the password file " + path + " holds no password on its first line";
        return false;
    }
    return true;
}

// Holds all of the publisher's state. The owner's methods touch only the atomics, the two queues,
// the eventfd and the status copy; the fields in the last group belong to the thread once Start
// has launched it.
class CMqttPublisher::Impl {
public:
    Impl(CMeasuringSession& session, const CLiveFeed& feed, MqttOptions options)
        : m_session(session), m_feed(feed), m_o(std::move(options)) {}
    // The thread must have ended before the eventfd is closed, as it polls that descriptor, and
    // before the password is wiped, as Connect reads it.
    ~Impl() {
        Stop();
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        sodium_memzero(m_o.password.data(), m_o.password.size());
    }

    bool Start(const std::string& logFolder, std::string& error);
    void Stop();

    // Only queues the path; TakeInput does the rest on the publisher's thread. A path queued
    // before Start isn't lost: the flag stays set and the first pass of Run takes it.
    void OnLogFile(const std::string& path) {
        {
            std::lock_guard<std::mutex> g(m_inMutex);
            m_newFiles.push_back(path);
        }
        // The flag is set after the push and before the wake, so a thread that wakes and sees it
        // also finds the entry.
        m_input.store(true, std::memory_order_release);
        Wake();
    }
    // Carries no record: Work fetches by index whatever is new, so several calls may melt into one
    // wake without losing any record.
    void OnRecord() {
        m_recordWake.store(true, std::memory_order_release);
        Wake();
    }
    void OnAlarm(const compliance::ComplianceAlarm& alarm) {
        {
            std::lock_guard<std::mutex> g(m_inMutex);
            // When the thread falls behind, alarms beyond 256 waiting ones are dropped here, which
            // bounds the memory. TakeInput's own list instead drops its oldest.
            if (m_newAlarms.size() < kMaxAlarms)
                m_newAlarms.push_back(alarm);
        }
        m_input.store(true, std::memory_order_release);
        Wake();
    }
    MqttStatus Status() const {
        std::lock_guard<std::mutex> g(m_statusMutex);
        return m_status;
    }
    const std::string& Prefix() const { return m_prefix; }

    // ---- the library's callbacks, on the publisher's thread ----
    void Connected(int rc);
    void Disconnected(int rc);
    // `mid` is the library's message id as Publish returned it, and `reason` the MQTT reason code,
    // where 0x80 and above means failure.
    void Acknowledged(int mid, int reason);

private:
    static constexpr std::size_t kMaxAlarms = 256;

    // One log on its way to the broker. Indexes count from 1: 1..acked are done, and
    // acked+1..next-1 have been handed over and are either in flight or in `ahead`. Teardown sets
    // `next` back to acked+1, so that what the old connection didn't confirm goes out again.
    struct Log {
        // Names the log in InFlight. A position in m_logs would not do, since finished logs are
        // removed from the front while others go on.
        std::uint64_t serial = 0;
        std::string path;
        LogIdentity id;
        bool current = false;   // the session's log: read from memory under its lock
        bool loaded = false;    // the file has been read (not current)
        bool broken = false;    // the file could not be read
        std::vector<LogRecord> disk;
        std::uint64_t count = 0;  // records known on disk
        std::uint64_t acked = 0;  // 1..acked acknowledged
        std::uint64_t next = 1;   // the next index to hand to the library
        std::set<std::uint64_t> ahead;  // acknowledged beyond a gap
        // The cursor file is behind `acked`. A new log starts out dirty so that its first cursor
        // gets written; one that Start read from a cursor starts clean.
        bool cursorDirty = true;
        Clock::time_point cursorWritten{};
    };
    // An alarm stays in the list until the broker acknowledges it. `sent` only keeps it from going
    // out twice on one connection, and Teardown clears it.
    struct Alarm {
        std::uint64_t id = 0;
        compliance::ComplianceAlarm alarm;
        bool sent = false;
    };
    enum class Kind { Record, Alarm, Other };
    // What a message id stands for when its acknowledgement comes. `index` is the record's index
    // for a Record and the alarm's id for an Alarm; state and compliance messages are Other and
    // need no follow-up.
    struct InFlight {
        Kind kind = Kind::Other;
        std::uint64_t serial = 0, index = 0;
    };

    void Run();
    void Wake();
    int Wait(Clock::time_point until);
    Clock::time_point NextWake(bool draining, Clock::time_point drainUntil) const;
    void TakeInput();
    void Connect();
    void Teardown(const std::string& problem, std::chrono::milliseconds retry);
    void Work(bool draining);
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain, int* mid);
    bool Fetch(Log& log, std::uint64_t from, std::size_t max, std::vector<LogRecord>& out);
    void SaveCursor(Log& log, bool force);
    void UpdateStatus();
    Log* FindLog(std::uint64_t serial);

    CMeasuringSession& m_session;
    const CLiveFeed& m_feed;
    MqttOptions m_o;
    std::string m_prefix, m_clientId;
    struct {
        std::string live, record, state, alarm, compliance;
    } m_topics;
    std::string m_folder;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_recordWake{false};
    std::atomic<bool> m_input{false};  // files or alarms wait in the queues below
    int m_wakeFd = -1;  // an eventfd: the owner's input, or the end
    std::mutex m_inMutex;
    std::deque<std::string> m_newFiles;
    std::deque<compliance::ComplianceAlarm> m_newAlarms;

    mutable std::mutex m_statusMutex;
    MqttStatus m_status;

    // ---- the publisher's thread only ----
    mosquitto* m_mosq = nullptr;
    // Starts with MQTT 5. Run changes it to 3.1.1 when a broker refuses that version, and it then
    // stays so for later connections.
    int m_protocol = MQTT_PROTOCOL_V5;
    bool m_connected = false, m_lost = false;
    // -1 until the broker answers the connect, 0 when it accepts, above 0 the code of its refusal.
    int m_connectRc = -1;
    std::string m_problem;
    Clock::time_point m_connectStarted{}, m_nextAttempt{};
    std::chrono::milliseconds m_backoff{1000};
    std::deque<Log> m_logs;
    std::uint64_t m_nextSerial = 1, m_nextAlarmId = 1;
    std::deque<Alarm> m_alarms;
    // Keyed by ids that mean something only to the present client, so Teardown empties it together
    // with the client.
    std::map<int, InFlight> m_inFlight;
    std::size_t m_recordsInFlight = 0;
    std::uint64_t m_acknowledged = 0;
    // Set in a callback and acted on by Run after Wait has returned, because the client must not
    // be destroyed from inside its own callback.
    std::string m_refusal;
    // The state last published on this connection. Empty after a teardown, so that each new
    // connection publishes the state first and replaces a retained "offline".
    std::string m_statePublished;
    std::uint64_t m_liveSeq = 0, m_complianceSeq = 0;
    std::uint64_t m_readingSeq = 0;       // the feed's, as last looked at
    Clock::time_point m_readingSeqSeen{};  // when it last changed
    std::int64_t m_nextLiveMs = 0;         // the live message waits for a reading from then on
    std::string m_state = "idle";
    LiveSnapshot m_snapshot;  // kept, with the live message, for their room
    std::string m_liveJson;
};

// Checks all options before anything runs, so false means that no thread was started. Then it
// queues the logs that earlier runs left unfinished and starts the thread. It doesn't wait for the
// broker: an unreachable one shows in Status, not here.
bool CMqttPublisher::Impl::Start(const std::string& logFolder, std::string& error) {
    if (m_o.host.empty()) {
        error = "no MQTT broker given";
        return false;
    }
    m_prefix = m_o.prefix.empty() ? DefaultTopicPrefix(m_o.logger) : m_o.prefix;
    if (const std::string why = CheckTopicPrefix(m_prefix); !why.empty()) {
        error = why;
        return false;
    }
    m_topics = {m_prefix + "/live", m_prefix + "/record", m_prefix + "/state", m_prefix + "/alarm",
                m_prefix + "/compliance"};
    m_clientId = m_o.clientId.empty() ? "kalvora-" + TopicLevel(m_o.logger) : m_o.clientId;
    if (m_clientId.size() > 256 || m_clientId.find_first_of("+#") != std::string::npos) {
        error = "the MQTT client id is longer than 256 characters or holds '+' or '#'";
        return false;
    }
    // The usual MQTT ports: 1883 in plain, 8883 once a CA file asks for TLS.
    if (m_o.port == 0)
        m_o.port = m_o.caFile.empty() ? 1883 : 8883;
    m_o.liveIntervalMs = std::max(m_o.liveIntervalMs, 100u);  // the thread wakes for each
    for (const std::string* f : {&m_o.caFile, &m_o.certFile, &m_o.keyFile})
        if (!f->empty() && !fileio::IsRegularFile(*f)) {
            error = "cannot read " + *f;
            return false;
        }
    if (m_o.certFile.empty() != m_o.keyFile.empty()) {
        error = "a client certificate needs its key, and a key its certificate";
        return false;
    }
    if (!m_o.certFile.empty() && m_o.caFile.empty()) {
        error = "a client certificate needs TLS: give the CA file too";
        return false;
    }
    if (!m_o.password.empty() && m_o.user.empty()) {
        error = "a password needs a user name";
        return false;
    }
    // Non-blocking, so that neither the owner's write nor the thread's read can hang. Made only if
    // there is none yet.
    if (m_wakeFd < 0)
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        error = std::string("the publisher's thread cannot be woken: ") + std::strerror(errno);
        return false;
    }
    LibraryInit();
    m_folder = logFolder.empty() ? "." : logFolder;

    // The unacknowledged tails that earlier runs left under this prefix, oldest first.
    std::vector<Log> earlier;
    if (DIR* d = ::opendir(m_folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Only names with something before ".mqtt" can belong to a log.
            if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".mqtt") != 0)
                continue;
            MqttCursor c;
            const std::string logPath = m_folder + "/" + name.substr(0, name.size() - 5);
            // Passed over: unreadable cursors, logs already through, those published under another
            // prefix and those whose log file is gone.
            if (!ReadCursor(m_folder + "/" + name, c) || c.complete || c.prefix != m_prefix ||
                !fileio::IsRegularFile(logPath))
                continue;
            Log l;
            l.path = logPath;
            l.id = LogIdentity{LogFileName(logPath), c.start};
            l.acked = c.acked;
            // The file itself isn't read here; Fetch loads it when its turn comes. With 40
            // acknowledged, publishing goes on at record 41.
            l.next = c.acked + 1;
            l.cursorDirty = false;
            earlier.push_back(std::move(l));
        }
        ::closedir(d);
    }
    // Directory order is arbitrary, and Work goes through m_logs from the front, so the oldest log
    // has to stand first. The path settles equal start times.
    std::sort(earlier.begin(), earlier.end(), [](const Log& a, const Log& b) {
        return a.id.start != b.id.start ? a.id.start < b.id.start : a.path < b.path;
    });
    for (Log& l : earlier) {
        l.serial = m_nextSerial++;
        m_logs.push_back(std::move(l));
    }
    // Last of all, since the thread uses m_logs and the serials without a lock.
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Blocks until Run has ended, which may include up to five seconds for outstanding messages and
// two for the final state. Without a running thread it returns at once, so the destructor may call
// it again.
void CMqttPublisher::Impl::Stop() {
    if (!m_thread.joinable())
        return;
    m_stop.store(true);
    Wake();
    m_thread.join();
}

void CMqttPublisher::Impl::Wake() {
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

// Sleeps until the owner wakes the thread, a reading the live message waits for
// comes, the broker's socket is ready or `until`, then lets the library read,
// write and keep the connection alive. Until the broker has accepted the
// connection the library's own loop does it with no wait (so a TLS handshake
// goes as it knows); after that its parts are called as the socket asks, which
// spares its loop's own select. Returns as mosquitto_loop.
int CMqttPublisher::Impl::Wait(Clock::time_point until) {
    // poll skips entries with a negative descriptor, so a missing reading wake or socket needs no
    // case of its own.
    pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {m_feed.ReadingWakeFd(), POLLIN, 0}, {-1, 0, 0}};
    if (m_mosq && (fds[2].fd = mosquitto_socket(m_mosq)) >= 0)
        fds[2].events = static_cast<short>(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0));
    // Rounded up: a rest of 0.4 ms cut down to 0 would make the loop spin until the time has come.
    // A time already past gives 0, and no wait lasts longer than a minute.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (::poll(fds, 3, static_cast<int>(std::clamp<long long>(left, 0, 60000))) < 0 && errno != EINTR)
        return MOSQ_ERR_ERRNO;
    for (int i = 0; i < 2; ++i)
        if (fds[i].revents & POLLIN) {
            // Reading sets the eventfd's counter back to 0; otherwise the next poll would return
            // at once.
            std::uint64_t count = 0;
            (void)!::read(fds[i].fd, &count, sizeof count);
        }
    if (!m_mosq)
        return MOSQ_ERR_SUCCESS;
    const short ready = fds[2].revents;
    if (!m_connected)
        return ready ? mosquitto_loop(m_mosq, 0, 1) : mosquitto_loop_misc(m_mosq);
    int rc = MOSQ_ERR_SUCCESS;
    // Errors and hang-ups go to the read as well, which then returns the code that makes Run tear
    // the connection down.
    if (ready & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && (ready & POLLOUT))
        rc = mosquitto_loop_write(m_mosq, 1);
    return rc == MOSQ_ERR_SUCCESS ? mosquitto_loop_misc(m_mosq) : rc;
}

// The earliest of what the thread waits for besides input and the socket.
Clock::time_point CMqttPublisher::Impl::NextWake(bool draining, Clock::time_point drainUntil) const {
    const auto now = Clock::now();
    // The library sends its keep-alive only when asked; a quarter of the period keeps it in time.
    Clock::time_point at = now + (m_o.keepAliveSeconds ? std::chrono::milliseconds(m_o.keepAliveSeconds * 250)
                                                       : std::chrono::milliseconds(60000));
    if (!m_mosq)
        at = std::min(at, m_nextAttempt);
    else if (!m_connected)
        at = std::min(at, m_connectStarted + std::chrono::seconds(10) + std::chrono::milliseconds(1));
    else if (!draining && m_readingSeq > 0 && m_state != "device-silent")
        // no reading for a while: the feed then says whether the device went quiet
        at = std::min(at, m_readingSeqSeen + std::chrono::milliseconds(CLiveFeed::kSilentAfterMs));
    if (m_connected && !draining && m_feed.ReadingWakeFd() < 0)  // no reading wakes: a timer of its own
        at = std::min(at, Clock::time_point(std::chrono::milliseconds(m_nextLiveMs)));
    if (draining)
        at = std::min(at, drainUntil);
    // A cursor that waits for its period must be written even if nothing else happens.
    for (const Log& l : m_logs)
        if (l.cursorDirty)
            at = std::min(at, l.cursorWritten + kCursorPeriod);
    return at;
}

// Returns null once the log has been removed. The pointer holds only until m_logs changes.
CMqttPublisher::Impl::Log* CMqttPublisher::Impl::FindLog(std::uint64_t serial) {
    for (Log& l : m_logs)
        if (l.serial == serial)
            return &l;
    return nullptr;
}

// Moves the owner's input into the thread's own lists. The queues are swapped out under their
// lock, so the owner is held up briefly and the session's log lock is never taken inside it.
void CMqttPublisher::Impl::TakeInput() {
    // Cleared before the queues are taken: input that comes in between sets it again and costs at
    // most one empty pass.
    if (!m_input.exchange(false, std::memory_order_acq_rel))
        return;
    std::deque<std::string> files;
    std::deque<compliance::ComplianceAlarm> alarms;
    {
        std::lock_guard<std::mutex> g(m_inMutex);
        files.swap(m_newFiles);
        alarms.swap(m_newAlarms);
    }
    for (std::string& path : files) {
        // A path reported again while it is still the current log adds nothing. Every log with
        // another path stops being current.
        bool known = false;
        for (Log& l : m_logs) {
            known = known || (l.current && l.path == path);
            if (l.path != path)
                l.current = false;  // finished: its records now come from the file
        }
        if (known)
            continue;
        Log l;
        l.serial = m_nextSerial++;
        l.path = path;
        l.id.file = LogFileName(path);
        l.current = true;
        {
            CMutexLock lock(m_session.Log());
            // The session may already be at yet another file. The start time then stays 0, which
            // Fetch takes as not known.
            if (m_session.Log().path == path)
                l.id.start = m_session.Log().header.startTime;
        }
        m_logs.push_back(std::move(l));
        // Written at once, with nothing acknowledged yet: Start finds logs by their cursors, so
        // without one a crash before the first acknowledgement would hide this log from the next
        // run.
        SaveCursor(m_logs.back(), true);
    }
    for (compliance::ComplianceAlarm& a : alarms) {
        if (m_alarms.size() >= kMaxAlarms)
            m_alarms.pop_front();
        m_alarms.push_back(Alarm{m_nextAlarmId++, std::move(a), false});
    }
}

// Fills `out` with up to `max` records from index `from` on and brings log.count up to date. With
// from 4, count 6 and max 2 it gives records 4 and 5. With max 0 it only updates the count, as
// UpdateStatus uses it. False means that the file could not be read.
bool CMqttPublisher::Impl::Fetch(Log& log, std::uint64_t from, std::size_t max, std::vector<LogRecord>& out) {
    out.clear();
    if (log.current) {
        CMutexLock lock(m_session.Log());
        const CLogFrameCore& core = m_session.Log();
        if (core.path == log.path) {
            log.id.start = core.header.startTime;
            // Only records that are counted for the file and also held in memory, so the index
            // below stays within the list.
            log.count = std::min<std::uint64_t>(core.FileRecordCount(), core.records.size());
            for (std::uint64_t i = from; i <= log.count && out.size() < max; ++i)
                out.push_back(core.records[i - 1]);
            return true;
        }
        // The session has gone on to another file before TakeInput heard of it, so the rest comes
        // from the file on disk.
        log.current = false;
    }
    if (!log.loaded) {
        CLeqData data;
        bool noData = false;
        // Set before the attempt, so the file is read once whether or not that works. A file that
        // merely holds no data isn't broken; it is a log with 0 records.
        log.loaded = true;
        if (!data.Load(log.path, noData) && !noData) {
            log.broken = true;
            m_problem = "cannot read " + log.path + ": " + data.getError();
            return false;
        }
        if (log.id.start != 0 && log.id.start != data.header.startTime) {
            log.acked = 0;  // another log under the same name: all of it
            log.next = 1;
        }
        log.id.start = data.header.startTime;
        log.disk = std::move(data.records);
        log.count = log.disk.size();
    }
    for (std::uint64_t i = from; i <= log.count && out.size() < max; ++i)
        out.push_back(log.disk[i - 1]);
    return true;
}

// Writes the cursor when it is behind and, unless forced, at most once per period. Being behind is
// harmless, as it only makes a later run send some records again.
void CMqttPublisher::Impl::SaveCursor(Log& log, bool force) {
    const auto now = Clock::now();
    if (!log.cursorDirty || (!force && now - log.cursorWritten < kCursorPeriod))
        return;
    MqttCursor c;
    c.prefix = m_prefix;
    c.start = log.id.start;
    c.acked = log.acked;
    // Complete tells later runs to skip the log. The last condition matters for a log whose file
    // was never looked at: its count is still 0 and would otherwise pass for fully acknowledged.
    c.complete = !log.current && log.acked >= log.count && (log.loaded || log.count > 0);
    std::string error;
    if (WriteCursor(CursorPath(log.path), c, &error))
        log.cursorDirty = false;
    log.cursorWritten = now;  // a failed write is tried again one period later
}

// Hands one message to the library; true means accepted there, not delivered. A failure sets
// m_lost, and Run tears the connection down after its next Wait, so callers just return.
bool CMqttPublisher::Impl::Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                                   int* mid) {
    const int rc = m_protocol == MQTT_PROTOCOL_V5
                       ? mosquitto_publish_v5(m_mosq, mid, topic.c_str(), static_cast<int>(payload.size()),
                                              payload.data(), qos, retain, nullptr)
                       : mosquitto_publish(m_mosq, mid, topic.c_str(), static_cast<int>(payload.size()),
                                           payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        m_lost = true;
        m_problem = std::string("publishing failed: ") + mosquitto_strerror(rc);
        return false;
    }
    return true;
}

namespace {
// The callbacks get the Impl as `obj` because Connect passes `this` to mosquitto_new.
void OnConnect(mosquitto*, void* obj, int rc, int, const mosquitto_property*) {
    static_cast<CMqttPublisher::Impl*>(obj)->Connected(rc);
}
void OnDisconnect(mosquitto*, void* obj, int rc, const mosquitto_property*) {
    static_cast<CMqttPublisher::Impl*>(obj)->Disconnected(rc);
}
void OnPublish(mosquitto*, void* obj, int mid, int reason, const mosquitto_property*) {
    static_cast<CMqttPublisher::Impl*>(obj)->Acknowledged(mid, reason);
}
}  // namespace

void CMqttPublisher::Impl::Connected(int rc) {
    m_connectRc = rc;
    // Only an accepted connection sets the retry delay back to one second. A refusal stays in
    // m_connectRc for Run to judge.
    if (rc == 0) {
        m_connected = true;
        m_backoff = std::chrono::milliseconds(1000);
        m_problem.clear();
    }
}

void CMqttPublisher::Impl::Disconnected(int rc) {
    m_lost = true;
    // An earlier and more exact text, such as Publish's, is kept.
    if (m_problem.empty())
        m_problem = rc == 0 ? "disconnected" : "the connection to the broker was lost";
}

// Books one answer of the broker. Ids without an entry are ignored, which covers the live
// messages, as these are sent with QoS 0 and never entered.
void CMqttPublisher::Impl::Acknowledged(int mid, int reason) {
    const auto it = m_inFlight.find(mid);
    if (it == m_inFlight.end())
        return;
    const InFlight f = it->second;
    m_inFlight.erase(it);
    if (f.kind == Kind::Record && m_recordsInFlight > 0)
        --m_recordsInFlight;
    if (reason >= 0x80) {
        // Refused (an ACL, a quota): not stored, so sent again later.
        const std::string why = m_protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(reason) : "refused";
        m_refusal = "the broker refused a message under " + m_prefix + ": " + why;
        return;
    }
    if (f.kind == Kind::Alarm) {
        m_alarms.erase(std::remove_if(m_alarms.begin(), m_alarms.end(), [&](const Alarm& a) { return a.id == f.index; }),
                       m_alarms.end());
        return;
    }
    if (f.kind != Kind::Record)
        return;
    Log* log = FindLog(f.serial);
    // The log may have been removed meanwhile, and an index already covered must not count twice.
    if (!log || f.index <= log->acked)
        return;
    ++m_acknowledged;
    // `acked` may only grow without gaps, as the cursor stores nothing but this number. With acked
    // 5, an answer for 7 goes into `ahead`; the answer for 6 then raises acked to 6 and, by the
    // loop, on to 7.
    if (f.index == log->acked + 1) {
        ++log->acked;
        while (!log->ahead.empty() && *log->ahead.begin() == log->acked + 1) {
            log->ahead.erase(log->ahead.begin());
            ++log->acked;
        }
    } else {
        log->ahead.insert(f.index);
    }
    log->cursorDirty = true;
}

// Makes a new client and starts connecting without waiting for the result. Options, callbacks, TLS
// and the will are set first because they must be in place when the connection is made. Whether it
// worked shows later, through Connected or Run's time limit.
void CMqttPublisher::Impl::Connect() {
    // A clean session: the broker keeps nothing for this client between connections, as the logs
    // and the cursors say what is still to be sent.
    m_mosq = mosquitto_new(m_clientId.c_str(), true, this);
    if (!m_mosq) {
        Teardown("the MQTT client could not be made", std::chrono::milliseconds(5000));
        return;
    }
    m_connected = m_lost = false;
    m_connectRc = -1;
    m_refusal.clear();
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, m_protocol);
    mosquitto_connect_v5_callback_set(m_mosq, OnConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, OnDisconnect);
    mosquitto_publish_v5_callback_set(m_mosq, OnPublish);
    // Sixteen more than the record limit, so that state, compliance and alarm messages find room
    // while the records fill theirs.
    mosquitto_max_inflight_messages_set(m_mosq, static_cast<unsigned>(m_o.maxInFlight + 16));
    if (!m_o.user.empty())
        mosquitto_username_pw_set(m_mosq, m_o.user.c_str(), m_o.password.empty() ? nullptr : m_o.password.c_str());
    if (!m_o.caFile.empty()) {
        int rc = mosquitto_tls_set(m_mosq, m_o.caFile.c_str(), nullptr, m_o.certFile.empty() ? nullptr : m_o.certFile.c_str(),
                                   m_o.keyFile.empty() ? nullptr : m_o.keyFile.c_str(), nullptr);
        // The 1 has the broker's certificate verified.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            Teardown(std::string("TLS cannot be set up: ") + mosquitto_strerror(rc), std::chrono::milliseconds(30000));
            return;
        }
    }
    // The Last Will: the broker publishes this retained "offline" itself when the connection ends
    // without a proper disconnect.
    const std::string will = StateJson(-1, m_o.logger, "offline");
    const std::string& stateTopic = m_topics.state;
    if (m_protocol == MQTT_PROTOCOL_V5)
        mosquitto_will_set_v5(m_mosq, stateTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true, nullptr);
    else
        mosquitto_will_set(m_mosq, stateTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
    m_connectStarted = Clock::now();
    const int rc = mosquitto_connect_async(m_mosq, m_o.host.c_str(), m_o.port, static_cast<int>(m_o.keepAliveSeconds));
    if (rc != MOSQ_ERR_SUCCESS) {
        const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        Teardown("the broker " + m_o.host + ":" + std::to_string(m_o.port) + " cannot be reached: " + why, m_backoff);
        // Doubled after its use: retries come after 1, 2 and 4 seconds, then every 5, until a
        // connection is accepted.
        m_backoff = std::min(m_backoff * 2, std::chrono::milliseconds(5000));
    }
}

// Ends the connection, if there is one, and puts all unconfirmed work back to unsent. It serves
// failures at any stage, so m_mosq may be null; Run connects again once `retry` has passed.
void CMqttPublisher::Impl::Teardown(const std::string& problem, std::chrono::milliseconds retry) {
    if (m_mosq) {
        mosquitto_destroy(m_mosq);  // whatever it still held is sent again from the log
        m_mosq = nullptr;
    }
    m_connected = false;
    // Without a connection no live message is due, so readings need not wake the thread.
    m_feed.CancelReadingWake();
    m_inFlight.clear();
    m_recordsInFlight = 0;
    for (Log& l : m_logs) {
        // `ahead` is forgotten too: records confirmed beyond a gap go out a second time, which QoS
        // 1 allows, and the order is kept.
        l.next = l.acked + 1;
        l.ahead.clear();
    }
    for (Alarm& a : m_alarms)
        a.sent = false;
    m_statePublished.clear();
    if (!problem.empty())
        m_problem = problem;
    m_nextAttempt = Clock::now() + retry;
}

// One round of publishing, called only while connected: state, records, alarms, then compliance
// and live values. A failed Publish ends the round at once; what was not handed over stays due.
void CMqttPublisher::Impl::Work(bool draining) {
    // The state first (a consumer reads it before the records), then the records in order.
    const auto now = Clock::now();
    const std::uint64_t readingSeq = m_feed.ReadingSequence();
    if (readingSeq != m_readingSeq) {
        m_readingSeq = readingSeq;
        m_readingSeqSeen = now;
    }
    // The live message only for a new reading, once a second.
    const bool fresh = readingSeq != m_liveSeq;
    const bool liveDue = fresh && CLiveFeed::SteadyNowMs() >= m_nextLiveMs;
    // A device gone quiet shows only in a snapshot, so one is taken while it might be silent.
    const bool maybeSilent = readingSeq > 0 && m_state != "device-silent" &&
                             now - m_readingSeqSeen >= std::chrono::milliseconds(CLiveFeed::kSilentAfterMs);
    LiveSnapshot& snapshot = m_snapshot;
    bool haveSnapshot = false;
    const bool recordWake = m_recordWake.exchange(false, std::memory_order_acq_rel);
    // A snapshot is built only when something needs it. After a connect m_statePublished is empty,
    // which forces one, so the state is known before it is published.
    if (liveDue || maybeSilent || recordWake || m_statePublished.empty()) {
        m_feed.Snapshot(snapshot, 0);
        haveSnapshot = true;
        // Before the first reading the feed knows no logging yet: a log of ours runs.
        const bool logging = snapshot.haveReadings
                                 ? snapshot.recording
                                 : std::any_of(m_logs.begin(), m_logs.end(), [](const Log& l) { return l.current; });
        // While draining, the state stays as it was; Run publishes the final "idle" itself.
        if (!draining)
            m_state = snapshot.haveReadings && !snapshot.deviceAnswering ? "device-silent"
                      : logging                                          ? "recording"
                                                                          : "idle";
    }
    if (m_state != m_statePublished) {
        int mid = 0;
        if (!Publish(m_topics.state, StateJson(SentMs(), m_o.logger, m_state), 1, true, &mid))
            return;
        // Entered after the publish, as the id is known only then. The answer can't come earlier,
        // since it is read in Wait on this same thread.
        m_inFlight[mid] = InFlight{};
        m_statePublished = m_state;
    }

    bool backlog = false;
    std::vector<LogRecord> batch;
    for (Log& l : m_logs) {
        if (l.broken)
            continue;
        // The limit covers the records of all logs together. A slow broker thus holds back further
        // records instead of letting them pile up in the library.
        if (m_recordsInFlight >= m_o.maxInFlight) {
            backlog = true;
            break;
        }
        if (!Fetch(l, l.next, m_o.maxInFlight - m_recordsInFlight, batch))
            continue;
        for (const LogRecord& r : batch) {
            // A record carries seconds since the log's start: a start of 1000 and 60 elapsed give
            // 1060 as its time.
            const HistoryRecord h{l.id.start + static_cast<std::int64_t>(r.elapsed), r};
            int mid = 0;
            if (!Publish(m_topics.record, PublishedRecordJson(SentMs(), m_o.logger, l.id, l.next, h), 1, false, &mid))
                return;
            m_inFlight[mid] = InFlight{Kind::Record, l.serial, l.next};
            ++m_recordsInFlight;
            ++l.next;
        }
        // Later logs have to wait until this one is handed over in full, which keeps the records
        // in order across files.
        if (l.next <= l.count) {
            backlog = true;
            break;
        }
        if (l.acked < l.count)
            backlog = backlog || !l.current;  // an earlier file is not yet through
    }
    // A finished file whose records are all acknowledged is done with.
    while (!m_logs.empty() && !m_logs.front().current &&
           (m_logs.front().broken || (m_logs.front().loaded && m_logs.front().acked >= m_logs.front().count))) {
        m_logs.front().cursorDirty = true;
        SaveCursor(m_logs.front(), true);
        m_logs.pop_front();
    }

    for (Alarm& a : m_alarms) {
        if (a.sent)
            continue;
        int mid = 0;
        if (!Publish(m_topics.alarm, AlarmJson(SentMs(), m_o.logger, a.alarm), 1, false, &mid))
            return;
        m_inFlight[mid] = InFlight{Kind::Alarm, 0, a.id};
        a.sent = true;
    }

    // Live values and compliance give way to records still to be caught up. Nothing is marked as
    // sent here, so both remain due.
    if (backlog || draining || !haveSnapshot)
        return;
    // Compared by sequence instead of the record wake, so a change that came during a backlog is
    // still published later.
    if (snapshot.complianceActive && m_feed.RecordSequence() != m_complianceSeq) {
        m_complianceSeq = m_feed.RecordSequence();
        int mid = 0;
        if (!Publish(m_topics.compliance, ComplianceJson(snapshot), 1, true, &mid))
            return;
        m_inFlight[mid] = InFlight{};
    }
    if (liveDue && snapshot.haveReadings && snapshot.readingSteadyMs >= m_nextLiveMs) {
        m_liveSeq = readingSeq;
        // The next with the reading a second after this one's (and not sooner
        // after this message, should it have waited): the readings' own pace,
        // which a little early reading still keeps.
        constexpr std::int64_t kEarly = 25;
        const std::int64_t interval = m_o.liveIntervalMs;
        // With an interval of 1000, a reading at 10000 sent at 10010 gives max(10000, 9985) + 975
        // = 10975, so a reading at 10990 still counts. Sent late at 10600, it gives 10575 + 975 =
        // 11550.
        m_nextLiveMs = std::max(snapshot.readingSteadyMs, CLiveFeed::SteadyNowMs() - kEarly) + interval - kEarly;
        m_liveJson = LiveJson(snapshot, std::move(m_liveJson));
        // QoS 0 and not retained: a lost live message is simply followed by the next, so no id is
        // kept.
        if (!Publish(m_topics.live, m_liveJson, 0, false, nullptr))
            return;
    }
}

void CMqttPublisher::Impl::UpdateStatus() {
    std::uint64_t waiting = 0;
    std::vector<LogRecord> none;
    for (Log& l : m_logs) {
        if (l.current)
            Fetch(l, l.count + 1, 0, none);  // the count only
        if (!l.broken && l.count > l.acked)
            waiting += l.count - l.acked;
    }
    std::lock_guard<std::mutex> g(m_statusMutex);
    m_status.connected = m_connected;
    // 5 or 4 is the protocol level on the wire, where 4 stands for MQTT 3.1.1; 0 means not
    // connected.
    m_status.protocol = m_connected ? (m_protocol == MQTT_PROTOCOL_V5 ? 5 : 4) : 0;
    m_status.waiting = waiting;
    m_status.acknowledged = m_acknowledged;
    m_status.problem = m_connected ? std::string() : m_problem;
}

// The thread's loop. Each pass takes input, saves cursors, updates the status, then waits and
// looks at what the callbacks left. The order of the checks after Wait matters: a refused
// connection or message usually comes with a lost connection too, and the more exact reason has to
// win.
void CMqttPublisher::Impl::Run() {
    Clock::time_point drainUntil{};
    bool draining = false;
    for (;;) {
        TakeInput();
        if (m_stop.load() && !draining) {
            // From the stop on, five seconds remain to send and confirm what is left. Without a
            // connection the loop ends at once, and the cursors leave the rest to a later run.
            draining = true;
            drainUntil = Clock::now() + std::chrono::seconds(5);
        }
        if (draining) {
            std::uint64_t unacked = 0;
            for (Log& l : m_logs)
                unacked += l.broken ? 0 : (l.count > l.acked ? l.count - l.acked : 0);
            if (!m_connected || Clock::now() >= drainUntil || (unacked == 0 && m_alarms.empty()))
                break;
        }
        for (Log& l : m_logs)
            SaveCursor(l, false);  // connected or not: what was acknowledged is kept
        UpdateStatus();
        if (!m_mosq) {
            if (Clock::now() < m_nextAttempt) {
                // New input ends this sleep too, so a new log gets its cursor even while the
                // broker is away.
                Wait(NextWake(draining, drainUntil));
                continue;
            }
            Connect();
            continue;
        }
        // The thread sleeps until there is something to do.
        const int rc = Wait(NextWake(draining, drainUntil));
        if (m_connectRc > 0 && !m_connected) {
            // Code 1 is how a 3.1.1 broker refuses an unknown protocol version; a broker that
            // knows MQTT 5 has its own code for it. Either way the next attempt follows at once
            // with 3.1.1.
            const bool oldBroker = m_protocol == MQTT_PROTOCOL_V5 &&
                                   (m_connectRc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || m_connectRc == 1);
            const std::string why = m_protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(m_connectRc)
                                                                   : mosquitto_connack_string(m_connectRc);
            if (oldBroker)
                m_protocol = MQTT_PROTOCOL_V311;  // a 3.1.1 broker: its acknowledgements say less
            Teardown("the broker refused the connection: " + why,
                     oldBroker ? std::chrono::milliseconds(0) : std::chrono::milliseconds(5000));
            continue;
        }
        if (!m_refusal.empty()) {
            // Trying again at once would most likely meet the same refusal, so this wait has its
            // own option instead of m_backoff.
            Teardown(m_refusal, std::chrono::seconds(m_o.refusedRetrySeconds));
            continue;
        }
        if (rc != MOSQ_ERR_SUCCESS || m_lost) {
            const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
            Teardown(m_problem.empty() || rc != MOSQ_ERR_SUCCESS
                         ? "the broker " + m_o.host + ":" + std::to_string(m_o.port) + " cannot be reached: " + why
                         : m_problem,
                     m_backoff);
            m_backoff = std::min(m_backoff * 2, std::chrono::milliseconds(5000));
            continue;
        }
        if (!m_connected) {
            // The connect was only started, and a host that stays silent gives no error, so the
            // wait for its answer is limited here.
            if (Clock::now() - m_connectStarted > std::chrono::seconds(10))
                Teardown("the broker " + m_o.host + ":" + std::to_string(m_o.port) + " does not answer", m_backoff);
            continue;
        }
        Work(draining);
        if (m_connected && !draining)
            m_feed.WakeAtReading(m_nextLiveMs);  // the reading that brings the next live message wakes the thread
    }
    // A clean end: "idle" replaces the Last Will.
    if (m_mosq && m_connected) {
        int mid = 0;
        // Only the answer to the final state matters now. Answers for older messages no longer
        // find an entry; records among them stay unconfirmed in the cursor.
        m_inFlight.clear();
        if (Publish(m_topics.state, StateJson(SentMs(), m_o.logger, "idle"), 1, true, &mid)) {
            m_inFlight[mid] = InFlight{};
            const auto until = Clock::now() + std::chrono::seconds(2);
            while (m_inFlight.count(mid) && Clock::now() < until && Wait(until) == MOSQ_ERR_SUCCESS) {
            }
        }
        // A proper disconnect makes the broker drop the Last Will, so "offline" doesn't replace
        // the "idle" just sent. The loop call after it gives the library up to 50 ms to get the
        // packet out.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop(m_mosq, 50, 1);
    }
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_connected = false;
    for (Log& l : m_logs) {
        // Cleared before saving, because SaveCursor never marks a current log as complete.
        l.current = false;  // the run is over: a later one takes up what is left
        l.cursorDirty = true;
        SaveCursor(l, true);
    }
    UpdateStatus();
}

CMqttPublisher::CMqttPublisher(CMeasuringSession& session, const CLiveFeed& feed, MqttOptions options)
    : m_impl(std::make_unique<Impl>(session, feed, std::move(options))) {}
CMqttPublisher::~CMqttPublisher() = default;
bool CMqttPublisher::Start(const std::string& logFolder, std::string& error) { return m_impl->Start(logFolder, error); }
void CMqttPublisher::Stop() { m_impl->Stop(); }
void CMqttPublisher::OnLogFile(const std::string& path) { m_impl->OnLogFile(path); }
void CMqttPublisher::OnRecord() { m_impl->OnRecord(); }
void CMqttPublisher::OnAlarm(const compliance::ComplianceAlarm& alarm) { m_impl->OnAlarm(alarm); }
MqttStatus CMqttPublisher::Status() const { return m_impl->Status(); }
const std::string& CMqttPublisher::Prefix() const { return m_impl->Prefix(); }

}  // namespace remote
