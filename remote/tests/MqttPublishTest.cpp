// kalvora-cli record --mqtt against a real broker (mosquitto with a password
// file and an ACL, once over TLS) reading the simulator: what is published,
// that it equals the log, the Last Will, the ACL, and nothing lost across a
// broker outage or a killed recorder.

#include "base/MainSettings.h"
#include "log/CLeqData.h"
#include "remote/LiveFormat.h"
#include "remote/MqttPublisher.h"
#include "remote/tests/MqttBroker.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using mqtttest::Broker;
using mqtttest::Field;
using mqtttest::Message;
using mqtttest::Subscriber;

// Gives the one-decimal text that payload values are compared with. A value such as -0.04 prints
// as "-0.0" and becomes "0.0".
std::string Db(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return std::string(buf) == "-0.0" ? "0.0" : buf;
}

// Compares the whole topic and keeps the order of arrival, so front() is the oldest message and
// back() the newest.
std::vector<Message> On(const std::vector<Message>& all, const std::string& topic) {
    std::vector<Message> out;
    for (const Message& m : all)
        if (m.topic == topic)
            out.push_back(m);
    return out;
}

// The record indexes of one log in the order they arrived, repeats included.
std::vector<long> Indexes(const std::vector<Message>& records, const std::string& file) {
    // Each record of this file must carry an index: std::stol throws on the empty text Field
    // returns for a missing key.
    std::vector<long> out;
    for (const Message& m : records)
        if (Field(m.payload, "file") == file)
            out.push_back(std::stol(Field(m.payload, "index")));
    return out;
}

// Every index from 1 to `count` arrived, and a repeat never went back past a newer one's first arrival.
void ExpectEveryIndexInOrder(const std::vector<long>& arrived, std::size_t count) {
    // QoS 1 may deliver a message twice, so only first arrivals are judged: 1,2,3,2,3,4 passes
    // with count 4, while 1,3,2 fails at the second new record.
    std::vector<long> firsts;
    std::set<long> seen;
    for (const long i : arrived)
        if (seen.insert(i).second)
            firsts.push_back(i);
    ASSERT_EQ(firsts.size(), count);
    for (std::size_t k = 0; k < firsts.size(); ++k)
        EXPECT_EQ(firsts[k], static_cast<long>(k + 1)) << "the " << k + 1 << "th new record";
}

// The log a recorder's output names ("Log file: PATH").
std::string LogFileOf(const std::string& output) {
    // 10 is the length of "Log file: "; the path runs from there to the end of the line.
    const std::size_t at = output.find("Log file: ");
    return at == std::string::npos ? "" : output.substr(at + 10, output.find('\n', at) - at - 10);
}

