/*
 * Tests the object layer over the level model, and the parsers for identifiers and options, all
 * inside the test process. DeviceObjects lists each object's identifier, type and access, and
 * SimDevice serves the values by object id: Get reads, CheckSet judges a proposed write and
 * CommitSet applies it. ParseOptions fills an Options whose device part configures the same kind
 * of simulated device. Time passes only through AdvanceTo, so calibrator readings can be compared
 * exactly.
 */
#include "tools/devsim/Options.h"
#include "tools/devsim/SimDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devsim;

namespace {

// The type is left at its default, which has to be Integer for the accepted writes below to pass.
ObjectValue Int(long v) {
    ObjectValue o;
    o.integer = v;
    return o;
}

ObjectValue Str(const std::string& s) {
    ObjectValue o;
    o.type = ValueType::OctetString;
    o.bytes = s;
    return o;
}

// The tone keeps its defaults, which read as 94.0 dB.
DeviceConfig CalibratorConfig() {
    DeviceConfig c;
    c.model.scenario = Scenario::Calibrator;
    return c;
}

}  // namespace

TEST(DevSimObjects, AreTheDevicesObjectsInWalkOrder) {
    struct Expect {
        const char* oid;
        ValueType type;
        bool writable;
    };
    // Rows are matched to DeviceObjects by index, so a new object has to be entered at its place
    // in the walk.
    const Expect expected[] = {
        {".1.3.6.1.2.1.1.1.0", ValueType::OctetString, false},
        {".1.3.6.1.2.1.1.2.0", ValueType::ObjectId, false},
        {".1.3.6.1.2.1.1.5.0", ValueType::OctetString, true},
        {".1.3.6.1.2.1.1.6.0", ValueType::OctetString, true},
        {".1.3.6.1.4.1.32473.1.1.1.1.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.1.3.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.1.20.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.1.24.0", ValueType::OctetString, false},
        {".1.3.6.1.4.1.32473.1.1.2.1.0", ValueType::Integer, true},
        {".1.3.6.1.4.1.32473.1.1.2.3.0", ValueType::Integer, true},
        {".1.3.6.1.4.1.32473.1.1.3.2.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.3.3.0", ValueType::OctetString, false},
        {".1.3.6.1.4.1.32473.1.1.3.4.0", ValueType::OctetString, false},
        {".1.3.6.1.4.1.32473.1.1.3.5.0", ValueType::OctetString, false},
        {".1.3.6.1.4.1.32473.1.1.4.2.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.4.4.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.4.7.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.4.8.0", ValueType::OctetString, false},
        {".1.3.6.1.4.1.32473.1.1.4.10.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.4.11.0", ValueType::OctetString, true},
        {".1.3.6.1.4.1.32473.1.1.4.12.0", ValueType::Integer, true},
        {".1.3.6.1.4.1.32473.1.1.5.1.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.5.2.0", ValueType::Integer, false},
        {".1.3.6.1.4.1.32473.1.1.5.3.0", ValueType::Integer, false},
    };
    const auto& objects = DeviceObjects();
    // Comparing the sizes first keeps the loop from reading past the end of either list.
    ASSERT_EQ(objects.size(), std::size(expected));
    SimDevice device{DeviceConfig{}};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i].name);
        EXPECT_EQ(OidText(objects[i].oid), expected[i].oid);
        EXPECT_EQ(objects[i].type, expected[i].type);
        EXPECT_EQ(objects[i].writable, expected[i].writable);
        // The type is stated twice, in the table and in the value the device returns, and the two
        // must agree.
        EXPECT_EQ(device.Get(objects[i].id).type, expected[i].type);
        if (i > 0) {
            // Compares number by number, as GETNEXT orders objects: ...1.3.0 comes before
            // ...1.20.0, though as text it would come after. The comparison is strict, so a
            // repeated identifier fails as well.
            EXPECT_TRUE(std::lexicographical_compare(objects[i - 1].oid.begin(), objects[i - 1].oid.end(),
                                                     objects[i].oid.begin(), objects[i].oid.end()));
        }
    }
}

