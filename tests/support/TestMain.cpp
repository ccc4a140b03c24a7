// The main of every test program: a pinned time zone, an offscreen Qt
// platform, the build's folders, and a settings folder of its own that is
// removed afterwards, so tests never touch the user's settings.

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Stockholm", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KALVORA_BIN_DIR", KALVORA_TEST_BIN_DIR, 0);
    setenv("KALVORA_SOURCE_DIR", KALVORA_TEST_SOURCE_DIR, 0);
    testsupport::TempDir settings;
    setenv("KALVORA_SETTINGS_DIR", settings.path().c_str(), 1);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
