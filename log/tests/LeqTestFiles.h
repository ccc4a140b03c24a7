/*
 * Supplies data for the log tests, in memory and on disk. The sample functions fill headers, info
 * blocks and records as structs, MakeImage turns them into the bytes of a chosen file format, and
 * WriteFile and ReadFile move such bytes to and from a path. No state is shared, so a test can
 * alter the bytes between two steps, for instance to cut a record short.
 */
#pragma once
// Builds .leq images of every layout the reader accepts, old ones included.

#include "log/LeqFormat.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace leqtest {

inline std::vector<std::uint8_t> MakeImage(std::uint32_t magic, const LogHeader& headerIn, const LogInfoBlock& info,
                                           const std::vector<LogRecord>& records) {
    using namespace leq;
    // The copy lets the magic passed in win over the one in the caller's header, so one sample
    // header serves for each layout.
    LogHeader h = headerIn;
    h.magic = magic;
    std::vector<std::uint8_t> out;
    std::uint8_t hdr[LogHeader::kSize];
    EncodeHeader(h, hdr);
    if (magic == kMagic39 || magic == kMagic38) {
        // Bytes 4 to 7 hold the flags; without them the rest of the header sits four bytes
        // earlier.
        out.insert(out.end(), hdr, hdr + 4);  // no flags
        out.insert(out.end(), hdr + 8, hdr + LogHeader::kSize);
    } else {
        out.insert(out.end(), hdr, hdr + LogHeader::kSize);
    }
    if (magic == kMagicCurrent || magic == kMagic41) {
        std::uint8_t blk[LogInfoBlock::kSize];
        EncodeInfo(info, blk);
        out.insert(out.end(), blk, blk + sizeof blk);
    }
    for (const LogRecord& r : records) {
        // Zeroed for each record, because the two short layouts leave the bytes after the overload
        // flag unset.
        std::uint8_t rec[LogRecord::kSize] = {};
        if (magic == kMagicCurrent || magic == kMagic39) {
            EncodeRecord(r, rec);
            out.insert(out.end(), rec, rec + LogRecord::kSize);
            continue;
        }
        PutU32(rec, r.elapsed);
        PutF32(rec + 4, r.levelMin);
        PutF32(rec + 8, r.levelMax);
        if (magic == kMagic38) {
            PutF32(rec + 12, r.levelMean);
            PutF32(rec + 16, r.sessionLeq);
            rec[20] = r.overload;
            out.insert(out.end(), rec, rec + kRecord24Size);
        } else {
            // Here the interval Leq takes offset 20, which moves the overload flag to 24.
            PutF32(rec + 12, r.levelMean);
            PutF32(rec + 16, r.sessionLeq);
            PutF32(rec + 20, r.intervalLeq);
            rec[24] = r.overload;
            out.insert(out.end(), rec, rec + kRecord29Size);
        }
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The mean is set 1 below the interval Leq, so that code mixing up the two is noticed. Note that
// lmax comes before lmin. Fields not set here, such as periodLeq and overload, keep the defaults
// of LogRecord.
inline LogRecord Rec(std::uint32_t elapsed, float interval, float session, float lmax = 80, float lmin = 40,
                     float peak = 100, float duration = 10) {
    LogRecord r;
    r.elapsed = elapsed;
    r.levelMin = lmin;
    r.levelMax = lmax;
    r.levelMean = interval - 1;
    r.sessionLeq = session;
    r.intervalLeq = interval;
    r.duration = duration;
    r.lcPeak = peak;
    return r;
}

// A header and block with distinctive values in every field.
inline LogHeader SampleHeader() {
    LogHeader h;
    h.magic = leq::kMagicCurrent;
    h.flags = 3;
    h.startTime = 1767225600;  // 2026-01-01 00:00 UTC
    h.weightingIndex = 2;
    h.leqCorrection = 1.5;
    h.levelCorrection = -0.5;
    h.uncertainty = 2.25;
    h.micSensitivityStart = 0.05;
    h.micSensitivityEnd = 0.049;
    h.micClass = 1;
    return h;
}

inline LogInfoBlock SampleInfo(std::uint32_t guideline = leq::kGuidelineGeneric) {
    LogInfoBlock b = MakeDefaultInfo();
    b.guideline = guideline;
    SetTextField(b.event, "Rock night");
    SetTextFieldUtf8(b.place, "Göteborg");
    SetTextField(b.engineer, "A. Engineer");
    SetTextField(b.address[3], "Line 4");
    b.logInterval = 10;
    b.passwordOnStop = 1;
    b.leqWarningLevel = 100;
    b.lmaxWarningLevel = 110;
    b.lcpeakWarningLevel = 135;
    SetTextField(b.micName, "C:\\mics\\M40.cal");
    b.micClass = 1;
    b.micSensitivity = 0.05;
    b.micCalibrationDate = 1700000000;
    b.guideSelector = 2;
    b.reserved3[179] = 0x5A;  // unknown bytes survive a round trip
    return b;
}

}  // namespace leqtest