// Each test gets its own simulator, directory and settings. The broker is left to the test, which
// calls StartBroker first and then starts recorders against it.
class MqttPublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("mosquitto") || !testsupport::HaveProgram("mosquitto_sub"))
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed";
        // Saved before a recorder process starts. The record counts and the elapsed step of 1
        // checked in the tests rest on this interval.
        MainSettings s;
        LoadMainSettings(s);
        s.record.logInterval = 1.0;  // a record a second
        ASSERT_TRUE(SaveMainSettings(s));
        ASSERT_TRUE(testsupport::StartDevSim(m_sim, m_simPort, {"--scenario", "club"})) << m_sim.output();
    }

    // The broker (over TLS when asked) and the control subscriber on it.
    ::testing::AssertionResult StartBroker(bool tls = false) {
        // Builds a new Broker with its own port and files. A test that only restarts the broker
        // calls m_broker->Start() instead, which keeps port and stored sessions. The subscriber is
        // up before a recorder runs, so it sees the first messages as well.
        m_broker.emplace(m_dir, tls);
        if (!m_broker->Start())
            return ::testing::AssertionFailure() << m_broker->output();
        if (!m_sub.Start(*m_broker))
            return ::testing::AssertionFailure() << "mosquitto_sub did not start";
        return ::testing::AssertionSuccess();
    }

    // Records `seconds` against the broker and ends well.
    void RunRecorder(const std::string& user, const std::string& log, int seconds, std::vector<std::string> extra = {}) {
        // A failed ASSERT leaves only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. m_output is set only after an exit code of 0.
        testsupport::ChildProcess cli;
        ASSERT_TRUE(cli.Start(Recorder(*m_broker, user, log, seconds, std::move(extra))));
        ASSERT_EQ(cli.Wait(40s), 0) << cli.output();
        m_output = cli.output();
    }

    // Reads back the cursor file kept for the log. Callers expect the record count and true after
    // full delivery, 0 and false when the broker refused the records.
    static void ExpectCursor(const std::string& log, std::uint64_t acked, bool complete,
                             const std::string& prefix = "kalvora/stage1") {
        remote::MqttCursor cursor;
        ASSERT_TRUE(remote::ReadCursor(remote::CursorPath(log), cursor)) << log;
        EXPECT_EQ(cursor.prefix, prefix);
        EXPECT_EQ(cursor.acked, acked);
        EXPECT_EQ(cursor.complete, complete);
    }

    // Builds the command line without running it. With `seconds` 0 there is no --seconds, and the
    // caller must end the recorder by a signal. `extra` goes last, after the TLS option.
    std::vector<std::string> Recorder(const Broker& broker, const std::string& user, const std::string& log,
                                      int seconds, std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {testsupport::CliPath(), "record", "--device", "127.0.0.1:" + std::to_string(m_simPort),
                                      "-o", log, "--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--mqtt-user",
                                      user, "--mqtt-password-file", broker.PasswordFile(user), "--logger-name", user};
        if (seconds > 0)
            a.insert(a.end(), {"--seconds", std::to_string(seconds)});
        if (broker.tls())
            a.insert(a.end(), {"--mqtt-tls-ca", broker.caFile()});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    // Goes by the log on disk: each of its records must have been published, with the same values
    // in text form.
    static void ExpectRecordsEqualTheLog(const std::vector<Message>& records, const std::string& path) {
        CLeqData log;
        bool noData = false;
        ASSERT_TRUE(log.Load(path, noData)) << log.getError();
        const std::string file = remote::LogFileName(path);
        // Keyed by index, so a record delivered twice counts once and its later payload is the one
        // compared.
        std::map<long, std::string> byIndex;
        for (const Message& m : records)
            if (Field(m.payload, "file") == file)
                byIndex[std::stol(Field(m.payload, "index"))] = m.payload;
        ASSERT_EQ(byIndex.size(), log.RecordCount());
        for (const auto& [index, json] : byIndex) {
            // Published indexes start at 1 and the vector at 0: index 1 is records[0].
            const LogRecord& r = log.records[static_cast<std::size_t>(index - 1)];
            SCOPED_TRACE(json);
            EXPECT_EQ(Field(json, "start_s"), std::to_string(log.header.startTime));
            EXPECT_EQ(Field(json, "elapsed_s"), std::to_string(r.elapsed));
            // Field takes the first "time" it finds, so the text is cut to begin at the "record"
            // object; a "time" ahead of it would otherwise be read.
            EXPECT_EQ(Field(json.substr(json.find("\"record\":")), "time"),
                      remote::IsoLocalTime(log.header.startTime + r.elapsed));
            EXPECT_EQ(Field(json, "leq"), Db(r.intervalLeq));
            EXPECT_EQ(Field(json, "lmax"), Db(r.levelMax));
            EXPECT_EQ(Field(json, "lmin"), Db(r.levelMin));
            EXPECT_EQ(Field(json, "lcpeak"), Db(r.lcPeak));
            EXPECT_EQ(Field(json, "session_leq"), Db(r.sessionLeq));
        }
    }

    // Members are destroyed in reverse order: the subscriber stops before the broker, and the
    // directory, to which Broker holds a reference, outlives both.
    testsupport::TempDir m_dir;
    testsupport::ScopedSettingsDir m_settings;
    testsupport::ChildProcess m_sim;
    int m_simPort = 0;
    std::optional<Broker> m_broker;
    Subscriber m_sub;
    std::string m_output;  // of the last RunRecorder
};

