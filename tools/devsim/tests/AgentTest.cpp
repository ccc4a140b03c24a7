// The simulator as a peer: started on loopback and a free port, driven with the stock
// net-snmp command-line tools.

#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/SimDevice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using testsupport::ChildProcess;

namespace {

// The trailing .0 names the single instance of a scalar object. GET needs it, and a walk prints it
// too, so the same text can be sent and compared.
const std::string kLogger = ".1.3.6.1.4.1.32473.1.1.1.24.0";
const std::string kSplFast = ".1.3.6.1.4.1.32473.1.1.1.1.0";
const std::string kWeighting = ".1.3.6.1.4.1.32473.1.1.2.1.0";
const std::string kReset = ".1.3.6.1.4.1.32473.1.1.2.3.0";
const std::string kFieldCal = ".1.3.6.1.4.1.32473.1.1.4.12.0";
const std::string kFieldCalDate = ".1.3.6.1.4.1.32473.1.1.4.11.0";
const std::string kSysObjectId = ".1.3.6.1.2.1.1.2.0";
const std::string kSysName = ".1.3.6.1.2.1.1.5.0";
const std::string kSysLocation = ".1.3.6.1.2.1.1.6.0";
const std::string kFirmware = ".1.3.6.1.4.1.32473.1.1.3.3.0";

// rc stays -1 until a command has run, so a default Reply never looks like a success.
struct Reply {
    int rc = -1;
    std::string out;
    // A refused request also ends with a non-zero status, so the word "Timeout" is needed to tell
    // silence from an error answer such as badValue.
    bool TimedOut() const { return rc != 0 && out.find("Timeout") != std::string::npos; }
};

struct Binding {
    std::string type;   // as the tools print it: INTEGER, STRING, Hex-STRING, OID
    std::string value;
};

// "OID = TYPE: value" lines of the tools' -On output.
std::vector<std::pair<std::string, Binding>> Parse(const std::string& out) {
    std::vector<std::pair<std::string, Binding>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find(" = ");
        // Numeric output puts a dot at the start of every identifier. Error text and the "End of
        // MIB" line lack it or the " = ", so they never become rows.
        if (line.empty() || line[0] != '.' || eq == std::string::npos)
            continue;
        const std::string rest = line.substr(eq + 3);
        // Only the first ": " splits type from value, so later colons stay in the value. A row
        // without one, such as the bare "" that net-snmp prints for an empty string, keeps its
        // whole text as the type and gets an empty value.
        const auto colon = rest.find(": ");
        Binding b;
        b.type = colon == std::string::npos ? rest : rest.substr(0, colon);
        // Strings keep the quotes the tools print, which is why the tests compare with "\"Hall
        // B\"" and not with Hall B.
        b.value = colon == std::string::npos ? "" : rest.substr(colon + 2);
        rows.emplace_back(line.substr(0, eq), b);
    }
    return rows;
}

// Anything but exactly one INTEGER row gives -99999, a figure that no test expects, so a timeout
// or an error answer fails the comparison.
long IntegerOf(const Reply& r) {
    const auto rows = Parse(r.out);
    return rows.size() == 1 && rows[0].second.type == "INTEGER" ? std::stol(rows[0].second.value) : -99999;
}

// Reads blank-separated pairs in base 16: "03 CA" gives 3 and 202. A token that does not start as
// a hex number makes stoi throw, which gtest reports as a failure.
std::vector<int> HexBytes(const std::string& text) {
    std::vector<int> bytes;
    std::istringstream in(text);
    std::string h;
    while (in >> h)
        bytes.push_back(std::stoi(h, nullptr, 16));
    return bytes;
}

// Joins two bytes, high byte first, and the cast brings back the sign: 0xFF and 0x9C give -100.
// The index is not checked, so callers first assert that the record has ten bytes.
int Be16(const std::vector<int>& b, int at) {
    return static_cast<std::int16_t>((b[at] << 8) | b[at + 1]);
}

