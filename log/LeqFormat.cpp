/*
 * Converts the header, information block and records between their structs and the packed bytes of
 * a log file, one field at a time at fixed offsets. The guideline accessors work on a raw area
 * inside the block, which the block's own encoding copies unchanged. The text helpers fill and
 * read fixed-size fields, and block equality is built on the encoder, so a change to an offset
 * affects files and comparisons together.
 */
#include "log/LeqFormat.h"

#include "base/Codepage.h"

#include <algorithm>

using namespace leq;

namespace {

void PutBytes(std::uint8_t* out, std::size_t off, const void* src, std::size_t n) { std::memcpy(out + off, src, n); }
void GetBytes(const std::uint8_t* in, std::size_t off, void* dst, std::size_t n) { std::memcpy(dst, in + off, n); }

}  // namespace

// Compares the encoded images, which leaves out struct padding but includes reserved bytes and
// whatever follows the NUL in a text field. Both buffers start uninitialised, so this holds only
// while EncodeInfo writes every one of the 2022 bytes.
bool LogInfoBlock::operator==(const LogInfoBlock& o) const {
    std::uint8_t a[kSize], b[kSize];
    EncodeInfo(*this, a);
    EncodeInfo(o, b);
    return std::memcmp(a, b, kSize) == 0;
}

// The fields are packed: recordCount follows the two-byte micClass directly at 58, where a
// compiler would normally align it to 60. Copying the struct whole would therefore not give the
// file's layout.
void EncodeHeader(const LogHeader& h, std::uint8_t* out) {
    PutU32(out + 0, h.magic);
    PutU32(out + 4, h.flags);
    PutU32(out + 8, h.startTime);
    PutU32(out + 12, h.weightingIndex);
    PutF64(out + 16, h.leqCorrection);
    PutF64(out + 24, h.levelCorrection);
    PutF64(out + 32, h.uncertainty);
    PutF64(out + 40, h.micSensitivityStart);
    PutF64(out + 48, h.micSensitivityEnd);
    PutU16(out + 56, h.micClass);
    PutU32(out + 58, h.recordCount);
}

// A short input leaves h untouched. The magic is copied but not judged, so the caller has to pick
// the layout that fits it.
bool DecodeHeader(const std::uint8_t* in, std::size_t len, LogHeader& h) {
    if (len < LogHeader::kSize)
        return false;
    h.magic = GetU32(in + 0);
    h.flags = GetU32(in + 4);
    h.startTime = GetU32(in + 8);
    h.weightingIndex = GetU32(in + 12);
    h.leqCorrection = GetF64(in + 16);
    h.levelCorrection = GetF64(in + 24);
    h.uncertainty = GetF64(in + 32);
    h.micSensitivityStart = GetF64(in + 40);
    h.micSensitivityEnd = GetF64(in + 48);
    h.micClass = GetU16(in + 56);
    h.recordCount = GetU32(in + 58);
    return true;
}

bool DecodeOldHeader(const std::uint8_t* in, std::size_t len, LogHeader& h) {
    if (len < kOldHeaderSize)
        return false;
    // The current layout without `flags`: bytes 4..57 are the current 8..61.
    std::uint8_t full[LogHeader::kSize] = {};
    std::memcpy(full, in, 4);
    // Everything after the magic moves up four bytes, for example startTime from 4 to 8 and
    // recordCount from 54 to 58. Bytes 4 to 7 stay zero, so an old header decodes with flags 0.
    std::memcpy(full + 8, in + 4, kOldHeaderSize - 4);
    return DecodeHeader(full, sizeof full, h);
}

