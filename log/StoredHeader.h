#pragma once
// What a log file's own header says, before a reader brings it up to date:
// the layout it was written in and the record count it holds (0 while a log
// runs, so an interrupted log is told from a completed one).

#include <cstdint>
#include <string>

struct StoredHeader {
    std::uint32_t magic = 0;        // 0 when the header could not be decoded
    std::uint32_t recordCount = 0;
    std::uint64_t fileSize = 0;
};

StoredHeader ReadStoredHeader(const std::string& path);

// "current", "29-byte records", ...; "unknown" for any other magic.
const char* LayoutName(std::uint32_t magic);
