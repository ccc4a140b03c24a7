#pragma once
// The one place a device client is made. The session, its reading cycle and
// the statistics hold the device through `SessionDevice`; another model (or
// the device interface) is a change of this alias and of MakeDevice.

#include "device/CTarnvikModel40.h"
#include "device/DeviceLinkSettings.h"

#include <memory>

using SessionDevice = CTarnvikModel40;

std::unique_ptr<SessionDevice> MakeDevice(const DeviceLinkSettings& link);
