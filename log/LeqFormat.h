#pragma once
// The .leq log file layout: a 62-byte header, a 2022-byte information block and
// 39-byte records, all little-endian and packed. The structs below are plain
// in-memory forms; Encode/Decode move them to and from the byte images field by
// field at the file's offsets. Text fields keep all their bytes (Windows-1252),
// so a block read and written back is byte-identical.

#include "base/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace leq {

inline constexpr std::uint32_t kMagicCurrent = 0x90182742;  // 62-byte header, block, 39-byte records
inline constexpr std::uint32_t kMagic41 = 0x90182741;       // 62-byte header, block, 29-byte records
inline constexpr std::uint32_t kMagic40 = 0x90182740;       // 62-byte header, no block, 29-byte records
inline constexpr std::uint32_t kMagic39 = 0x90182739;       // 58-byte header, no block, 39-byte records
inline constexpr std::uint32_t kMagic38 = 0x90182738;       // 58-byte header, no block, 24-byte records

inline constexpr std::uint32_t kInfoVersion = 0xCC000002;
inline constexpr std::uint32_t kInfoVersionOld = 0xCC000001;
inline constexpr const char* kProgramVersion = "Version 1.0, Build: Feb 26 2008";

inline constexpr std::size_t kOldHeaderSize = 58;  // header without `flags`
inline constexpr std::size_t kRecord29Size = 29;
inline constexpr std::size_t kRecord24Size = 24;

// Values of LogInfoBlock::guideline.
inline constexpr std::uint32_t kGuidelineGeneric = 0;
inline constexpr std::uint32_t kGuidelineSwedishFirst = 1;  // converted to 3 when read
inline constexpr std::uint32_t kGuidelineBritish = 2;
inline constexpr std::uint32_t kGuidelineSwedish = 3;

// LogHeader::flags bits.
inline constexpr std::uint32_t kFlagSlow = 1;
inline constexpr std::uint32_t kFlagSecondChannel = 2;

// Little-endian field access at explicit offsets.
using le::GetF32;
using le::GetF64;
using le::GetU16;
using le::GetU32;
using le::GetU64;
using le::PutF32;
using le::PutF64;
using le::PutU16;
using le::PutU32;
using le::PutU64;

}  // namespace leq

struct LogHeader {
    static constexpr std::size_t kSize = 62;

    std::uint32_t magic = 0;           // 0
    std::uint32_t flags = 0;           // 4
    std::uint32_t startTime = 0;       // 8
    std::uint32_t weightingIndex = 0;  // 12
    double leqCorrection = 0;          // 16
    double levelCorrection = 0;        // 24
    double uncertainty = 0;            // 32
    double micSensitivityStart = 0;    // 40
    double micSensitivityEnd = 0;      // 48
    std::uint16_t micClass = 0;        // 56
    std::uint32_t recordCount = 0;     // 58

    bool operator==(const LogHeader&) const = default;
};

struct LogInfoBlock {
    static constexpr std::size_t kSize = 2022;
    static constexpr std::size_t kTextSize = 128;
    static constexpr std::size_t kMicNameSize = 260;
    static constexpr std::size_t kGuideParamsOffset = 1770;
    static constexpr std::size_t kGuideParamsSize = 72;

    std::uint32_t infoVersion = 0;              // 0
    char programVersion[kTextSize] = {};        // 4
    std::uint32_t guideline = 0;                // 132
    char event[kTextSize] = {};                 // 136
    char place[kTextSize] = {};                 // 264
    double temperature = 0;                     // 392
    char engineer[kTextSize] = {};              // 400
    char company[kTextSize] = {};               // 528
    char address[4][kTextSize] = {};            // 656
    double logInterval = 0;                     // 1168
    std::uint8_t passwordOnStop = 0;            // 1176
    std::uint8_t calibrateAroundLog = 0;        // 1177
    double leqWarningLevel = 0;                 // 1178
    double lmaxWarningLevel = 0;                // 1186
    double lcpeakWarningLevel = 0;              // 1194
    char micName[kMicNameSize] = {};            // 1202
    std::uint16_t micClass = 0;                 // 1462
    double micSensitivity = 0;                  // 1464
    double preampGain = 0;                      // 1472
    std::uint32_t micCalibrationDate = 0;       // 1480
    char micVerification[kTextSize] = {};       // 1484
    char soundcardName[kTextSize] = {};         // 1612
    double soundcardRate = 0;                   // 1740
    std::uint16_t soundcardBits = 0;            // 1748
    std::uint8_t reserved1[4] = {};             // 1750
    double soundcardCalibration = 0;            // 1754
    std::uint8_t reserved2[4] = {};             // 1762
    std::uint32_t guideSelector = 0;            // 1766
    std::uint8_t guideParams[kGuideParamsSize] = {};  // 1770, laid out per guideline
    std::uint8_t reserved3[180] = {};           // 1842