// Each test gets its own simulator process and port. Start has to run before Tool, Get or Set,
// because they build the target address from port.
class DevSimAgent : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so no simulator is started
    // when a tool is absent.
    void SetUp() override {
        for (const char* tool : {"snmpget", "snmpwalk", "snmpset"})
            if (!testsupport::HaveProgram(tool))
                GTEST_SKIP() << "the net-snmp tools (snmpget, snmpwalk, snmpset) are not installed";
        // No MIB files: numeric identifiers only, and no warnings about missing modules.
        setenv("MIBS", "", 1);
        // The final 1 replaces a value already present in the environment; without it a
        // developer's own MIB settings would stay in force.
        setenv("MIBDIRS", "", 1);
    }

    // Fills sim and port for the calls that follow. The child's own output joins the failure
    // message, since it is the likeliest place to find the cause.
    void Start(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(testsupport::StartDevSim(sim, port, extra)) << sim.output();
    }

    // One attempt with a one-second wait: a silent agent costs a test about a second, and no retry
    // can slip past the end of an outage. The 10 s limit only bounds a tool that hangs. Parse
    // depends on -On for its leading dot.
    Reply Tool(const std::string& tool, const std::vector<std::string>& args,
               const std::string& community = "quorden", const std::string& version = "1") {
        std::vector<std::string> argv{tool, "-v" + version, "-c", community, "-On", "-r", "0", "-t", "1",
                                      "127.0.0.1:" + std::to_string(port)};
        // The tools expect the target before the object arguments, so these go last: identifiers
        // for a get, or identifier, type letter and value for a set.
        argv.insert(argv.end(), args.begin(), args.end());
        Reply r;
        r.rc = testsupport::RunCommand(argv, &r.out, 10s);
        return r;
    }
    Reply Get(const std::vector<std::string>& oids) { return Tool("snmpget", oids); }
    // The type is snmpset's letter, "i" for an integer or "s" for a string. On success the tool
    // prints the binding it got back, so IntegerOf works on this reply as well.
    Reply Set(const std::string& oid, const std::string& type, const std::string& value) {
        return Tool("snmpset", {oid, type, value});
    }

    ChildProcess sim;
    int port = 0;
};

TEST_F(DevSimAgent, AnswersAGetOfEveryObjectWithItsType) {
    Start();
    std::vector<std::string> oids;
    for (const auto& def : devsim::DeviceObjects())
        oids.push_back(devsim::OidText(def.oid));
    // All objects go into one request, so row i of the answer can be checked against entry i of
    // the table.
    const Reply r = Get(oids);
    ASSERT_EQ(r.rc, 0) << r.out;
    const auto rows = Parse(r.out);
    ASSERT_EQ(rows.size(), oids.size()) << r.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& def = devsim::DeviceObjects()[i];
        SCOPED_TRACE(def.name);
        EXPECT_EQ(rows[i].first, oids[i]);
        const std::string& type = rows[i].second.type;
        switch (def.type) {
        case devsim::ValueType::Integer: EXPECT_EQ(type, "INTEGER"); break;
        case devsim::ValueType::ObjectId: EXPECT_EQ(type, "OID"); break;
        // The tools print an octet string as text or as hex depending on its bytes, so both forms
        // are right for this type.
        case devsim::ValueType::OctetString:
            EXPECT_TRUE(type == "STRING" || type == "Hex-STRING") << type;
            break;
        }
    }
    // The fixed indexes follow the order of DeviceObjects: 1 is the system object identifier, 7
    // the logger record and 11 the firmware version. They must move if an object is inserted
    // before them.
    EXPECT_EQ(rows[1].second.value, ".1.3.6.1.4.1.32473.1");
    EXPECT_EQ(rows[11].second.value, "\"2.05.1\"");
    EXPECT_EQ(rows[7].second.type, "Hex-STRING");
    const auto logger = HexBytes(rows[7].second.value);
    ASSERT_EQ(logger.size(), 10u);
    // A quiet room: the ten-second Leq between 35 and 45 dB, the peak above it.
    EXPECT_GE(Be16(logger, 6), 350);
    EXPECT_LE(Be16(logger, 6), 450);
    EXPECT_GT(Be16(logger, 8), Be16(logger, 6));
}

