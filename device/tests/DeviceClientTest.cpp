/*
 * Exercises CTarnvikModel40 in three stages: conversions that need no peer, sessions against the
 * simulator process, and sessions against net-snmp's own snmpd fed by a helper script. The peer's
 * port travels through Link() into the client's settings, and the client is then opened, polled,
 * written to and read back. Prompts are caught by a RecordingPrompt installed through a
 * ScopedPrompt, so a test can check both the result and whether the user was told. Simulator tests
 * call Launch first; stock agent tests are skipped when the needed programs are not installed.
 */
#include "device/CTarnvikModel40.h"
#include "device/tests/StockAgent.h"
#include "tests/support/DevSim.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

namespace {

DeviceLinkSettings Link(int port) {
    DeviceLinkSettings l;
    l.port = port;
    return l;
}

// ---- conversions, no peer -------------------------------------------------

TEST(DeviceCodec, LoggerRecordDecoding) {
    // Byte 1 carries the overload mark: 1 means overload, while 2 and 0 do not, and a 9 in byte 0
    // changes nothing. Four signed big-endian 16-bit values in tenths of a dB follow: 0x03E8 is
    // 1000, so 100.0, and 0xFF9C is -100, so -10.0. The third record holds both 16-bit extremes,
    // 32767 and -32768.
    struct Case {
        unsigned char bytes[10];
        bool overload;
        double maxFast, maxSlow, leq, peak;
    };
    const Case cases[] = {
        {{0, 1, 0x03, 0xE8, 0x03, 0xD4, 0x03, 0x84, 0x05, 0x14}, true, 100.0, 98.0, 90.0, 130.0},
        {{0, 2, 0xFF, 0x9C, 0x00, 0x00, 0xFF, 0x9C, 0xFF, 0x9C}, false, -10.0, 0.0, -10.0, 0.0},  // negative peak -> 0
        {{9, 0, 0x7F, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00}, false, 3276.7, -3276.8, 0.1, 0.0},
    };
    for (const Case& c : cases) {
        DeviceReading r;
        ASSERT_TRUE(CTarnvikModel40::DecodeLogger(c.bytes, 10, r));
        EXPECT_EQ(r.overload, c.overload);
        EXPECT_NEAR(r.maxFast, c.maxFast, 1e-9);
        EXPECT_NEAR(r.maxSlow, c.maxSlow, 1e-9);
        EXPECT_NEAR(r.leq10s, c.leq, 1e-9);
        EXPECT_NEAR(r.lcPeak, c.peak, 1e-9);
    }
    DeviceReading r;
    EXPECT_FALSE(CTarnvikModel40::DecodeLogger(cases[0].bytes, 9, r));  // short record
}

TEST(DeviceCodec, FirmwareNumbers) {
    // The number is read up to a second dot or the first character that does not fit, and text
    // without a number gives 0.0, which is refused. The comparison is decimal, not part by part:
    // "2.1" is 2.1 and so ranks above "2.05.1", which is 2.05. The limit lies above 2.01 and no
    // higher than 2.02.
    struct Case { const char* text; double number; bool accepted; };
    for (const Case& c : {Case{"2.01.9", 2.01, false}, {"2.02", 2.02, true}, {"2.1", 2.1, true}, {"3", 3.0, true},
                          {"2.05.1", 2.05, true}, {"abc", 0.0, false}, {"", 0.0, false}, {"1.99b", 1.99, false}}) {
        EXPECT_DOUBLE_EQ(CTarnvikModel40::FirmwareNumber(c.text), c.number) << c.text;
        EXPECT_EQ(CTarnvikModel40::FirmwareNumber(c.text) >= CTarnvikModel40::kMinFirmware, c.accepted) << c.text;
    }
}

TEST(DeviceCodec, RoundingAddressesAndNames) {
    // Halves round away from zero on both sides: -0.25 is -2.5 tenths and becomes -3, 0.25 becomes
    // 3, while -2.4 tenths goes to -2.
    EXPECT_EQ(CTarnvikModel40::RoundTenths(-0.25), -3);
    EXPECT_EQ(CTarnvikModel40::RoundTenths(0.25), 3);
    EXPECT_EQ(CTarnvikModel40::RoundTenths(-0.24), -2);
    EXPECT_EQ(CTarnvikModel40::RoundTenths(12.5), 125);
    EXPECT_EQ(AddressToText(0xC0A8012A), "192.168.1.42");
    EXPECT_EQ(TextToAddress("192.168.1.42"), 0xC0A8012Au);
    // TextToAddress is lenient: a part that is no number counts as 0, and so does a missing fourth
    // part, which gives 10.0.3.0. Text that has to be a real address needs IsDottedIPv4 first.
    EXPECT_EQ(TextToAddress("10.x.3"), 0x0A000300u);
    EXPECT_TRUE(IsDottedIPv4("127.0.0.1"));
    // The strict check wants exactly four parts, each 0 to 255, with nothing empty and nothing
    // trailing, not even a space.
    for (const char* bad : {"localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "", "1..2.3"})
        EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
    // The names end at 18; a status outside the table on either side gets the fixed text instead
    // of an index out of range.
    EXPECT_STREQ(CTarnvikModel40::ErrorStatusName(2), "SNMP_ERRORSTATUS_NOSUCHNAME");
    EXPECT_STREQ(CTarnvikModel40::ErrorStatusName(18), "SNMP_ERRORSTATUS_INCONSISTENTNAME");
    EXPECT_STREQ(CTarnvikModel40::ErrorStatusName(19), "Unknown Error");
    EXPECT_STREQ(CTarnvikModel40::ErrorStatusName(-1), "Unknown Error");
}

TEST(DeviceClient, WithoutSessionEverythingIsNeutral) {
    // The port is of no matter, since Open is never called.
    CTarnvikModel40 d(Link(1));
    DeviceReading r;
    DeviceIdentity id;
    // Starts at a value other than 0 so that the check below shows the failed read wrote 0.0 and
    // did not just leave the variable alone.
    double cal = 7.0;
    char date[32] = "x";
    EXPECT_FALSE(d.Poll(r));
    EXPECT_FALSE(d.ReadIdentity(id));
    EXPECT_FALSE(d.ResetMeasurements());
    EXPECT_FALSE(d.SetFrequencyWeighting(1));
    EXPECT_EQ(d.GetFrequencyWeighting(true), 0);
    EXPECT_EQ(d.GetTemperatureUnits(true), 0);
    // -255.0 is the reading that stands for no temperature; callers must test for it before using
    // the number.
    EXPECT_EQ(d.ReadTemperature(), -255.0);
    EXPECT_FALSE(d.ReadFieldCalibrationValue(cal));
    EXPECT_EQ(cal, 0.0);
    EXPECT_FALSE(d.ReadFieldCalibrationDate(date, sizeof date));
    EXPECT_FALSE(d.WriteFieldCalibrationValue(1.0));
    EXPECT_FALSE(d.WriteNameAndLocation("a", "b"));
    // The object table does not depend on a session: a row's OID, with its leading dot, is there
    // before any Open.
    EXPECT_EQ(d.RowAt(CTarnvikModel40::kTenSecLogger).oid, std::string(".1.3.6.1.4.1.32473.1.1.1.24.0"));
}

TEST(DeviceClient, NothingAnsweringFailsInTimeAndSpeaksOnlyWhenAsked) {
    // Nobody listens on this port, so each try has to run into its timeout.
    const int port = testsupport::FreeUdpPort();
    for (bool quiet : {true, false}) {
        // A fresh recorder per pass keeps the count below to this one Open.
        RecordingPrompt prompt;
        ScopedPrompt scope(prompt);
        CTarnvikModel40 d(Link(port));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(d.Open("127.0.0.1", 200, 1, quiet));
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took, std::chrono::milliseconds(2000));  // 200 ms x 2 tries, plus slack
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(d.LastOpenError(), CTarnvikModel40::OpenError::NoResponse);
        EXPECT_EQ(prompt.messages.size(), quiet ? 0u : 1u);
        if (!quiet) {
            EXPECT_NE(prompt.messages[0].text.find("SNMP Request Failed!"), std::string::npos);
        }
    }
    RecordingPrompt prompt;
    ScopedPrompt scope(prompt);
    CTarnvikModel40 d(Link(port));
    EXPECT_FALSE(d.Open("device.example", 200, 1, true));  // names are never resolved
    // A separate error from NoResponse, so a caller can tell a malformed address from a silent
    // device.
    EXPECT_EQ(d.LastOpenError(), CTarnvikModel40::OpenError::BadAddress);
    EXPECT_TRUE(prompt.messages.empty());
}

// ---- against the simulator ------------------------------------------------

class DevSimTest : public ::testing::Test {
protected:
    // One simulator, one recorder and one prompt scope per test. scope is declared after prompt
    // and so is destroyed before the recorder it refers to.
    testsupport::ChildProcess sim;
    int port = 0;
    RecordingPrompt prompt;
    std::unique_ptr<ScopedPrompt> scope;

    // Starts the simulator with extra command-line arguments and fills port, then installs the
    // recorder. A test builds its client only after this call, because port is 0 until then.
    void Launch(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(testsupport::StartDevSim(sim, port, extra)) << sim.output();
        scope = std::make_unique<ScopedPrompt>(prompt);
    }
    // Ends the prompt scope while the recorder still exists.
    void TearDown() override { scope.reset(); }
};

TEST_F(DevSimTest, OpenPollIdentityAndWrites) {
    // The identity values are fixed here so that ReadIdentity can be compared text by text further
    // down.
    Launch({"--scenario", "club", "--seed", "7", "--name", "Stage left", "--location", "Hall 2", "--serial", "4711",
            "--mic-model", "4189", "--mic-serial", "2650123", "--temp-units", "1", "--temperature", "21"});
    CTarnvikModel40 d(Link(port));
    ASSERT_TRUE(d.Open("127.0.0.1", 1000, 3, false));
    EXPECT_FALSE(d.Open("127.0.0.1", 1000, 3, false));  // the first session stays
    EXPECT_TRUE(d.IsOpen());

    DeviceReading r;
    ASSERT_TRUE(d.Poll(r));
    EXPECT_GT(r.splFast, 30.0);
    EXPECT_LT(r.splFast, 140.0);
    EXPECT_GE(r.lcPeak, 0.0);
    // Levels come in steps of 0.1 dB, so a slack of 0.05 absorbs floating-point error without
    // letting the maximum be even one step below the current level.
    EXPECT_GE(r.maxFast + 0.05, r.splFast);

    DeviceIdentity id;
    ASSERT_TRUE(d.ReadIdentity(id));
    EXPECT_STREQ(id.sysObjectID, "1.3.6.1.4.1.32473.1");
    EXPECT_STREQ(id.sysName, "Stage left");
    EXPECT_STREQ(id.sysLocation, "Hall 2");
    EXPECT_STREQ(id.serialNum, "4711");
    EXPECT_STREQ(id.micModelNum, "4189");
    EXPECT_STREQ(id.micSerialNum, "2650123");
    EXPECT_STREQ(id.weightingText, "dBA");
    EXPECT_STREQ(id.temperatureUnitText, "Celsius");
    // The firmware is not among the launch arguments, so only its presence is checked, not its
    // text.
    EXPECT_NE(id.firmwareVersion[0], '\0');
    EXPECT_DOUBLE_EQ(d.ReadTemperature(), 21.0);

    EXPECT_TRUE(d.SetFrequencyWeighting(kDeviceWeightingC));
    EXPECT_EQ(d.GetFrequencyWeighting(false), 2);
    // A weighting the client refuses must leave the earlier one in force; the next read still
    // gives 2.
    EXPECT_FALSE(d.SetFrequencyWeighting(7));
    EXPECT_EQ(d.GetFrequencyWeighting(true), 2);
    EXPECT_TRUE(d.ResetMeasurements());

    // The device keeps tenths, so -0.25 goes out as -3 by the rounding of RoundTenths and comes
    // back as -0.3, not as the value written.
    EXPECT_TRUE(d.WriteFieldCalibrationValue(-0.25));
    double cal = 0;
    ASSERT_TRUE(d.ReadFieldCalibrationValue(cal));
    EXPECT_DOUBLE_EQ(cal, -0.3);
    EXPECT_TRUE(d.WriteNameAndLocation("FOH", "Tent"));
    // The identity is read anew, so the new texts come from the device and not from the earlier
    // copy.
    ASSERT_TRUE(d.ReadIdentity(id));
    EXPECT_STREQ(id.sysName, "FOH");
    EXPECT_STREQ(id.sysLocation, "Tent");
    // Open was allowed to speak here, so an empty list shows that neither the refused second Open
    // nor the refused weighting bothers the user.
    EXPECT_TRUE(prompt.messages.empty());

    d.Close();
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.RowAt(CTarnvikModel40::kSysName).length, 0u);  // values cleared with the session
}

TEST_F(DevSimTest, ALateReplyIsLostOnTheReadingPathButWaitedForAtOpening) {
    Launch({"--scenario", "calibrator"});
    // Every reply 300 ms late.
    testsupport::ChildProcess proxy;
    // The proxy stands between client and simulator; the client below talks to the proxy's port,
    // not to the simulator's.
    ASSERT_TRUE(proxy.Start({"/usr/bin/python3", testsupport::SourceDir() + "/tests/support/udp_delay_proxy.py",
                             "--agent-port", std::to_string(port), "--delay", "300"}));
    ASSERT_TRUE(proxy.WaitForLine("listening on ", std::chrono::seconds(10))) << proxy.output();
    // 13 is the length of "listening on "; stoi then reads the port and stops at the first
    // character that is no digit. WaitForLine has to succeed first, or there would be no number to
    // find.
    const int slow = std::stoi(proxy.output().substr(proxy.output().find("listening on ") + 13));

    CTarnvikModel40 d(Link(slow));
    // The opening's tries grow until the answer comes in time.
    ASSERT_TRUE(d.Open("127.0.0.1", 1000, 3, true)) << static_cast<int>(d.LastOpenError());
    DeviceIdentity id;
    ASSERT_TRUE(d.ReadIdentity(id));
    EXPECT_STREQ(id.sysObjectID, "1.3.6.1.4.1.32473.1");
    DeviceReading r;
    // The two waits bracket the 300 ms delay: 250 gives up before the reply, 500 leaves 200 ms to
    // spare.
    d.SetReadingWait(250);
    EXPECT_FALSE(d.Poll(r));  // its reply comes after its wait: lost, and not asked again
    d.SetReadingWait(500);
    // The answer to the lost poll can still arrive about 50 ms into this one, which has to succeed
    // on a reply of its own.
    EXPECT_TRUE(d.Poll(r));
    EXPECT_NEAR(r.splFast, 94.0, 0.5);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(DevSimTest, TemperatureUnits) {
    Launch({"--temp-units", "0", "--temperature", "25"});
    // The simulator does serve 25, but a number without a unit cannot be converted, so the client
    // must not pass it on.
    CTarnvikModel40 d(Link(port));
    ASSERT_TRUE(d.Open("127.0.0.1", 1000, 3, true));
    EXPECT_EQ(d.ReadTemperature(), -255.0);  // no unit: no temperature
    EXPECT_EQ(d.GetTemperatureUnits(true), 0);
}

TEST_F(DevSimTest, RefusedDevicesAndFirmware) {
    struct Case {
        std::vector<std::string> args;
        CTarnvikModel40::OpenError error;
        const char* message;  // nullptr: none
    };
    // Open is told to speak in both cases, yet only old firmware does: a device of another kind is
    // reported through LastOpenError alone, while the firmware prompt quotes the device's version
    // text in full.
    const Case cases[] = {
        {{"--sysobjectid", "1.3.6.1.4.1.32473.2"}, CTarnvikModel40::OpenError::NotDevice, nullptr},
        {{"--firmware", "2.01.9"}, CTarnvikModel40::OpenError::OldFirmware,
         "Tarnvik Model 40 Firmware version 2.01.9 is not supported anymore!\n\nPlease contact Velmark."},
    };
    for (const Case& c : cases) {
        // Each case needs a simulator of its own because the arguments under test are fixed at its
        // start; the fixture's simulator is not launched.
        testsupport::ChildProcess p;
        int pt = 0;
        ASSERT_TRUE(testsupport::StartDevSim(p, pt, c.args));
        RecordingPrompt rp;
        ScopedPrompt s(rp);
        CTarnvikModel40 d(Link(pt));
        EXPECT_FALSE(d.Open("127.0.0.1", 1000, 3, false));
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(d.LastOpenError(), c.error);
        if (c.message) {
            // Fatal on purpose: without a message, the index on the next line would be out of
            // bounds.
            ASSERT_EQ(rp.messages.size(), 1u);
            EXPECT_EQ(rp.messages[0].text, c.message);
            EXPECT_EQ(rp.messages[0].icon, MsgIcon::Error);
        } else {
            EXPECT_TRUE(rp.messages.empty());
        }
    }
}

TEST_F(DevSimTest, WrongCommunityIsNoAnswer) {
    Launch();
    DeviceLinkSettings l = Link(port);
    // An SNMPv1 agent drops a request with a wrong community without a reply, so the client cannot
    // tell this from a device that is switched off. No retries and 200 ms keep the wait short.
    l.community = "public";
    CTarnvikModel40 d(l);
    EXPECT_FALSE(d.Open("127.0.0.1", 200, 0, true));
    EXPECT_EQ(d.LastOpenError(), CTarnvikModel40::OpenError::NoResponse);
}

TEST_F(DevSimTest, ClientsSideBySideAndOnTwoThreads) {
    Launch({"--seed", "1"});
    testsupport::ChildProcess sim2;
    int port2 = 0;
    ASSERT_TRUE(testsupport::StartDevSim(sim2, port2, {"--scenario", "quiet"}));
    // Each client holds its own session to its own simulator. That is the threading this test
    // covers: one client per thread, not one client shared by two.
    CTarnvikModel40 a(Link(port)), b(Link(port2));
    ASSERT_TRUE(a.Open("127.0.0.1", 1000, 3, true));
    ASSERT_TRUE(b.Open("127.0.0.1", 1000, 3, true));
    int ok = 0;
    // The count goes to a variable of the caller's choosing, so each thread writes only its own
    // counter and no lock is needed.
    auto worker = [&ok](CTarnvikModel40& d, int& count) {
        for (int i = 0; i < 40; ++i) {
            DeviceReading r;
            if (d.Poll(r))
                ++count;
        }
        (void)ok;
    };
    int na = 0, nb = 0;
    std::thread ta(worker, std::ref(a), std::ref(na));
    std::thread tb(worker, std::ref(b), std::ref(nb));
    // The counters may be read only after both joins.
    ta.join();
    tb.join();
    EXPECT_EQ(na, 40);
    EXPECT_EQ(nb, 40);
    // One more poll on each client after the threads have ended shows that the sessions still work
    // and that b still reaches its own peer.
    DeviceReading ra, rb;
    ASSERT_TRUE(a.Poll(ra));
    ASSERT_TRUE(b.Poll(rb));
    EXPECT_LT(rb.splFast, 60.0);  // the quiet room is the second one
}

// ---- against the stock agent ----------------------------------------------

class StockAgentTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below may take snmpd for
    // granted.
    void SetUp() override {
        if (!StockAgent::Available())
            GTEST_SKIP() << "snmpd or the snmp tools are not installed";
        // These variables steer which MIB files net-snmp reads. They are set here for the client's
        // library in this process; StockAgent::Start sets the same two for the agent.
        setenv("MIBS", "", 1);
        setenv("MIBDIRS", "", 1);
    }
};

TEST_F(StockAgentTest, ServesTheDeviceToTheClient) {
    StockAgent agent;
    ASSERT_TRUE(agent.Start());
    CTarnvikModel40 d(Link(agent.port()));
    ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
    DeviceReading r;
    ASSERT_TRUE(d.Poll(r));
    // The helper serves fixed values, so levels are compared exactly, unlike with the simulator:
    // 853 tenths must give 85.3.
    EXPECT_DOUBLE_EQ(r.splFast, 85.3);
    EXPECT_DOUBLE_EQ(r.splSlow, 84.1);
    EXPECT_DOUBLE_EQ(r.maxFast, 100.0);
    EXPECT_DOUBLE_EQ(r.maxSlow, 98.0);
    EXPECT_DOUBLE_EQ(r.leq10s, 90.0);
    EXPECT_DOUBLE_EQ(r.lcPeak, 0.0);
    DeviceIdentity id;
    ASSERT_TRUE(d.ReadIdentity(id));
    EXPECT_STREQ(id.sysDescr, "Stock agent standing in for the device");
    EXPECT_STREQ(id.sysName, "stock-m40");
    EXPECT_STREQ(id.micSerialNum, "2650123");
    EXPECT_DOUBLE_EQ(id.micSensitivity, 12.5);
    EXPECT_EQ(id.micCalibrationPeriod, 365);
    EXPECT_STREQ(id.temperatureUnitText, "Fahrenheit");
    // ReadTemperature answers in Celsius whatever the device's unit: (212 - 32) * 5 / 9 = 100. The
    // division is why this is a near comparison.
    EXPECT_NEAR(d.ReadTemperature(), 100.0, 1e-9);  // 212 F
    double cal = 0;
    ASSERT_TRUE(d.ReadFieldCalibrationValue(cal));
    EXPECT_DOUBLE_EQ(cal, -0.5);
    EXPECT_TRUE(d.SetFrequencyWeighting(kDeviceWeightingZ));
    EXPECT_TRUE(d.WriteNameAndLocation("renamed", "elsewhere"));
    ASSERT_TRUE(d.ReadIdentity(id));
    EXPECT_STREQ(id.sysName, "renamed");
    EXPECT_STREQ(id.weightingText, "dBZ");
}

TEST_F(StockAgentTest, ImplausibleLevelsAreRefusedLikeAMissingAnswer) {
    // Values at the ends of their integer types: -2147483648 and 2147483647 tenths for the 32-bit
    // levels, and 32767 tenths for the 16-bit ones in the logger record. The text names the field
    // that was refused.
    struct Case {
        const char* mode;
        const char* text;
    } cases[] = {{"lowest", "splFast -214748364.8 dB"},
                 {"highest", "splSlow 214748364.7 dB"},
                 {"loudlogger", "leq10s 3276.7 dB"}};
    for (const Case& c : cases) {
        StockAgent agent;
        ASSERT_TRUE(agent.Start(c.mode));
        CTarnvikModel40 d(Link(agent.port()));
        ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
        // Three refusals in a row count as three readings but as one run, which is what lets a
        // caller report a lasting fault once.
        for (int i = 0; i < 3; ++i) {
            DeviceReading r;
            // Set to 1 so that the check for 0.0 proves the refused poll cleared the reading.
            r.splFast = 1;
            EXPECT_FALSE(d.Poll(r)) << c.mode;
            EXPECT_EQ(r.splFast, 0.0) << c.mode;  // no reading
        }
        EXPECT_EQ(d.ImplausibleReadings(), 3u) << c.mode;
        EXPECT_EQ(d.ImplausibleRuns(), 1u) << c.mode;
        EXPECT_EQ(d.LastImplausibleText(), c.text);
    }
    // Runs end with a plausible reading: good, good, three bad, good, bad.
    StockAgent agent;
    ASSERT_TRUE(agent.Start("burst"));
    CTarnvikModel40 d(Link(agent.port()));
    ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
    std::string answers;
    // The bad answers are polls 3 to 5 and poll 7: four readings in two runs, parted by the good
    // sixth.
    for (int i = 0; i < 7; ++i) {
        DeviceReading r;
        answers += d.Poll(r) ? '+' : '-';
    }
    EXPECT_EQ(answers, "++---+-");
    EXPECT_EQ(d.ImplausibleReadings(), 4u);
    EXPECT_EQ(d.ImplausibleRuns(), 2u);
    // The edges of what a meter can report pass.
    EXPECT_TRUE(CTarnvikModel40::IsPlausibleLevel(-50.0));
    EXPECT_TRUE(CTarnvikModel40::IsPlausibleLevel(200.0));
    EXPECT_FALSE(CTarnvikModel40::IsPlausibleLevel(-50.1));
    EXPECT_FALSE(CTarnvikModel40::IsPlausibleLevel(200.1));
    // NaN compares false with everything, so a check that only asked whether a level is too low or
    // too high would let it through.
    EXPECT_FALSE(CTarnvikModel40::IsPlausibleLevel(std::nan("")));
}

TEST_F(StockAgentTest, BadValuesFromTheAgent) {
    {
        // Each block ends its agent and client before the next mode starts. Overlong text does not
        // fail the identity: it is cut once to the row's 256 bytes and again to the field, which
        // keeps room for the closing zero.
        StockAgent agent;
        ASSERT_TRUE(agent.Start("oversized"));
        CTarnvikModel40 d(Link(agent.port()));
        ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
        DeviceIdentity id;
        ASSERT_TRUE(d.ReadIdentity(id));
        EXPECT_EQ(std::strlen(id.systemHardwareVersion), sizeof id.systemHardwareVersion - 1);  // cut to the field
        EXPECT_EQ(std::strlen(id.micSerialNum), sizeof id.micSerialNum - 1);
        EXPECT_EQ(d.RowAt(CTarnvikModel40::kSystemHardwareVersion).length, 256u);  // cut to the row
    }
    {
        StockAgent agent;
        ASSERT_TRUE(agent.Start("wrongtype"));
        CTarnvikModel40 d(Link(agent.port()));
        ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
        DeviceReading r;
        EXPECT_FALSE(d.Poll(r));  // a text where a level belongs is no reading
    }
    {
        StockAgent agent;
        ASSERT_TRUE(agent.Start("shortlogger"));
        CTarnvikModel40 d(Link(agent.port()));
        ASSERT_TRUE(d.Open(agent.address(), 1000, 3, true));
        DeviceReading r;
        // One unusable object fails the whole poll; the levels that did arrive are not delivered
        // alone.
        EXPECT_FALSE(d.Poll(r));
    }
    {
        StockAgent agent;
        ASSERT_TRUE(agent.Start("normal", "1.9"));
        RecordingPrompt rp;
        ScopedPrompt s(rp);
        CTarnvikModel40 d(Link(agent.port()));
        EXPECT_FALSE(d.Open(agent.address(), 1000, 3, true));
        EXPECT_EQ(d.LastOpenError(), CTarnvikModel40::OpenError::OldFirmware);
        // Open was told to be quiet, and the prompt comes all the same: quiet covers a missing
        // answer, not firmware that is too old.
        ASSERT_EQ(rp.messages.size(), 1u);
    }
}

}  // namespace