// The parameter says whether the broker runs over TLS; the same test body serves both cases.
class MqttPublishOverTest : public MqttPublishTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MqttPublishOverTest, LiveRecordStateAlarmAndComplianceArriveAndTheRecordsEqualTheLog) {
    ASSERT_TRUE(StartBroker(GetParam()));
    const std::string log = m_dir.file("stage1.leq");
    // The profile given here is the one the compliance and alarm payloads must name further down.
    ASSERT_NO_FATAL_FAILURE(RunRecorder("stage1", log, 6, {"--profile", "ch-v-nissg", "--class", "93"}));
    // The recorder has exited, but its last messages may still be on their way through the broker.
    // The idle state closes the run, so Messages is read only after it.
    ASSERT_TRUE(m_sub.WaitFor("/state", "\"idle\"", 10s)) << m_output;
    EXPECT_NE(m_output.find("MQTT: connected to the broker (MQTT 5)"), std::string::npos) << m_output;

    const std::vector<Message> all = m_sub.Messages();
    const auto live = On(all, "kalvora/stage1/live");
    // A 6 s run at one message a second gives about 6; the bounds of 3 and 9 leave room for start
    // and end.
    EXPECT_GE(live.size(), 3u);
    EXPECT_LE(live.size(), 9u);  // at most once a second
    for (const Message& m : live) {
        EXPECT_EQ(Field(m.payload, "schema"), "kalvora.live/1");
        EXPECT_EQ(Field(m.payload, "logger"), "stage1");
    }
    const auto states = On(all, "kalvora/stage1/state");
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(Field(states.front().payload, "state"), "recording");
    EXPECT_EQ(Field(states.back().payload, "state"), "idle");
    const auto records = On(all, "kalvora/stage1/record");
    // The expected count is the number of messages itself, so with an undisturbed broker a single
    // repeat fails here. Whether the log holds just as many is checked by the next call.
    ExpectEveryIndexInOrder(Indexes(records, "stage1.leq"), records.size());
    ExpectRecordsEqualTheLog(records, log);
    EXPECT_FALSE(On(all, "kalvora/stage1/compliance").empty());
    EXPECT_NE(On(all, "kalvora/stage1/compliance").back().payload.find("\"profile\":\"ch-v-nissg\""), std::string::npos);
    const auto alarms = On(all, "kalvora/stage1/alarm");
    ASSERT_FALSE(alarms.empty());
    EXPECT_NE(alarms.front().payload.find("\"text\":\"Compliance alarm, profile ch-v-nissg"), std::string::npos);

    // Retained: a later subscriber is told the state and the evaluation at once.
    Subscriber late;
    // A different client id keeps the first subscriber connected, as a broker drops the older of
    // two clients with one id. Without a persistent session nothing is queued for it, so what it
    // gets from the finished run was retained.
    ASSERT_TRUE(late.Start(*m_broker, "watcher-late", false));
    ASSERT_TRUE(late.WaitFor("/compliance", "ch-v-nissg", 5s));
    bool retainedIdle = false;
    for (const Message& m : late.Messages())
        retainedIdle = retainedIdle || (m.topic == "kalvora/stage1/state" && m.retained && Field(m.payload, "state") == "idle");
    EXPECT_TRUE(retainedIdle);
    ExpectCursor(log, records.size(), true);
}

