/*
 * Turns a model id into a new device by searching a constant table that pairs ids with factory
 * functions.
 */
#include "device/DeviceModels.h"

#include "device/CTarnvikModel40.h"

namespace {

struct DeviceModel {
    const char* id;
    std::unique_ptr<ISoundLevelDevice> (*make)(const DeviceLinkSettings& link);
};

// Each instance has the same signature, so unrelated device classes fit the table's plain function
// pointer.
template <class Model>
std::unique_ptr<ISoundLevelDevice> Make(const DeviceLinkSettings& link) {
    return std::make_unique<Model>(link);
}

// The first row is the default model.
constexpr DeviceModel kModels[] = {
    {"tarnvik-m40", Make<CTarnvikModel40>},
};

}  // namespace

std::unique_ptr<ISoundLevelDevice> MakeSoundLevelDevice(const DeviceLinkSettings& link, const std::string& modelId) {
    for (const DeviceModel& m : kModels)
        if (modelId.empty() || modelId == m.id)
            return m.make(link);
    return nullptr;
}
