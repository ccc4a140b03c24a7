#pragma once
// The device a session holds: any model behind the device interface, made by
// the table of device models (device/DeviceModels.cpp).

#include "device/DeviceModels.h"
#include "device/ISoundLevelDevice.h"

#include <memory>

using SessionDevice = ISoundLevelDevice;

std::unique_ptr<SessionDevice> MakeDevice(const DeviceLinkSettings& link);
