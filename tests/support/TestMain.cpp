// The main of every test program: a pinned time zone, an offscreen Qt
// platform, the build's folders, and a settings folder of each test case's own
// that is removed afterwards, so tests never touch the user's settings and a
// case finds the same fresh settings whether it runs alone or after others.

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

class FreshSettingsPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const char* before = std::getenv("KALVORA_SETTINGS_DIR");
        m_before = before ? before : "";
        m_settings = std::make_unique<testsupport::TempDir>();
        setenv("KALVORA_SETTINGS_DIR", m_settings->path().c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        setenv("KALVORA_SETTINGS_DIR", m_before.c_str(), 1);
        m_settings.reset();
    }

    std::string m_before;
    std::unique_ptr<testsupport::TempDir> m_settings;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Stockholm", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KALVORA_BIN_DIR", KALVORA_TEST_BIN_DIR, 0);
    setenv("KALVORA_SOURCE_DIR", KALVORA_TEST_SOURCE_DIR, 0);
    testsupport::TempDir settings;
    setenv("KALVORA_SETTINGS_DIR", settings.path().c_str(), 1);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsPerTest);
    return RUN_ALL_TESTS();
}