TEST_F(DevSimAgent, WalkVisitsExactlyTheDevicesObjectsInOrderAndEnds) {
    Start();
    // The walk starts above both the standard and the enterprise branch; snmpwalk's default start
    // would leave the enterprise objects out.
    const Reply r = Tool("snmpwalk", {".1.3.6.1"});
    ASSERT_EQ(r.rc, 0) << r.out;
    std::vector<std::string> visited;
    for (const auto& row : Parse(r.out))
        visited.push_back(row.first);
    std::vector<std::string> expected;
    for (const auto& def : devsim::DeviceObjects())
        expected.push_back(devsim::OidText(def.oid));
    // Comparing whole lists catches a missing, extra, repeated or misplaced object in one step.
    EXPECT_EQ(visited, expected);
    // In version 1 the tool prints this when a GETNEXT past the last object is answered with
    // noSuchName, so it shows that the agent ended the walk with an answer and not with silence.
    EXPECT_NE(r.out.find("End of MIB"), std::string::npos) << r.out;
}

TEST_F(DevSimAgent, WritableObjectsTakeValidValuesAndRefuseOthers) {
    Start();
    // The set's reply only shows the value coming back; the separate get shows that it was stored.
    EXPECT_EQ(IntegerOf(Set(kWeighting, "i", "2")), 2);
    EXPECT_EQ(IntegerOf(Get({kWeighting})), 2);
    Reply r = Set(kWeighting, "i", "7");
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.out.find("badValue"), std::string::npos) << r.out;
    // The refused 7 must leave the earlier 2 in place.
    EXPECT_EQ(IntegerOf(Get({kWeighting})), 2);

    EXPECT_EQ(Set(kReset, "i", "31").rc, 0);
    r = Set(kReset, "i", "30");
    EXPECT_NE(r.out.find("badValue"), std::string::npos) << r.out;

    EXPECT_EQ(Set(kSysName, "s", "Hall B").rc, 0);
    EXPECT_EQ(Set(kSysLocation, "s", "Stage left").rc, 0);
    EXPECT_EQ(Set(kFieldCalDate, "s", "2026-12-18 09:30").rc, 0);
    const auto rows = Parse(Get({kSysName, kSysLocation, kFieldCalDate}).out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].second.value, "\"Hall B\"");
    EXPECT_EQ(rows[1].second.value, "\"Stage left\"");
    EXPECT_EQ(rows[2].second.value, "\"2026-12-18 09:30\"");

    // Version 1 has no error code for a wrong type, so the mismatch that CheckSet calls WrongType
    // reaches the tool as badValue too.
    r = Set(kSysName, "i", "3");
    EXPECT_NE(r.out.find("badValue"), std::string::npos) << r.out;
    // Read-only objects: net-snmp answers a v1 write with noSuchName.
    for (const auto& oid : {kSplFast, kFirmware, kLogger}) {
        // An integer is sent even to the firmware and logger strings. The answer is still
        // noSuchName, so write access is judged before the type.
        r = Set(oid, "i", "1");
        EXPECT_NE(r.rc, 0) << oid;
        EXPECT_NE(r.out.find("noSuchName"), std::string::npos) << r.out;
    }
}

TEST_F(DevSimAgent, CalibratorLevelsFollowWeightingMicDeviationAndFieldCalibration) {
    Start({"--scenario", "calibrator", "--tone-frequency", "250", "--mic-deviation", "1.0"});
    // A-weighted 94 dB at 250 Hz, 8.7 dB down, with a microphone reading 1 dB high.
    EXPECT_EQ(IntegerOf(Get({kSplFast})), 863);
    ASSERT_EQ(Set(kFieldCal, "i", "-10").rc, 0);
    EXPECT_EQ(IntegerOf(Get({kFieldCal})), -10);
    // The -10 is in tenths of a dB, so the reading drops by 1.0 dB, from 86.3 to 85.3.
    EXPECT_EQ(IntegerOf(Get({kSplFast})), 853);
    ASSERT_EQ(Set(kWeighting, "i", "3").rc, 0);
    // Weighting 3 takes away the 8.7 dB loss, and the microphone's +1.0 dB and the field
    // calibration's -1.0 dB cancel, which leaves the tone's 94.0 dB.
    EXPECT_EQ(IntegerOf(Get({kSplFast})), 940);
    // at(0) throws when the answer holds no row, so a timeout shows up as a failed test and not as
    // a read past the end.
    const auto logger = HexBytes(Parse(Get({kLogger}).out).at(0).second.value);
    ASSERT_EQ(logger.size(), 10u);
    // Byte 1 carries the overload flag.
    EXPECT_EQ(logger[1], 0);
    EXPECT_EQ(Be16(logger, 2), 940);   // maxFast
    EXPECT_EQ(Be16(logger, 4), 940);   // maxSlow
    EXPECT_EQ(Be16(logger, 6), 940);   // leq10s
    EXPECT_EQ(Be16(logger, 8), 970);   // LCpeak of the sine
    EXPECT_NE(Set(kFieldCal, "i", "200").rc, 0);
}

