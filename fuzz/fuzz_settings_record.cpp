// The stored main settings record. A record that parses re-serialises to bytes
// that parse to the same record, and a failed parse leaves the record alone.

#include "base/SettingsRecord.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static std::uint8_t before[SettingsRecord::kStoredSize], once[SettingsRecord::kStoredSize],
        twice[SettingsRecord::kStoredSize];
    SettingsRecord r;
    r.Serialize(before);
    if (!r.Deserialize(data, size)) {
        r.Serialize(once);
        FUZZ_CHECK(std::memcmp(before, once, sizeof once) == 0);
        return 0;
    }
    r.Serialize(once);
    SettingsRecord again;
    FUZZ_CHECK(again.Deserialize(once, sizeof once));
    again.Serialize(twice);
    FUZZ_CHECK(std::memcmp(once, twice, sizeof once) == 0);
    for (const auto& title : again.channelTitle)
        FUZZ_CHECK(std::memchr(title, 0, sizeof title) != nullptr);
    FUZZ_CHECK(std::memchr(again.stopPasswordHash, 0, sizeof again.stopPasswordHash) != nullptr);
    return 0;
}
