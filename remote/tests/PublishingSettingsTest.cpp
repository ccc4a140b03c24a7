// The desktop's publishing choices in the settings store: kept as given, the
// password only in its protected form.

#include "base/GRegistry.h"
#include "remote/PublishingSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The round trip compares whole structs, so a field that Save or Load dropped would fail it. The
// scoped settings directory has to exist before the first load, which expects defaults.
TEST(PublishingSettings, KeptAsGivenWithThePasswordProtected) {
    testsupport::ScopedSettingsDir settings;
    EXPECT_EQ(remote::LoadPublishingSettings(), remote::PublishingSettings{});  // nothing stored: off
    remote::PublishingSettings s;
    s.enabled = true;
    s.host = "broker.local";
    s.port = 8883;
    s.prefix = "kalvora/main-stage";
    s.user = "stage1";
    s.password = "correct horse battery";
    s.caFile = "/etc/kalvora/ca.pem";
    s.clientId = "desk-1";
    std::string error;
    ASSERT_TRUE(remote::SavePublishingSettings(s, error)) << error;
    EXPECT_EQ(remote::LoadPublishingSettings(), s);
    // The stored file is read as raw text, because a load would hand back the readable password.
    // The search uses a word from the middle of it, so quoting or a changed ending could not hide
    // a plain copy.
    std::ifstream in(GRegistry::SettingsFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("broker.local"), std::string::npos);
    EXPECT_EQ(text.str().find("horse"), std::string::npos);
    const remote::MqttOptions o = remote::ToMqttOptions(s, "Main stage");
    EXPECT_EQ(o.password, s.password);
    EXPECT_EQ(o.logger, "Main stage");
}

TEST(PublishingSettings, BrokerAddressesAndTopicPrefixes) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // An address without a port is accepted and leaves the port 0. 70000 is refused because a
    // 16-bit port ends at 65535.
    for (const Case& c : {Case{"broker.local", true, "broker.local", 0}, Case{"10.0.0.5:1884", true, "10.0.0.5", 1884},
                          Case{"[::1]:8883", true, "::1", 8883}, Case{"host:", false, "", 0},
                          Case{"host:70000", false, "", 0}, Case{"", false, "", 0}, Case{"a b", false, "", 0}}) {
        std::string host, error;
        std::uint16_t port = 0;
        EXPECT_EQ(remote::ParseBrokerAddress(c.text, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    EXPECT_EQ(remote::CheckTopicPrefix("kalvora/stage 1"), "");
    // Plus and hash are MQTT wildcards; the other refused prefixes are empty or contain an empty
    // topic level.
    for (const char* bad : {"", "kalvora/+", "kalvora/#", "/kalvora", "kalvora/", "a//b"})
        EXPECT_NE(remote::CheckTopicPrefix(bad), "") << bad;
    // The slash in the name is replaced too, so the name stays one topic level.
    EXPECT_EQ(remote::DefaultTopicPrefix("Stage #1/left"), "kalvora/Stage _1_left");
}

}  // namespace
