/*
 * Reads just the header and the size of a log file, and names the layout a magic stands for. Size
 * and header are filled in separately, so a file whose header cannot be decoded still reports its
 * size; one that cannot be opened gives a default StoredHeader.
 */
#include "log/StoredHeader.h"

#include "log/LeqFormat.h"

#include <cstdio>

using namespace leq;

StoredHeader ReadStoredHeader(const std::string& path) {
    StoredHeader out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::uint8_t raw[LogHeader::kSize] = {};
    const std::size_t got = std::fread(raw, 1, sizeof raw, f);
    // Four bytes are needed for the magic, which selects the decoder; the decoder also gets the
    // number of bytes read.
    if (got >= 4) {
        // The oldest layouts have a shorter header without flags.
        const std::uint32_t m = GetU32(raw);
        const bool full = m == kMagicCurrent || m == kMagic41 || m == kMagic40;
        LogHeader h;
        if (full ? DecodeHeader(raw, got, h) : DecodeOldHeader(raw, got, h)) {
            out.magic = h.magic;
            out.recordCount = h.recordCount;
        }
    }
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        out.fileSize = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    }
    std::fclose(f);
    return out;
}

const char* LayoutName(std::uint32_t magic) {
    switch (magic) {
    case kMagicCurrent: return "current";
    case kMagic41: return "29-byte records with information block";
    case kMagic40: return "29-byte records";
    case kMagic39: return "oldest header, 39-byte records";
    case kMagic38: return "oldest header, 24-byte records";
    default: return "unknown";
    }
}
