#pragma once
// What one poll of the device and its identity read give the rest of the system.

#include <cstdint>

struct DeviceReading {
    double splFast = 0.0;
    double maxFast = 0.0;
    double splSlow = 0.0;
    double maxSlow = 0.0;
    double leq10s = 0.0;
    double lcPeak = 0.0;
    bool overload = false;
};

struct DeviceIdentity {
    char sysDescr[256];
    char sysObjectID[128];
    char sysName[256];
    char sysLocation[256];
    char serialNum[128];
    char firmwareVersion[128];
    char dspFirmwareVersion[128];
    char fieldCalibrationDate[128];
    char systemHardwareVersion[128];
    char micModelNum[128];
    char micSerialNum[128];
    double micSensitivity;
    int32_t micClass;
    int32_t micCalibrationPeriod;
    char weightingText[32];
    char temperatureUnitText[32];
};

// Device frequency weighting codes.
enum DeviceWeighting : int { kDeviceWeightingA = 1, kDeviceWeightingC = 2, kDeviceWeightingZ = 3 };