// The generator turns the parameter into the test name's ending, Plain or Tls.
INSTANTIATE_TEST_SUITE_P(Broker, MqttPublishOverTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Tls" : "Plain"; });

TEST_F(MqttPublishTest, ALoggerCannotPublishUnderAnotherLoggersPrefix) {
    ASSERT_TRUE(StartBroker());
    const std::string log = m_dir.file("intruder.leq");
    // stage1 logs in with its own valid password and only the topic is foreign. RunRecorder still
    // demands exit code 0: a refused publish must not fail the recording.
    ASSERT_NO_FATAL_FAILURE(RunRecorder("stage1", log, 4, {"--mqtt-topic", "kalvora/stage2"}));
    // rfind with position 0 can match only at the start of the topic, where it returns 0.
    for (const Message& m : m_sub.Messages())
        EXPECT_NE(m.topic.rfind("kalvora/stage2/", 0), 0u) << m.topic;
    // MQTT 5 tells the refusal: the records are not taken as stored.
    EXPECT_NE(m_output.find("refused"), std::string::npos) << m_output;
    ExpectCursor(log, 0, false, "kalvora/stage2");
}

TEST_F(MqttPublishTest, TheLastWillOnSigkillAndTheNextRunPublishesTheUnacknowledgedTail) {
    ASSERT_TRUE(StartBroker());
    testsupport::ChildProcess first;
    // With 0 seconds the recorder runs until it is killed.
    ASSERT_TRUE(first.Start(Recorder(*m_broker, "stage1", m_dir.file("night.leq"), 0)));
    ASSERT_TRUE(m_sub.WaitFor("/record", "\"index\":2", 20s)) << first.output();
    // SIGKILL can't be caught, so the recorder has no chance to announce its end; the "offline"
    // state has to come from the broker, as the Will.
    first.Kill(SIGKILL);
    first.Wait(5s);
    ASSERT_TRUE(m_sub.WaitFor("/state", "\"offline\"", 60s)) << m_broker->output();

    // The broker goes away, records are written that it never saw, and the recorder dies.
    testsupport::ChildProcess second;
    ASSERT_TRUE(second.Start(Recorder(*m_broker, "stage1", m_dir.file("night.leq"), 0)));
    ASSERT_TRUE(second.WaitForLine("Log file:", 20s)) << second.output();
    // The same -o path is asked for again while night.leq exists, so the name in use is taken from
    // the output: night(1).leq.
    const std::string path = LogFileOf(second.output());
    ASSERT_EQ(remote::LogFileName(path), "night(1).leq");
    ASSERT_TRUE(m_sub.WaitFor("/record", "\"index\":1", 20s));
    // A clean stop lets mosquitto save its sessions and retained messages to the persistence
    // directory, from which the next Start loads them.
    ASSERT_EQ(m_broker->Stop(), 0);
    ASSERT_TRUE(second.WaitForLine("records wait", 20s)) << second.output();
    // At a record a second this adds about four records that exist only in the log when the
    // recorder is killed.
    std::this_thread::sleep_for(4s);
    second.Kill(SIGKILL);
    second.Wait(5s);

    ASSERT_TRUE(m_broker->Start()) << m_broker->output();
    // A third run with the same prefix has to send the rest of night(1).leq besides its own log.
    ASSERT_NO_FATAL_FAILURE(RunRecorder("stage1", m_dir.file("night.leq"), 3));
    // WaitFor also matches old messages, but both earlier recorders were killed before a normal
    // end, so this "idle" belongs to the third run.
    ASSERT_TRUE(m_sub.WaitFor("/state", "\"idle\"", 10s));

    CLeqData killed;
    bool noData = false;
    ASSERT_TRUE(killed.Load(path, noData)) << path;
    ASSERT_GE(killed.RecordCount(), 4u);
    const auto records = On(m_sub.Messages(), "kalvora/stage1/record");
    // Filtering by file leaves out the other two logs. A record sent but not acknowledged before
    // the kill may come twice, which this check allows.
    ExpectEveryIndexInOrder(Indexes(records, remote::LogFileName(path)), killed.RecordCount());
    ExpectRecordsEqualTheLog(records, path);
    ExpectCursor(path, killed.RecordCount(), true);
}

// The broker is stopped for 20 s during a log (60 s in the field; 20 s keeps the
// suite short) while a persistent QoS 1 subscriber waits.
TEST_F(MqttPublishTest, ABrokerOutageLosesNoRecord) {
    ASSERT_TRUE(StartBroker());
    const std::string log = m_dir.file("outage.leq");
    testsupport::ChildProcess cli;
    ASSERT_TRUE(cli.Start(Recorder(*m_broker, "stage1", log, 32)));
    ASSERT_TRUE(m_sub.WaitFor("/record", "\"index\":3", 20s)) << cli.output();
    ASSERT_EQ(m_broker->Stop(), 0);
    ASSERT_TRUE(cli.WaitForLine("records wait", 20s)) << cli.output();
    std::this_thread::sleep_for(20s);
    ASSERT_TRUE(m_broker->Start()) << m_broker->output();
    // The time allowed covers the rest of the 32 s run and the sending of what piled up during the
    // outage.
    ASSERT_EQ(cli.Wait(60s), 0) << cli.output();
    ASSERT_TRUE(m_sub.WaitFor("/state", "\"idle\"", 20s)) << cli.output();

    CLeqData data;
    bool noData = false;
    ASSERT_TRUE(data.Load(log, noData));
    // 32 s at a record a second, less two for start and end.
    ASSERT_GE(data.RecordCount(), 30u);
    // Neighbouring records must lie exactly 1 s apart, which shows that the recording itself
    // didn't pause while the broker was gone.
    for (std::size_t i = 1; i < data.RecordCount(); ++i)
        EXPECT_EQ(data.records[i].elapsed - data.records[i - 1].elapsed, 1u) << "record " << i;
    const auto records = On(m_sub.Messages(), "kalvora/stage1/record");
    ExpectEveryIndexInOrder(Indexes(records, "outage.leq"), data.RecordCount());
    ExpectRecordsEqualTheLog(records, log);
    ExpectCursor(log, data.RecordCount(), true);
}

// The thread sleeps between readings: the device going quiet must still show
// as "device-silent" (with no live message while nothing new is read), and its
// coming back as "recording" with live messages again.
TEST_F(MqttPublishTest, TheStateFollowsTheDeviceGoingQuietAndComingBack) {
    ASSERT_TRUE(StartBroker());
    testsupport::ChildProcess cli;
    ASSERT_TRUE(cli.Start(Recorder(*m_broker, "stage1", m_dir.file("quiet.leq"), 0)));
    ASSERT_TRUE(m_sub.WaitFor("/live", "\"answering\":true", 20s)) << cli.output();
    // Looks at the newest state only. WaitFor would not do here, since the second wait for
    // "recording" would be met by the message from before the silence.
    const auto newestState = [this] {
        const auto states = On(m_sub.Messages(), "kalvora/stage1/state");
        return states.empty() ? std::string() : Field(states.back().payload, "state");
    };
    // 200 pauses of 100 ms make about 20 s. The state is read once more at the end, so a change
    // during the last pause still counts.
    const auto waitForState = [&](const std::string& state) {
        for (int i = 0; i < 200 && newestState() != state; ++i)
            std::this_thread::sleep_for(100ms);
        return newestState() == state;
    };
    ASSERT_TRUE(waitForState("recording"));

    m_sim.Kill(SIGUSR1);  // the simulator stops answering
    ASSERT_TRUE(waitForState("device-silent")) << cli.output();
    // Counted only once "device-silent" has arrived, so live messages sent before it are included.
    // The 3 s that follow would bring about three more if publishing went on.
    const std::size_t lives = On(m_sub.Messages(), "kalvora/stage1/live").size();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(On(m_sub.Messages(), "kalvora/stage1/live").size(), lives) << "live messages without a new reading";

    // The same signal switches the simulator back.
    m_sim.Kill(SIGUSR1);  // answering again
    ASSERT_TRUE(waitForState("recording")) << cli.output();
    // Waits up to about 5 s for one live message beyond the earlier count.
    for (int i = 0; i < 50 && On(m_sub.Messages(), "kalvora/stage1/live").size() <= lives; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_GT(On(m_sub.Messages(), "kalvora/stage1/live").size(), lives);
    // Here the recorder is stopped, not killed: it must exit with 0 and publish "idle" itself,
    // where a killed one leaves "offline".
    EXPECT_EQ(cli.Stop(), 0) << cli.output();
    EXPECT_TRUE(waitForState("idle"));
}

}  // namespace