    bool operator==(const LogInfoBlock& o) const;
};

struct LogRecord {
    static constexpr std::size_t kSize = 39;

    std::uint32_t elapsed = 0;   // 0
    float levelMin = 0;          // 4
    float levelMax = 0;          // 8
    float levelMean = 0;         // 12
    float sessionLeq = 0;        // 16
    float periodLeq = 0;         // 20
    float intervalLeq = 0;       // 24
    float duration = 0;          // 28
    std::uint8_t overload = 0;   // 32
    float lcPeak = 0;            // 33
    std::uint16_t reserved = 0;  // 37: 0, or the readings that arrived for a record that lost some

    bool operator==(const LogRecord&) const = default;
};

// Guideline parameters inside LogInfoBlock::guideParams.
struct BritishParams {
    std::uint32_t periodLength = 0;   // 1770
    std::uint32_t periodOffset = 0;   // 1774
    std::uint32_t rollingLength = 0;  // 1778
};

struct SwedishParams {
    double k1 = 0;                // 1770 microphone type correction
    double stayLevel1 = 0;        // 1778
    double stayLevel2 = 0;        // 1786
    double maxMinusPosition = 0;  // 1794 written only by the first-edition conversion
    double sigma1 = 0;            // 1802
    double sigma2 = 0;            // 1810
    std::uint8_t audience = 0;    // 1818
    double highestLevel = 0;      // 1819
    double positionLevel = 0;     // 1827
};

// Byte images. `out` must hold kSize bytes; Decode* return false when `len` is short.
void EncodeHeader(const LogHeader& h, std::uint8_t* out);
bool DecodeHeader(const std::uint8_t* in, std::size_t len, LogHeader& h);
// The 58-byte header of the oldest layouts (no `flags`).
bool DecodeOldHeader(const std::uint8_t* in, std::size_t len, LogHeader& h);
void EncodeInfo(const LogInfoBlock& b, std::uint8_t* out);
bool DecodeInfo(const std::uint8_t* in, std::size_t len, LogInfoBlock& b);
void EncodeRecord(const LogRecord& r, std::uint8_t* out);

// Inline: the reader decodes a whole log through it.
inline bool DecodeRecord(const std::uint8_t* in, std::size_t len, LogRecord& r) {
    if (len < LogRecord::kSize)
        return false;
    r.elapsed = leq::GetU32(in + 0);
    r.levelMin = leq::GetF32(in + 4);
    r.levelMax = leq::GetF32(in + 8);
    r.levelMean = leq::GetF32(in + 12);
    r.sessionLeq = leq::GetF32(in + 16);
    r.periodLeq = leq::GetF32(in + 20);
    r.intervalLeq = leq::GetF32(in + 24);
    r.duration = leq::GetF32(in + 28);
    r.overload = in[32];
    r.lcPeak = leq::GetF32(in + 33);
    r.reserved = leq::GetU16(in + 37);
    return true;
}

// Reads and writes only the named fields of guideParams; other bytes stay.
BritishParams GetBritishParams(const LogInfoBlock& b);
void SetBritishParams(LogInfoBlock& b, const BritishParams& p);
SwedishParams GetSwedishParams(const LogInfoBlock& b);
void SetSwedishParams(LogInfoBlock& b, const SwedishParams& p);

// The template block of a fresh log object: zero-filled, current infoVersion,
// programVersion, 20 °C.
LogInfoBlock MakeDefaultInfo();

// Text fields: the raw bytes up to the first NUL (never beyond the array), and
// setters that zero-fill the array and keep room for the NUL.
std::string TextField(const char* field, std::size_t size);
void SetTextField(char* field, std::size_t size, std::string_view bytes);
template <std::size_t N>
std::string TextField(const char (&field)[N]) { return TextField(field, N); }
template <std::size_t N>
void SetTextField(char (&field)[N], std::string_view bytes) { SetTextField(field, N, bytes); }
// The same, converting between the file's Windows-1252 and UTF-8.
std::string TextFieldUtf8(const char* field, std::size_t size);
void SetTextFieldUtf8(char* field, std::size_t size, std::string_view utf8);
template <std::size_t N>
std::string TextFieldUtf8(const char (&field)[N]) { return TextFieldUtf8(field, N); }
template <std::size_t N>
void SetTextFieldUtf8(char (&field)[N], std::string_view utf8) { SetTextFieldUtf8(field, N, utf8); }
