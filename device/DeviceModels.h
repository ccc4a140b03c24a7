#pragma once
// Where devices are made. To add a device model: a class implementing
// ISoundLevelDevice, and one row in the table of DeviceModels.cpp.

#include "device/ISoundLevelDevice.h"

#include <functional>
#include <memory>
#include <string>

using DeviceMaker = std::function<std::unique_ptr<ISoundLevelDevice>(const DeviceLinkSettings&)>;

// A device of the model `modelId` (empty: the first model of the table);
// nullptr for an unknown id.
std::unique_ptr<ISoundLevelDevice> MakeSoundLevelDevice(const DeviceLinkSettings& link,
                                                        const std::string& modelId = {});