TEST_F(DevSimAgent, RequestsWithAnotherCommunityOrVersionGetNoAnswer) {
    Start();
    // TimedOut is stricter than a non-zero status: the agent must stay silent and not send an
    // error.
    EXPECT_TRUE(Tool("snmpget", {kSplFast}, "public").TimedOut());
    EXPECT_TRUE(Tool("snmpset", {kSysName, "s", "x"}, "public").TimedOut());
    EXPECT_TRUE(Tool("snmpget", {kSplFast}, "quorden", "2c").TimedOut());
    // A correct request still gets through, so the silence above was not a dead process.
    EXPECT_EQ(Get({kSplFast}).rc, 0);
    // The name is still the default, so the unanswered write was not carried out either.
    EXPECT_EQ(Parse(Get({kSysName}).out).at(0).second.value, "\"M40-40123\"");
}

TEST_F(DevSimAgent, CommandLineSetsTheIdentity) {
    Start({"--sysobjectid", ".1.3.6.1.4.1.32473.2", "--firmware", "2.01.9", "--serial", "77",
           "--name", "Hall", "--temperature", "100", "--temp-units", "2", "--community", "other"});
    const Reply r = Tool("snmpget",
                         {kSysObjectId, kFirmware, ".1.3.6.1.4.1.32473.1.1.3.2.0", kSysName,
                          ".1.3.6.1.4.1.32473.1.1.5.1.0", ".1.3.6.1.4.1.32473.1.1.5.2.0"},
                         "other");
    const auto rows = Parse(r.out);
    ASSERT_EQ(rows.size(), 6u) << r.out;
    EXPECT_EQ(rows[0].second.value, ".1.3.6.1.4.1.32473.2");
    EXPECT_EQ(rows[1].second.value, "\"2.01.9\"");
    EXPECT_EQ(rows[2].second.value, "77");
    EXPECT_EQ(rows[3].second.value, "\"Hall\"");
    // With unit code 2 the temperature is reported in Fahrenheit: 100 * 9 / 5 + 32 = 212.
    EXPECT_EQ(rows[4].second.value, "212");
    EXPECT_EQ(rows[5].second.value, "2");
    EXPECT_TRUE(Get({kSplFast}).TimedOut());  // "quorden" is no longer the community
}

TEST_F(DevSimAgent, OutageWindowGivesTimeOutsAndAnswersResumeAfterIt) {
    // Taken before the launch, so this clock runs slightly ahead of the simulator's. The window
    // 1:2 covers seconds 1 to 3; asking at 1.3 s and 3.4 s leaves 300 and 400 ms for start-up, and
    // the one-second timeout still ends inside the window.
    const auto started = std::chrono::steady_clock::now();
    Start({"--outage", "1:2"});
    EXPECT_EQ(Get({kSplFast}).rc, 0);
    std::this_thread::sleep_until(started + 1300ms);
    EXPECT_TRUE(Get({kSplFast}).TimedOut());
    // Waiting for a fixed point in time keeps the length of the timed-out request from shifting
    // the next one.
    std::this_thread::sleep_until(started + 3400ms);
    const Reply r = Get({kSplFast});
    EXPECT_EQ(r.rc, 0) << r.out;
}

TEST_F(DevSimAgent, Sigusr1TogglesAnswering) {
    Start();
    sim.Kill(SIGUSR1);
    // The signal is handled asynchronously, so the process gets a moment to act on it before the
    // next request.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Get({kSplFast}).TimedOut());
    sim.Kill(SIGUSR1);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Get({kSplFast}).rc, 0);
}

