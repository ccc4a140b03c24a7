#pragma once
// Small hand-made logs for the report tests, written with CLeqData::Save and
// read back with Load, so the reports see what they see for a stored file.

#include "log/CLeqData.h"
#include "log/LeqMath.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rtest {

// 2026-01-15 13:52:00 in Stockholm (CET).
inline constexpr std::uint32_t kStart = 1768481520;

// Records every `step` seconds from `first` to `last` with levels from a
// fixed pattern (or `level` when given); session Leq is the running Leq of
// the interval levels plus the header's Leq correction.
inline std::vector<LogRecord> MakeRecords(std::uint32_t first, std::uint32_t last, std::uint32_t step,
                                          double leqCorrection, double level = 0) {
    std::vector<LogRecord> out;
    double L = 0, T = 0;
    for (std::uint32_t t = first, i = 0; t <= last; t += step, ++i) {
        LogRecord r;
        r.elapsed = t;
        r.duration = float(step);
        const double li = level != 0 ? level : 80.0 + double((i * 7) % 13) * 0.8;
        r.intervalLeq = float(li);
        r.levelMean = float(li - 0.7);
        r.levelMin = float(li - 6.2 - double(i % 3));
        r.levelMax = float(li + 4.3 + double(i % 4) * 0.5);
        r.lcPeak = float(li + 18.0 + double(i % 5));
        r.overload = (i % 11) == 5;
        L = i == 0 ? li : leqmath::CombineLeq(L, T, li, step);
        T += step;
        r.sessionLeq = float(L + leqCorrection);
        out.push_back(r);
    }
    return out;
}

inline LogHeader MakeHeader() {
    LogHeader h;
    h.magic = leq::kMagicCurrent;
    h.startTime = kStart;
    h.weightingIndex = 0;
    h.leqCorrection = 1.5;
    h.levelCorrection = -0.5;
    h.uncertainty = 1.0;
    h.micSensitivityStart = 0.05;
    h.micSensitivityEnd = 0.049;
    h.micClass = 1;
    return h;
}

inline LogInfoBlock MakeInfo(std::uint32_t guideline) {
    LogInfoBlock b = MakeDefaultInfo();
    b.guideline = guideline;
    SetTextField(b.event, "Rock night");
    SetTextFieldUtf8(b.place, "Göteborg");
    SetTextField(b.engineer, "A. Engineer");
    SetTextField(b.company, "Sound Control AB");
    SetTextField(b.address[0], "Storgatan 1");
    SetTextField(b.address[2], "411 01 Gothenburg");
    b.temperature = 20.0;
    b.logInterval = 10;
    b.leqWarningLevel = 100;
    b.lmaxWarningLevel = 115;
    b.lcpeakWarningLevel = 135;
    SetTextField(b.micName, "C:\\mics\\M40 front.cal");
    b.micClass = 1;
    b.micSensitivity = 0.05;
    b.micCalibrationDate = 1767225600 + 3600 * 9 + 60 * 5;  // Jan 1 2026 10:05 local
    return b;
}

inline void SetBritish(LogInfoBlock& b, std::uint32_t period, std::uint32_t rolling = 300) {
    b.guideline = leq::kGuidelineBritish;
    SetBritishParams(b, BritishParams{period, 0, rolling});
}

inline void SetSwedish(LogInfoBlock& b, std::uint32_t arrangement, double highest = 98, double position = 95) {
    b.guideline = leq::kGuidelineSwedish;
    b.guideSelector = arrangement;
    SwedishParams sp;
    sp.k1 = -2.5;
    sp.stayLevel1 = 100;
    sp.stayLevel2 = 96;
    sp.sigma1 = 1.2;
    sp.sigma2 = 1.0;
    sp.audience = 0;
    sp.highestLevel = highest;
    sp.positionLevel = position;
    SetSwedishParams(b, sp);
}

// Saves the log to dir/name and loads it into `out`.
inline void StoreAndLoad(CLeqData& out, const std::string& path, const LogHeader& h, const LogInfoBlock& info,
                         const std::vector<LogRecord>& records) {
    CLeqData src;
    src.header = h;
    src.info = info;
    src.records = records;
    ASSERT_TRUE(src.Save(path)) << src.getError();
    bool noData = false;
    ASSERT_TRUE(out.Load(path, noData)) << out.getError();
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Compares with report/tests/golden/NAME; KALVORA_UPDATE_GOLDEN=1 rewrites it.
inline void ExpectGolden(const std::string& name, const std::string& bytes) {
    const std::string path = testsupport::SourceDir() + "/report/tests/golden/" + name;
    if (const char* up = std::getenv("KALVORA_UPDATE_GOLDEN"); up && *up && std::string(up) != "0") {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string expected = ReadBytes(path);
    ASSERT_FALSE(expected.empty()) << "missing golden " << path;
    EXPECT_EQ(expected, bytes) << "report differs from " << path;
}

// The lines of a CR LF text (without their line ends).
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

}  // namespace rtest
