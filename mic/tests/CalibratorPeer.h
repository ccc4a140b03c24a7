#pragma once
// The device simulator's calibrator for a test, with a session of the test's
// own to watch what the calibration does to the device.

#include "device/CTarnvikModel40.h"
#include "tests/support/DevSim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CalibratorPeer {
public:
    // Starts the simulator (again) with the calibrator scenario (or another) and `extra`.
    bool Start(const std::vector<std::string>& extra = {}, const std::string& scenario = "calibrator") {
        device.Close();
        child.Stop();
        std::vector<std::string> args = {"--scenario", scenario, "--seed", "42"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!testsupport::StartDevSim(child, port, args))
            return false;
        link.port = port;
        device.SetLink(link);
        return device.Open(kAddress, 1000, 3, true);
    }

    double FieldCalibration() {
        double v = -99;
        EXPECT_TRUE(device.ReadFieldCalibrationValue(v));
        return v;
    }

    static constexpr const char* kAddress = "127.0.0.1";
    static constexpr std::uint32_t kAddressValue = 0x7F000001;

    testsupport::ChildProcess child;
    int port = 0;
    DeviceLinkSettings link;
    CTarnvikModel40 device{link};
};