// The offsets leave no gaps, and each field begins where the one before ends: the two single bytes
// at 1176 and 1177 put the next double at 1178. Changing a width would shift all that follows, and
// DecodeInfo must keep the same offsets.
void EncodeInfo(const LogInfoBlock& b, std::uint8_t* out) {
    PutU32(out + 0, b.infoVersion);
    PutBytes(out, 4, b.programVersion, 128);
    PutU32(out + 132, b.guideline);
    PutBytes(out, 136, b.event, 128);
    PutBytes(out, 264, b.place, 128);
    PutF64(out + 392, b.temperature);
    PutBytes(out, 400, b.engineer, 128);
    PutBytes(out, 528, b.company, 128);
    PutBytes(out, 656, b.address, 512);
    PutF64(out + 1168, b.logInterval);
    out[1176] = b.passwordOnStop;
    out[1177] = b.calibrateAroundLog;
    PutF64(out + 1178, b.leqWarningLevel);
    PutF64(out + 1186, b.lmaxWarningLevel);
    PutF64(out + 1194, b.lcpeakWarningLevel);
    PutBytes(out, 1202, b.micName, 260);
    PutU16(out + 1462, b.micClass);
    PutF64(out + 1464, b.micSensitivity);
    PutF64(out + 1472, b.preampGain);
    PutU32(out + 1480, b.micCalibrationDate);
    PutBytes(out, 1484, b.micVerification, 128);
    PutBytes(out, 1612, b.soundcardName, 128);
    PutF64(out + 1740, b.soundcardRate);
    PutU16(out + 1748, b.soundcardBits);
    PutBytes(out, 1750, b.reserved1, 4);
    PutF64(out + 1754, b.soundcardCalibration);
    PutBytes(out, 1762, b.reserved2, 4);
    PutU32(out + 1766, b.guideSelector);
    // Copied raw because the guideline setters have already stored little-endian values in it.
    PutBytes(out, 1770, b.guideParams, 72);
    PutBytes(out, 1842, b.reserved3, 180);
}

// Text arrays are copied as they are, so a field that fills its array may have no NUL; read them
// through TextField, which stops at the array's size.
bool DecodeInfo(const std::uint8_t* in, std::size_t len, LogInfoBlock& b) {
    if (len < LogInfoBlock::kSize)
        return false;
    b.infoVersion = GetU32(in + 0);
    GetBytes(in, 4, b.programVersion, 128);
    b.guideline = GetU32(in + 132);
    GetBytes(in, 136, b.event, 128);
    GetBytes(in, 264, b.place, 128);
    b.temperature = GetF64(in + 392);
    GetBytes(in, 400, b.engineer, 128);
    GetBytes(in, 528, b.company, 128);
    GetBytes(in, 656, b.address, 512);
    b.logInterval = GetF64(in + 1168);
    b.passwordOnStop = in[1176];
    b.calibrateAroundLog = in[1177];
    b.leqWarningLevel = GetF64(in + 1178);
    b.lmaxWarningLevel = GetF64(in + 1186);
    b.lcpeakWarningLevel = GetF64(in + 1194);
    GetBytes(in, 1202, b.micName, 260);
    b.micClass = GetU16(in + 1462);
    b.micSensitivity = GetF64(in + 1464);
    b.preampGain = GetF64(in + 1472);
    b.micCalibrationDate = GetU32(in + 1480);
    GetBytes(in, 1484, b.micVerification, 128);
    GetBytes(in, 1612, b.soundcardName, 128);
    b.soundcardRate = GetF64(in + 1740);
    b.soundcardBits = GetU16(in + 1748);
    GetBytes(in, 1750, b.reserved1, 4);
    b.soundcardCalibration = GetF64(in + 1754);
    GetBytes(in, 1762, b.reserved2, 4);
    b.guideSelector = GetU32(in + 1766);
    GetBytes(in, 1770, b.guideParams, 72);
    GetBytes(in, 1842, b.reserved3, 180);
    return true;
}

// The single overload byte at 32 puts lcPeak at the odd offset 33; the last two bytes then end the
// record at 39.
void EncodeRecord(const LogRecord& r, std::uint8_t* out) {
    PutU32(out + 0, r.elapsed);
    PutF32(out + 4, r.levelMin);
    PutF32(out + 8, r.levelMax);
    PutF32(out + 12, r.levelMean);
    PutF32(out + 16, r.sessionLeq);
    PutF32(out + 20, r.periodLeq);
    PutF32(out + 24, r.intervalLeq);
    PutF32(out + 28, r.duration);
    out[32] = r.overload;
    PutF32(out + 33, r.lcPeak);
    PutU16(out + 37, r.reserved);
}

