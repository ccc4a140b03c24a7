// The microphone list values under the MicCal key, as another program or a
// hand-edited settings file may leave them. Input: up to four entries, each
// four values separated by '\n' and entries by '\f'.

#include "base/GRegistry.h"
#include "fuzz/FuzzSupport.h"
#include "mic/MicData.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Writes the input as numbered values into a fresh settings file, then loads the microphone list
// from it and looks its entries up by name. The split keeps empty pieces, so a missing value and
// an empty one are different cases. The number and bool parsers finally run over the whole input.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return out;
        s.remove_prefix(at + 1);
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so the settings file lies in the scratch
// folder from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("KALVORA_SETTINGS_DIR", fuzz::ScratchDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> entries = Split(input, '\f');
    if (entries.size() > 4)
        entries.resize(4);
    {
        // Values left by the previous input would otherwise mix with this one. The error code
        // keeps remove from throwing.
        std::error_code ec;
        std::filesystem::remove(GRegistry::SettingsFile(), ec);
        GRegistry reg;
        FUZZ_CHECK(reg.Open(GRegistry::Root::CurrentUser, RegKey::MicCal, true));
        static const char* const kNames[] = {"Name", "Sens", "Date", "VerifiedDate"};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto values = Split(entries[i], '\n');
            // With fewer than four values the remaining keys stay unwritten; extra values are
            // ignored.
            for (std::size_t k = 0; k < values.size() && k < 4; ++k) {
                char key[32];
                // The second entry's sensitivity, for example, goes under Sens0001.
                std::snprintf(key, sizeof key, "%s%04zu", kNames[k], i);
                reg.WriteText(key, std::string(values[k]));
            }
        }
    }
    CMicCompLoader list;
    FUZZ_CHECK(list.Entries().size() <= entries.size());
    for (const MicListEntry& e : list.Entries()) {
        FUZZ_CHECK(e.name.size() <= 255 && e.verifiedDate.size() <= 255);
        double sensitivity = 0;
        std::uint32_t date = 0;
        // Names with an empty base name are not looked up.
        if (!MicBaseName(e.name).empty())
            FUZZ_CHECK(list.Find(e.name, sensitivity, date));
    }
    // The text conversions on their own, over the whole input.
    const std::string text(input);
    const int i = GRegistry::ParseInt(text);
    (void)i;
    const double d = GRegistry::ParseDouble(text);
    // Only finite numbers must survive formatting and parsing; NaN and infinity are exempt.
    FUZZ_CHECK(!std::isfinite(d) || std::isfinite(GRegistry::ParseDouble(GRegistry::FormatDouble(d))));
    bool b = false;
    GRegistry::ParseBool(text, b);
    return 0;
}
