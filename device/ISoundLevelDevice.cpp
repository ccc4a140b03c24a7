/*
 * Model-independent helpers: opening by numeric address goes through the virtual Open.
 */
#include "device/ISoundLevelDevice.h"

bool ISoundLevelDevice::OpenAddress(std::uint32_t address, unsigned timeoutMs, int retries, bool quiet) {
    return Open(AddressToText(address), timeoutMs, retries, quiet);
}

std::string ISoundLevelDevice::ShortText(const std::string& text) {
    constexpr std::size_t kMax = 80;
    if (text.size() <= kMax)
        return text;
    // Leaves room for the dots: if a two-byte character starts at 76, the cut moves from 77 to 76.
    std::size_t cut = kMax - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 sequence
    return text.substr(0, cut) + "...";
}