TEST(DevSimDevice, ChecksEveryWrite) {
    struct Case {
        Obj id;
        ObjectValue value;
        SetStatus status;
    };
    // Values sit at or just past the limits: calibration takes -125 and refuses 126, the date
    // takes 127 characters and refuses 128. Str("2") fails on type although 2 is a valid
    // weighting. SysObjectId gets a value of the wrong type and still answers NotWritable, so
    // access is judged before type.
    const Case cases[] = {
        {Obj::FrequencyWeighting, Int(1), SetStatus::Ok},
        {Obj::FrequencyWeighting, Int(3), SetStatus::Ok},
        {Obj::FrequencyWeighting, Int(0), SetStatus::WrongValue},
        {Obj::FrequencyWeighting, Int(7), SetStatus::WrongValue},
        {Obj::FrequencyWeighting, Str("2"), SetStatus::WrongType},
        {Obj::ResetMeasurements, Int(31), SetStatus::Ok},
        {Obj::ResetMeasurements, Int(30), SetStatus::WrongValue},
        {Obj::FieldCalibrationValue, Int(-125), SetStatus::Ok},
        {Obj::FieldCalibrationValue, Int(126), SetStatus::WrongValue},
        {Obj::FieldCalibrationDate, Str(std::string(127, 'x')), SetStatus::Ok},
        {Obj::FieldCalibrationDate, Str(std::string(128, 'x')), SetStatus::WrongLength},
        {Obj::SysName, Str(""), SetStatus::Ok},
        {Obj::SysName, Str(std::string(256, 'n')), SetStatus::WrongLength},
        {Obj::SysLocation, Int(5), SetStatus::WrongType},
        {Obj::SplFast, Int(900), SetStatus::NotWritable},
        {Obj::SysObjectId, Str("1.3"), SetStatus::NotWritable},
        {Obj::FirmwareVersion, Str("9.99"), SetStatus::NotWritable},
    };
    SimDevice device{DeviceConfig{}};
    for (const auto& c : cases)
        EXPECT_EQ(device.CheckSet(c.id, c.value), c.status)
            << "object " << static_cast<int>(c.id) << " value " << c.value.integer << c.value.bytes;
}

TEST(DevSimDevice, WritesChangeWhatIsReadBack) {
    SimDevice device(CalibratorConfig());
    device.AdvanceTo(1000);
    EXPECT_EQ(device.Get(Obj::SplFast).integer, 940);

    device.CommitSet(Obj::FieldCalibrationValue, Int(-17));
    EXPECT_EQ(device.Get(Obj::FieldCalibrationValue).integer, -17);
    // 94.0 - 1.7 = 92.3 dB. There is no AdvanceTo in between, so a new calibration acts at once on
    // levels already measured.
    EXPECT_EQ(device.Get(Obj::SplFast).integer, 923);
    EXPECT_EQ(device.Get(Obj::SplSlow).integer, 923);

    device.CommitSet(Obj::SysName, Str("Hall B"));
    device.CommitSet(Obj::SysLocation, Str("Stage left"));
    device.CommitSet(Obj::FieldCalibrationDate, Str("2026-12-18 10:00"));
    device.CommitSet(Obj::FrequencyWeighting, Int(3));
    EXPECT_EQ(device.Get(Obj::SysName).bytes, "Hall B");
    EXPECT_EQ(device.Get(Obj::SysLocation).bytes, "Stage left");
    EXPECT_EQ(device.Get(Obj::FieldCalibrationDate).bytes, "2026-12-18 10:00");
    EXPECT_EQ(device.Get(Obj::FrequencyWeighting).integer, 3);
}

TEST(DevSimDevice, LoggerObjectIsTenBytesMatchingTheModel) {
    SimDevice device(CalibratorConfig());
    device.AdvanceTo(2000);
    const ObjectValue v = device.Get(Obj::TenSecLogger);
    ASSERT_EQ(v.bytes.size(), 10u);
    // The explicit length is needed because the text begins with zero bytes, at which a plain C
    // string would end. 0x03AC is 940 and 0x03CA is 970.
    const std::string expected("\x00\x00\x03\xAC\x03\xAC\x03\xAC\x03\xCA", 10);  // 94.0 x3, 97.0
    EXPECT_EQ(v.bytes, expected);
    EXPECT_EQ(device.Get(Obj::OverloadFlags).integer, 0);
}

TEST(DevSimDevice, TemperatureIsGivenInItsUnit) {
    struct Case {
        long units;
        double celsius;
        long value;
    };
    // Unit 2 is Fahrenheit, and the result is rounded to a whole degree: 21.0 gives 69.8 and so
    // 70. Units 0 and 1 both leave the value in Celsius, where 21.4 becomes 21.
    for (const Case& c : {Case{1, 21.4, 21}, Case{2, 100.0, 212}, Case{2, 21.0, 70}, Case{0, 18.0, 18}}) {
        DeviceConfig cfg;
        cfg.tempUnits = c.units;
        cfg.temperatureC = c.celsius;
        SimDevice device(cfg);
        EXPECT_EQ(device.Get(Obj::Temp).integer, c.value) << c.units << " " << c.celsius;
        EXPECT_EQ(device.Get(Obj::TempUnits).integer, c.units);
    }
}

TEST(DevSimOid, AcceptsDottedNumbersOnly) {
    // The leading dot is optional and does not change the result.
    EXPECT_EQ(ParseOid(".1.3.6.1.4.1.32473.2"), (std::vector<std::uint32_t>{1, 3, 6, 1, 4, 1, 32473, 2}));
    EXPECT_EQ(ParseOid("1.3.6"), (std::vector<std::uint32_t>{1, 3, 6}));
    // Refused are empty parts, a single number, letters, a first number above 2, and 4294967296,
    // which is one more than 32 bits can hold.
    for (const char* bad : {"", ".", "1", "1..3", "1.3.", "1.3.x", "5.1", "1.3.4294967296", "iso.3"})
        EXPECT_FALSE(ParseOid(bad).has_value()) << bad;
}