TEST_F(DevSimAgent, ListensOnItsUdpPortOnly) {
    // SetUp checks only the net-snmp tools, so ss needs its own check.
    if (!testsupport::HaveProgram("ss"))
        GTEST_SKIP() << "ss is not installed";
    Start();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"ss", "-lntup"}, &out), 0);
    std::vector<std::string> mine;
    std::istringstream in(out);
    std::string line;
    // The comma after the pid keeps 123 from matching 1234. Sockets of other processes are dropped
    // here, so whatever else listens on the machine does not matter.
    while (std::getline(in, line))
        if (line.find("pid=" + std::to_string(sim.pid()) + ",") != std::string::npos)
            mine.push_back(line);
    ASSERT_EQ(mine.size(), 1u) << out;
    // rfind with position 0 is a "starts with" test; the line begins with the protocol.
    EXPECT_EQ(mine[0].rfind("udp", 0), 0u) << mine[0];
    EXPECT_NE(mine[0].find("127.0.0.1:" + std::to_string(port)), std::string::npos) << mine[0];
}

TEST(DevSimProcess, EndsCleanlyOnSigtermAndSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        ChildProcess sim;
        int port = 0;
        ASSERT_TRUE(testsupport::StartDevSim(sim, port)) << sim.output();
        sim.Kill(sig);
        const int status = sim.Wait(5s);
        // WIFEXITED is false for a process killed by the signal itself, so this proves that the
        // simulator caught it and left through a normal exit.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Collects what is still in the pipe after the exit, so that the comparison sees the whole
        // output.
        sim.Drain();
        // One line when ready, nothing else.
        EXPECT_EQ(sim.output(), "kalvora-devsim: listening on udp:127.0.0.1:" + std::to_string(port) + "\n");
    }
}

TEST(DevSimProcess, BusyPortGivesOneLineAndStatus1) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // sin_port stays zero, so the kernel picks a free port on bind and getsockname reads it back.
    // No fixed number can clash with another program.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));

    ChildProcess sim;
    ASSERT_TRUE(sim.Start({testsupport::DevSimPath(), "--port", port}));
    const int status = sim.Wait(5s);
    // The socket stays open until the child has ended; closing it earlier would free the port and
    // let the simulator start.
    close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    sim.Drain();
    // Only the start of the message is fixed; what follows the port is left open.
    EXPECT_EQ(sim.output().rfind("kalvora-devsim: cannot listen on udp:127.0.0.1:" + port, 0), 0u)
        << sim.output();
    EXPECT_EQ(std::count(sim.output().begin(), sim.output().end(), '\n'), 1) << sim.output();
}

TEST(DevSimProcess, RefusesBadOptionsAndNonLoopbackAddresses) {
    const std::vector<std::vector<std::string>> cases = {
        {"--address", "192.0.2.1"},
        {"--scenario", "disco"},
        {"--no-such-option"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv{testsupport::DevSimPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        // Status 2 means refused options, apart from the 1 given for a busy port.
        EXPECT_EQ(testsupport::RunCommand(argv, &out, 5s), 2) << args[0];
        EXPECT_EQ(out.rfind("kalvora-devsim: ", 0), 0u) << out;
    }
    // The address case runs again because its message must also name the option that lifts the
    // restriction.
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({testsupport::DevSimPath(), "--address", "192.0.2.1"}, &out, 5s), 2);
    EXPECT_NE(out.find("--allow-any-address"), std::string::npos) << out;
}

TEST(DevSimProcess, HelpDocumentsEveryOption) {
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({testsupport::DevSimPath(), "--help"}, &out, 5s), 0);
    // The list is kept by hand: a new option is checked only once it is added here. SIGUSR1 is no
    // option, but the help has to mention it.
    for (const char* opt : {"--address", "--allow-any-address", "--port", "--community", "--scenario",
                            "--seed", "--tone-level", "--tone-frequency", "--mic-deviation", "--firmware",
                            "--sysobjectid", "--serial", "--mic-model", "--mic-serial", "--name",
                            "--location", "--temperature", "--temp-units", "--outage", "--verbose",
                            "SIGUSR1"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

}  // namespace