// guideParams offsets are relative to block offset 1770.
BritishParams GetBritishParams(const LogInfoBlock& b) {
    BritishParams p;
    p.periodLength = GetU32(b.guideParams + 0);
    p.periodOffset = GetU32(b.guideParams + 4);
    p.rollingLength = GetU32(b.guideParams + 8);
    return p;
}

// Overwrites the first 12 bytes, where the Swedish layout keeps k1 and half of stayLevel1, so use
// the setter that matches the block's guideline.
void SetBritishParams(LogInfoBlock& b, const BritishParams& p) {
    PutU32(b.guideParams + 0, p.periodLength);
    PutU32(b.guideParams + 4, p.periodOffset);
    PutU32(b.guideParams + 8, p.rollingLength);
}

SwedishParams GetSwedishParams(const LogInfoBlock& b) {
    SwedishParams p;
    const std::uint8_t* g = b.guideParams;
    p.k1 = GetF64(g + 0);
    p.stayLevel1 = GetF64(g + 8);
    p.stayLevel2 = GetF64(g + 16);
    p.maxMinusPosition = GetF64(g + 24);
    p.sigma1 = GetF64(g + 32);
    p.sigma2 = GetF64(g + 40);
    // One byte only, which is why the two doubles after it sit at 49 and 57. The layout ends at 65
    // of the 72 bytes.
    p.audience = g[48];
    p.highestLevel = GetF64(g + 49);
    p.positionLevel = GetF64(g + 57);
    return p;
}

void SetSwedishParams(LogInfoBlock& b, const SwedishParams& p) {
    std::uint8_t* g = b.guideParams;
    PutF64(g + 0, p.k1);
    PutF64(g + 8, p.stayLevel1);
    PutF64(g + 16, p.stayLevel2);
    PutF64(g + 24, p.maxMinusPosition);
    PutF64(g + 32, p.sigma1);
    PutF64(g + 40, p.sigma2);
    g[48] = p.audience;
    PutF64(g + 49, p.highestLevel);
    PutF64(g + 57, p.positionLevel);
}

// Whatever is not set here keeps its zero default, so a fresh block has guideline 0, the generic
// one.
LogInfoBlock MakeDefaultInfo() {
    LogInfoBlock b;
    b.infoVersion = kInfoVersion;
    SetTextField(b.programVersion, kProgramVersion);
    b.temperature = 20.0;
    return b;
}

// Also handles a field without a NUL: a full 128-byte array gives 128 characters and no read
// beyond it.
std::string TextField(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

void SetTextField(char* field, std::size_t size, std::string_view bytes) {
    // Clearing first removes the tail of a longer earlier text, which would otherwise reach the
    // file and count in block comparison. For the same reason, bytes must not point into field
    // itself.
    std::memset(field, 0, size);
    if (size == 0)
        return;
    // Keeps one byte for the NUL, so 200 bytes into a 128-byte field store 127. With size 0 the
    // subtraction would wrap, hence the return above.
    std::size_t n = std::min(bytes.size(), size - 1);
    // Text after an embedded NUL would be invisible to TextField yet still be saved, so the copy
    // stops there.
    std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos && nul < n)
        n = nul;
    std::memcpy(field, bytes.data(), n);
}

std::string TextFieldUtf8(const char* field, std::size_t size) { return Cp1252ToUtf8(TextField(field, size)); }

// Converting before cutting makes the limit count Windows-1252 bytes: an "é" takes two bytes in
// UTF-8 but one here, and the cut cannot split a character.
void SetTextFieldUtf8(char* field, std::size_t size, std::string_view utf8) {
    SetTextField(field, size, Utf8ToCp1252(utf8));
}
