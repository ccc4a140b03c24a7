#pragma once
// Publishing to an MQTT broker, on a thread of its own: the owner only wakes it
// (a record, a next file, an alarm); the thread reads the live feed and the log.
// Between those it sleeps until the broker's socket is ready or something falls
// due (the next live message, a keep-alive, a reconnection), and it builds the
// live message only when a reading came since the last.
//
// Topics under the prefix (default "kalvora/<logger>"):
//   live        the live snapshot, QoS 0, at most once a second
//   record      each log record once it is on disk, QoS 1, with the log's identity and index
//   state       retained: "recording", "idle", "device-silent"; "offline" as the Last Will
//   alarm       each alarm of the live compliance, QoS 1
//   compliance  retained: the evaluation after each record
//
// Nothing is handed to the client library while the broker cannot be reached;
// each connection gets a fresh client, so the library never resends on its own.
// The log is the queue: after a reconnect the records the broker did not
// acknowledge are published again in order, read from the log, before live
// publishing resumes. A cursor file beside each log ("<log>.mqtt") keeps the
// last acknowledged index (at most 30 s behind, and exact at the file's end),
// so a later run publishes an unacknowledged tail first.

#include "profiles/CLiveCompliance.h"
#include "remote/LiveFormat.h"
#include "remote/LiveSnapshot.h"

#include <cstdint>
#include <memory>
#include <string>

class CMeasuringSession;

namespace remote {

struct MqttOptions {
    std::string host;
    std::uint16_t port = 0;  // 0: 1883, or 8883 with TLS
    // TLS when a CA file is given; the broker's certificate and host name are verified.
    std::string caFile, certFile, keyFile;
    std::string user, password;
    std::string clientId;  // "": "kalvora-" and the logger's name
    std::string prefix;    // "": "kalvora/" and the logger's name
    std::string logger;    // the name the messages carry
    unsigned keepAliveSeconds = 30;
    unsigned liveIntervalMs = 1000;
    std::size_t maxInFlight = 32;           // QoS 1 records unacknowledged at once
    unsigned refusedRetrySeconds = 30;      // after the broker refused a record
};

struct MqttStatus {
    bool connected = false;
    int protocol = 0;            // 5 or 4 (3.1.1) while connected
    std::uint64_t waiting = 0;   // records not yet acknowledged, of every log
    std::uint64_t acknowledged = 0;  // in this run
    std::string problem;         // why the broker cannot be reached ("" when it can)
};

// The cursor beside a log.
struct MqttCursor {
    std::string prefix;
    std::int64_t start = 0;      // the log's start time
    std::uint64_t acked = 0;     // records 1..acked are acknowledged
    bool complete = false;       // the log is finished and every record acknowledged
};
std::string CursorPath(const std::string& logPath);
bool ReadCursor(const std::string& path, MqttCursor& cursor);
bool WriteCursor(const std::string& path, const MqttCursor& cursor, std::string* error);

// "kalvora/" and the logger's name, with the characters a topic level cannot hold replaced.
std::string DefaultTopicPrefix(const std::string& logger);
// "" when `prefix` can be published under; otherwise why not.
std::string CheckTopicPrefix(const std::string& prefix);
// HOST[:PORT] of --mqtt; false with a reason.
bool ParseBrokerAddress(const std::string& text, std::string& host, std::uint16_t& port, std::string& error);
// The first line of a file only its owner may read (a password file); false with a reason.
bool SecretFromFile(const std::string& path, std::string& secret, std::string& error);

class CMqttPublisher {
public:
    CMqttPublisher(CMeasuringSession& session, const CLiveFeed& feed, MqttOptions options);
    ~CMqttPublisher();
    CMqttPublisher(const CMqttPublisher&) = delete;
    CMqttPublisher& operator=(const CMqttPublisher&) = delete;

    // Checks the options and starts the thread (the broker need not answer yet);
    // false with a one-line reason. `logFolder`: where the cursors of earlier
    // runs are looked for (the folder of the log this run writes).
    bool Start(const std::string& logFolder, std::string& error);
    // Publishes what is still waiting for a few seconds, "idle", and disconnects.
    void Stop();

    // ---- the owner's thread: short, never blocks on the network ----
    void OnLogFile(const std::string& path);
    void OnRecord();
    void OnAlarm(const compliance::ComplianceAlarm& alarm);

    MqttStatus Status() const;
    const std::string& Prefix() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace remote