TEST(DevSimOptions, DefaultsAndOverrides) {
    Options o;
    std::string error;
    // With no arguments the parse succeeds and the defaults stay in place.
    ASSERT_TRUE(ParseOptions({}, o, error)) << error;
    EXPECT_EQ(o.address, "127.0.0.1");
    EXPECT_EQ(o.port, 16161);
    EXPECT_EQ(o.community, "quorden");
    EXPECT_EQ(o.device.firmwareVersion, "2.05.1");
    EXPECT_EQ(o.device.model.scenario, Scenario::Quiet);
    EXPECT_DOUBLE_EQ(o.device.model.toneLevel, 94.0);
    EXPECT_DOUBLE_EQ(o.device.model.toneFrequency, 1000.0);

    Options p;
    // Mixes "--option value" with "--option=value", as both forms must work. The -1.5 shows that a
    // value may begin with a dash without being taken for an option.
    ASSERT_TRUE(ParseOptions({"--address", "127.0.0.2", "--port=20161", "--scenario", "calibrator",
                              "--seed", "42", "--tone-level", "114", "--tone-frequency=250",
                              "--mic-deviation", "-1.5", "--firmware", "2.01.9", "--sysobjectid",
                              ".1.3.6.1.4.1.32473.2", "--serial", "77", "--mic-model", "12",
                              "--mic-serial", "AB1", "--name", "Hall", "--location", "Left",
                              "--temperature", "30", "--temp-units", "2", "--outage", "5:2.5",
                              "--outage", "20:1", "--verbose"},
                             p, error))
        << error;
    EXPECT_EQ(p.address, "127.0.0.2");
    EXPECT_EQ(p.port, 20161);
    EXPECT_EQ(p.device.model.scenario, Scenario::Calibrator);
    EXPECT_EQ(p.device.model.seed, 42u);
    EXPECT_DOUBLE_EQ(p.device.model.toneLevel, 114.0);
    EXPECT_DOUBLE_EQ(p.device.model.toneFrequency, 250.0);
    EXPECT_DOUBLE_EQ(p.device.model.micDeviation, -1.5);
    EXPECT_EQ(p.device.firmwareVersion, "2.01.9");
    EXPECT_EQ(OidText(p.device.sysObjectId), ".1.3.6.1.4.1.32473.2");
    EXPECT_EQ(p.device.serialNum, 77);
    EXPECT_EQ(p.device.micModelNum, 12);
    EXPECT_EQ(p.device.micSerialNum, "AB1");
    EXPECT_EQ(p.device.sysName, "Hall");
    EXPECT_EQ(p.device.sysLocation, "Left");
    EXPECT_DOUBLE_EQ(p.device.temperatureC, 30.0);
    EXPECT_EQ(p.device.tempUnits, 2);
    EXPECT_TRUE(p.verbose);
    // A repeated --outage adds a window instead of replacing the earlier one.
    ASSERT_EQ(p.outages.size(), 2u);
    // A window includes its start but not its end: 5:2.5 covers 5.0 up to, but not including, 7.5.
    EXPECT_TRUE(InOutage(p.outages, 5.0));
    EXPECT_TRUE(InOutage(p.outages, 7.4));
    EXPECT_FALSE(InOutage(p.outages, 7.5));
    EXPECT_FALSE(InOutage(p.outages, 4.9));
    EXPECT_TRUE(InOutage(p.outages, 20.5));
}

TEST(DevSimOptions, RejectsBadInputWithAMessage) {
    // Each entry breaks one rule. Port 0 and 65536 lie just outside the valid range, "--port"
    // lacks its value, 5:0 is an outage of no length, and --verbose takes no value. The
    // 256-character name is too long here just as it is in CheckSet.
    const std::vector<std::vector<std::string>> bad = {
        {"--address", "192.0.2.1"},   // not loopback
        {"--address", "localhost"},   // numbers only
        {"--port", "0"},
        {"--port", "65536"},
        {"--port"},
        {"--scenario", "disco"},
        {"--seed", "-1"},
        {"--community", "two words"},
        {"--community", "x\nview all included .1"},
        {"--community", "-V"},
        {"--community", ""},
        {"--temp-units", "3"},
        {"--tone-level", "loud"},
        {"--outage", "5"},
        {"--outage", "5:0"},
        {"--sysobjectid", "not.an.oid"},
        {"--name", std::string(256, 'n')},
        {"--verbose=yes"},
        {"--bogus"},
    };
    for (const auto& args : bad) {
        // Fresh objects for each case, so that an earlier message cannot satisfy the check for a
        // non-empty error.
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
    Options o;
    std::string error;
    // The same address is refused above; only the extra switch makes the difference.
    EXPECT_TRUE(ParseOptions({"--address", "192.0.2.1", "--allow-any-address"}, o, error)) << error;
    EXPECT_TRUE(IsLoopbackAddress("127.255.0.9"));
    EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
}
