/*
 * Checks how logs are stored and read back: encoded bytes are compared with fixed offsets, and
 * file images built in memory are written to a temporary folder and opened with Load. The loading
 * tests compare the resulting header, info block and records with the values put into the image. A
 * good part of the checks concerns state: noData and the CLeqData object are given wrong or old
 * contents first, so that Load has to replace them. Period and rolling Leq of a British log are
 * pending after Load, so tests call EnsureBritishValues, or a reader that needs them, before
 * looking at the results.
 */
#include "log/CLeqData.h"
#include "log/LeqCsv.h"
#include "log/tests/LeqTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace leq;
using namespace leqtest;
using testsupport::TempDir;

namespace {

// The offsets are written out as numbers on purpose: an encoder and decoder that moved a field
// together would still agree with each other, but could no longer read existing logs.
TEST(LeqFormat, FieldsSitAtTheirOffsets) {
    LogHeader h = SampleHeader();
    // Four different bytes, so a read that is shifted by a byte cannot match by chance.
    h.recordCount = 0x01020304;
    std::uint8_t hb[LogHeader::kSize];
    EncodeHeader(h, hb);
    EXPECT_EQ(GetU32(hb + 0), kMagicCurrent);
    EXPECT_EQ(GetU32(hb + 8), h.startTime);
    EXPECT_EQ(GetF64(hb + 16), 1.5);
    EXPECT_EQ(GetU16(hb + 56), 1);
    EXPECT_EQ(GetU32(hb + 58), 0x01020304u);

    LogInfoBlock b = SampleInfo(kGuidelineBritish);
    SetBritishParams(b, {900, 0, 300});
    std::uint8_t bb[LogInfoBlock::kSize];
    EncodeInfo(b, bb);
    EXPECT_EQ(GetU32(bb), kInfoVersion);
    EXPECT_STREQ(reinterpret_cast<const char*>(bb + 4), kProgramVersion);
    EXPECT_EQ(GetU32(bb + 132), kGuidelineBritish);
    EXPECT_EQ(GetF64(bb + 392), 20.0);
    // The description lines are 128 bytes apart, so the fourth starts at 656 + 3 * 128 = 1040.
    EXPECT_STREQ(reinterpret_cast<const char*>(bb + 656 + 3 * 128), "Line 4");
    EXPECT_EQ(bb[1176], 1);
    EXPECT_EQ(GetF64(bb + 1194), 135.0);
    EXPECT_EQ(GetU16(bb + 1462), 1);
    EXPECT_EQ(GetU32(bb + 1480), 1700000000u);
    EXPECT_EQ(GetU32(bb + 1766), 2u);
    EXPECT_EQ(GetU32(bb + 1770), 900u);
    EXPECT_EQ(GetU32(bb + 1778), 300u);
    EXPECT_EQ(bb[2021], 0x5A);
    EXPECT_EQ(static_cast<unsigned char>(bb[264 + 1]), 0xF6);  // "ö" in Windows-1252

    LogRecord r = Rec(10, 60, 61, 80, 40, 101.5f);
    r.overload = 1;
    std::uint8_t rb[LogRecord::kSize];
    EncodeRecord(r, rb);
    EXPECT_EQ(GetU32(rb), 10u);
    EXPECT_EQ(GetF32(rb + 24), 60.0f);
    // One byte for the overload puts the next float at 33, off a four-byte boundary: the record is
    // packed, and a plain copy of an aligned struct would not give this layout.
    EXPECT_EQ(rb[32], 1);
    EXPECT_EQ(GetF32(rb + 33), 101.5f);

    LogRecord back;
    // A full record must come back equal, while a buffer one byte short is refused instead of
    // being read past its end.
    ASSERT_TRUE(DecodeRecord(rb, sizeof rb, back));
    EXPECT_EQ(back, r);
    EXPECT_FALSE(DecodeRecord(rb, LogRecord::kSize - 1, back));
}

// One stored layout and what it can hold; the flags choose the expected values, so a new layout
// needs a row here and not a test of its own.
struct LayoutCase {
    const char* name;
    std::uint32_t magic;
    bool hasBlock;
    bool hasPeak;
    bool levelIsInterval;  // 24-byte records carry one level for mean and interval Leq
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LeqLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LeqLayouts, LoadsEveryLayout) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    // The last step is 15 s although the stored duration is 10 s. That tells a duration read from
    // the file (10) from one derived from the elapsed times (35 - 20 = 15).
    const std::vector<LogRecord> recs = {Rec(10, 60, 60.5f), Rec(20, 70, 67.4f), Rec(35, 65, 66.9f)};
    WriteFile(dir.file("x.leq"), MakeImage(c.magic, SampleHeader(), SampleInfo(), recs));

    CLeqData log;
    // Starts as true so that a Load which forgets to clear it is caught.
    bool noData = true;
    ASSERT_TRUE(log.Load(dir.file("x.leq"), noData)) << log.getError();
    EXPECT_FALSE(noData);
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(log.header.recordCount, 3u);
    // Whatever the file held, the log in memory carries the current magic and block version, so
    // later code deals with one layout.
    EXPECT_EQ(log.header.magic, kMagicCurrent);
    EXPECT_EQ(log.info.infoVersion, kInfoVersion);
    EXPECT_EQ(log.header.startTime, SampleHeader().startTime);
    EXPECT_EQ(log.header.leqCorrection, 1.5);
    EXPECT_EQ(log.selectionLeq.size(), 3u);
    EXPECT_EQ(log.path, dir.file("x.leq"));

    // The two layouts with the old header store no flags; the loaded value must then be 0, not
    // something left over.
    const bool hasFlags = c.magic != kMagic39 && c.magic != kMagic38;
    EXPECT_EQ(log.header.flags, hasFlags ? 3u : 0u);
    if (c.hasBlock) {
        EXPECT_EQ(TextFieldUtf8(log.info.place), "Göteborg");
    } else {
        EXPECT_EQ(TextField(log.info.event), "");
        // Without a block in the file the microphone data come from the defaults.
        EXPECT_EQ(log.info.micClass, 1);
        EXPECT_EQ(log.info.micSensitivity, 0.05);
    }
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const LogRecord& r = log.records[i];
        EXPECT_EQ(r.elapsed, recs[i].elapsed);
        EXPECT_EQ(r.levelMax, recs[i].levelMax);
        EXPECT_EQ(r.sessionLeq, recs[i].sessionLeq);
        // With a single level in the record, the interval Leq is filled from that level, which the
        // image took from levelMean.
        EXPECT_EQ(r.intervalLeq, c.levelIsInterval ? recs[i].levelMean : recs[i].intervalLeq);
        EXPECT_EQ(r.lcPeak, c.hasPeak ? recs[i].lcPeak : 0.0f);
        if (!c.hasPeak) {
            // Layouts without a peak have no period Leq either, and the session Leq stands in for
            // it.
            EXPECT_EQ(r.periodLeq, recs[i].sessionLeq);
        }
    }
    // Old layouts derive durations from the elapsed times.
    EXPECT_EQ(log.records[2].duration, c.hasPeak ? 10.0f : 15.0f);
    EXPECT_EQ(log.records[0].duration, 10.0f);
    EXPECT_EQ(log.overallMax, 80.0);
    EXPECT_EQ(log.overallMin, 40.0);
    // A layout without peaks ends at 0, not at the 100 that Reset gives an empty log.
    EXPECT_EQ(log.overallPeak, c.hasPeak ? 100.0 : 0.0);
}

// The last argument turns the row names into test names; GoogleTest requires them to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(All, LeqLayouts,
                         ::testing::Values(LayoutCase{"Current", kMagicCurrent, true, true, false},
                                           LayoutCase{"Rec29WithBlock", kMagic41, true, false, false},
                                           LayoutCase{"Rec29NoBlock", kMagic40, false, false, false},
                                           LayoutCase{"OldHeaderRec39", kMagic39, false, true, false},
                                           LayoutCase{"OldHeaderRec24", kMagic38, false, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// One log object serves every file opened in a session; nothing may leak from the previous one.
TEST(LeqFile, ReloadingReplacesEverything) {
    TempDir dir;
    std::vector<LogRecord> many;
    for (std::uint32_t i = 1; i <= 5; ++i)
        many.push_back(Rec(10 * i, 60, 60, 80, 40, 120));
    // The new file has more records and a peak of 120, the old one has fewer and no peak. Records,
    // peaks or sizes kept from the first Load would therefore show after the second.
    WriteFile(dir.file("new.leq"), MakeImage(kMagicCurrent, SampleHeader(), SampleInfo(), many));
    WriteFile(dir.file("old.leq"), MakeImage(kMagic41, SampleHeader(), SampleInfo(), {Rec(10, 50, 50), Rec(20, 55, 53)}));
    WriteFile(dir.file("bad.leq"), std::vector<std::uint8_t>(100, 0x42));

    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("new.leq"), noData));
    ASSERT_TRUE(log.Load(dir.file("old.leq"), noData));
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[1].lcPeak, 0.0f);
    EXPECT_EQ(log.records[1].duration, 10.0f);
    EXPECT_EQ(log.overallPeak, 0.0);
    EXPECT_EQ(log.selectionLeq.size(), 2u);
    // Fills the log again, so that the failing Load below has records to clear.
    ASSERT_TRUE(log.Load(dir.file("new.leq"), noData));
    EXPECT_FALSE(log.Load(dir.file("bad.leq"), noData));
    // A failed Load leaves an empty log, not the previous file's records under an error message.
    EXPECT_TRUE(log.records.empty());
    EXPECT_TRUE(log.selectionLeq.empty());
}

TEST(LeqFile, SaveThenLoadGivesTheSameBytes) {
    TempDir dir;
    const std::vector<LogRecord> recs = {Rec(10, 60, 60), Rec(20, 70, 67.4f), Rec(30, 65, 66.9f)};
    LogHeader h = SampleHeader();
    // Load sets the count to the number of records it read. The image must hold 3 already, or the
    // saved header would differ from it.
    h.recordCount = 3;
    const auto image = MakeImage(kMagicCurrent, h, SampleInfo(), recs);
    WriteFile(dir.file("a.leq"), image);

    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("a.leq"), noData));
    ASSERT_TRUE(log.Save(dir.file("b.leq")));
    // Comparing whole files also covers bytes that no field check looks at.
    EXPECT_EQ(ReadFile(dir.file("b.leq")), image);
    // Save moves the log to the new file: path now names the copy.
    EXPECT_EQ(log.path, dir.file("b.leq"));
}

TEST(LeqFile, SaveFailureLeavesNoFile) {
    TempDir dir;
    WriteFile(dir.file("plain"), {1});
    CLeqData log;
    EXPECT_FALSE(log.Save(dir.file("plain") + "/x.leq"));  // a file is no folder
    EXPECT_FALSE(log.getError().empty());
    // On Linux writing to /dev/full fails as on a full disk, so a Save that checked only the
    // opening would report success here.
    EXPECT_FALSE(log.Save("/dev/full"));
}

TEST(LeqFile, InterruptedRecordingKeepsWholeRecords) {
    TempDir dir;
    auto image = MakeImage(kMagicCurrent, SampleHeader(), SampleInfo(), {Rec(10, 60, 60), Rec(20, 70, 67.4f)});
    // The bytes after the block are 2 * 39 + 20 = 98, which hold two whole records; the remaining
    // 20 bytes are dropped without failing the Load.
    image.insert(image.end(), 20, 0x33);  // half a record
    WriteFile(dir.file("i.leq"), image);
    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("i.leq"), noData));
    EXPECT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.header.recordCount, 2u);
}

// Bad files: every cut through header and block, garbage, foreign magic, no records.
TEST(LeqFile, RejectsBrokenFilesWithAReason) {
    TempDir dir;
    const auto good = MakeImage(kMagicCurrent, SampleHeader(), SampleInfo(), {Rec(10, 60, 60)});
    const auto old = MakeImage(kMagic38, SampleHeader(), SampleInfo(), {Rec(10, 60, 60)});
    // noData tells the two kinds of failure apart: true when header and block are complete but no
    // whole record follows, false when the file cannot be read as a log at all.
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool noData;
    };
    std::vector<Case> cases;
    // The cuts lie on both sides of the ends that matter: 58 bytes for the old header, 62 for the
    // current one, and 2083, one byte short of header and block.
    for (std::size_t cut : {0, 1, 4, 57, 58, 61, 62, 63, 1000, 2083})
        cases.push_back({std::vector<std::uint8_t>(good.begin(), good.begin() + long(cut)), false});
    // Header and block take 2084 bytes, so this is a complete log without records; with 38 bytes
    // more, the next case is still one byte short of a record.
    cases.push_back({std::vector<std::uint8_t>(good.begin(), good.begin() + 2084), true});
    cases.push_back({std::vector<std::uint8_t>(good.begin(), good.begin() + 2084 + 38), true});
    // The oldest layout has no block: its 58-byte header is enough to reach the no-data answer,
    // and 57 bytes are not.
    cases.push_back({std::vector<std::uint8_t>(old.begin(), old.begin() + 58), true});
    cases.push_back({std::vector<std::uint8_t>(old.begin(), old.begin() + 57), false});
    std::vector<std::uint8_t> foreign = good;
    // Everything but the magic is valid, so the magic alone must cause the refusal.
    PutU32(foreign.data(), 0x90182743);
    cases.push_back({foreign, false});
    std::vector<std::uint8_t> garbage(5000);
    // A fixed pattern rather than random bytes, so that a failure repeats on each run.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = std::uint8_t(i * 7919 + 13);
    cases.push_back({garbage, false});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        WriteFile(dir.file("bad.leq"), cases[i].bytes);
        CLeqData log;
        // Starts as the opposite of the expected value, so Load has to set it itself on each way
        // out.
        bool noData = !cases[i].noData;
        EXPECT_FALSE(log.Load(dir.file("bad.leq"), noData)) << "case " << i;
        EXPECT_EQ(noData, cases[i].noData) << "case " << i;
        EXPECT_FALSE(log.getError().empty()) << "case " << i;
        EXPECT_TRUE(log.records.empty());
    }
    CLeqData log;
    bool noData = true;
    EXPECT_FALSE(log.Load(dir.file("missing.leq"), noData));
    EXPECT_FALSE(noData);
    EXPECT_FALSE(log.Load(dir.path(), noData));  // a folder
}

TEST(LeqFile, BritishLogRecomputesPeriodAndRollingLeq) {
    TempDir dir;
    LogInfoBlock b = SampleInfo(kGuidelineBritish);
    // Periods of 20 s, no offset and a rolling window of 20 s.
    SetBritishParams(b, {20, 0, 20});
    LogHeader h = SampleHeader();
    h.leqCorrection = 1.0;
    std::vector<LogRecord> recs = {Rec(10, 60, 61), Rec(20, 70, 68.4f), Rec(30, 80, 77), Rec(40, 80, 78)};
    for (LogRecord& r : recs)
        r.periodLeq = 999;  // must be ignored
    WriteFile(dir.file("gb.leq"), MakeImage(kMagicCurrent, h, b, recs));

    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("gb.leq"), noData));
    // Opening the log does not wait for them; the first reader works them out.
    EXPECT_TRUE(log.BritishValuesPending());
    EXPECT_TRUE(log.rollingLeq.empty());
    log.EnsureBritishValues();
    EXPECT_FALSE(log.BritishValuesPending());
    // Periods of 20 s: {10, 20}, {30, 40}.
    const double p2 = 10 * std::log10((1e6 + 1e7) / 2) + 1.0;
    // The first record is alone in its period so far: 60 plus the correction of 1.
    EXPECT_FLOAT_EQ(log.records[0].periodLeq, 61.0f);
    // The mean energy of 60 and 70 dB is 5.5e6, or 67.40 dB, and 68.40 with the correction.
    EXPECT_FLOAT_EQ(log.records[1].periodLeq, float(p2));
    // Elapsed 30 opens the second period, so the quieter first two records no longer count: 80 +
    // 1.
    EXPECT_FLOAT_EQ(log.records[2].periodLeq, 81.0f);
    EXPECT_FLOAT_EQ(log.records[3].periodLeq, 81.0f);
    ASSERT_EQ(log.rollingLeq.size(), 4u);
    EXPECT_EQ(log.rollingLeq[0], 61.0f);  // elapsed <= window: the session Leq
    EXPECT_EQ(log.rollingLeq[1], 68.4f);
    const double r30 = 10 * std::log10((1e7 + 1e8) / 2) + 1.0;
    // The window at 30 holds the records ending at 20 and 30, with 70 and 80 dB: 77.40 + 1 =
    // 78.40.
    EXPECT_FLOAT_EQ(log.rollingLeq[2], float(r30));
    EXPECT_FLOAT_EQ(log.rollingLeq[3], 81.0f);
}

TEST(LeqFile, EveryReaderOfALoadedBritishLogSeesTheRecomputedValues) {
    TempDir dir;
    LogInfoBlock b = SampleInfo(kGuidelineBritish);
    SetBritishParams(b, {20, 0, 20});
    std::vector<LogRecord> recs = {Rec(10, 60, 61), Rec(20, 70, 68.4f), Rec(30, 80, 77)};
    for (LogRecord& r : recs)
        r.periodLeq = 999;
    WriteFile(dir.file("gb.leq"), MakeImage(kMagicCurrent, SampleHeader(), b, recs));
    bool noData;
    {
        CLeqData log;
        ASSERT_TRUE(log.Load(dir.file("gb.leq"), noData));
        // Nothing here calls EnsureBritishValues, so the export itself must do so before it reads
        // the records.
        EXPECT_EQ(RecordsCsv(log).find("999.00"), std::string::npos);
    }
    {
        // Several threads asking at once (a print while the window paints) get one computation.
        CLeqData log;
        ASSERT_TRUE(log.Load(dir.file("gb.leq"), noData));
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i)
            readers.emplace_back([&log] { log.EnsureBritishValues(); });
        // The threads must be finished before rollingLeq is read below and before the log they
        // refer to goes out of scope.
        for (std::thread& t : readers)
            t.join();
        EXPECT_EQ(log.rollingLeq.size(), 3u);
        // Saving writes the recomputed values, not the file's.
        ASSERT_TRUE(log.Save(dir.file("copy.leq")));
    }
    CLeqData copy;
    ASSERT_TRUE(copy.Load(dir.file("copy.leq"), noData));
    // The stored bytes, before anything works them out again.
    EXPECT_FLOAT_EQ(copy.records[0].periodLeq, 60.0f + float(SampleHeader().leqCorrection));
    // The 999 from the first file would still be here if Save had written the values as loaded.
    EXPECT_LT(copy.records[2].periodLeq, 100.0f);
}

TEST(LeqFile, BritishLogWithoutPeriodLengthIsOnePeriod) {
    TempDir dir;
    LogInfoBlock b = SampleInfo(kGuidelineBritish);
    SetBritishParams(b, {0, 0, 60});
    LogHeader h = SampleHeader();
    h.leqCorrection = 0;
    WriteFile(dir.file("p0.leq"), MakeImage(kMagicCurrent, h, b, {Rec(10, 60, 60), Rec(20, 70, 67.4f)}));
    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("p0.leq"), noData));
    log.EnsureBritishValues();
    // Both records fall in the one period: 60 and 70 dB for 10 s each give 67.40, without a
    // division by the period length of 0.
    EXPECT_NEAR(log.records[1].periodLeq, 67.40, 0.005);
}

TEST(LeqFile, FirstEditionSwedishIsConvertedToTheRevision) {
    TempDir dir;
    LogInfoBlock b = SampleInfo(kGuidelineSwedishFirst);
    b.infoVersion = kInfoVersionOld;
    b.guideSelector = 1;  // K = 10
    // The first edition's parameters are patched in as raw bytes, because GetSwedishParams reads
    // the block in the revision's form.
    std::uint8_t img[LogInfoBlock::kSize];
    EncodeInfo(b, img);
    PutU32(img + 1770, 11);
    PutU32(img + 1782, 14);
    PutF64(img + 1786, 104.0);  // a: highest level
    PutF64(img + 1794, 99.0);   // b: level at the position
    PutF64(img + 1802, 1.5);    // c
    img[1820] = 2;
    PutF64(img + 1821, 97.0);
    PutF64(img + 1829, 7.0);  // replaced by 1.0 for this block version
    // A marker in a byte that the conversion must clear; it is expected to be 0 at the end.
    img[1890] = 0xEE;
    // Brings the patched bytes back into b, which MakeImage takes as a struct.
    ASSERT_TRUE(DecodeInfo(img, sizeof img, b));
    WriteFile(dir.file("se.leq"), MakeImage(kMagicCurrent, SampleHeader(), b, {Rec(10, 60, 60)}));

    CLeqData log;
    bool noData;
    ASSERT_TRUE(log.Load(dir.file("se.leq"), noData));
    EXPECT_EQ(log.info.guideline, kGuidelineSwedish);
    EXPECT_EQ(log.info.infoVersion, kInfoVersion);
    std::uint8_t out[LogInfoBlock::kSize];
    EncodeInfo(log.info, out);
    EXPECT_EQ(GetU32(out + 1770), 11u);
    EXPECT_EQ(GetU32(out + 1782), 14u);
    const SwedishParams p = GetSwedishParams(log.info);
    EXPECT_EQ(p.stayLevel2, 97.0);
    // Derived in the conversion from the two stored levels: 104 - 99 = 5.
    EXPECT_EQ(p.maxMinusPosition, 5.0);
    EXPECT_EQ(p.sigma1, 1.5);
    EXPECT_EQ(p.sigma2, 1.0);
    EXPECT_EQ(p.audience, 2);
    EXPECT_EQ(p.highestLevel, 104.0);
    EXPECT_EQ(p.positionLevel, 99.0);
    EXPECT_EQ(out[1890], 0);
    // Uses the replaced 1.0 and not the stored 7.0: 2 * sqrt(0.5 + 2.25 + 1) = 3.87.
    EXPECT_DOUBLE_EQ(log.header.uncertainty, 2.0 * std::sqrt(5.0 / 10 + 1.5 * 1.5 + 1.0));
}

TEST(LeqFile, ResetGivesAnEmptyLogFromTheTemplate) {
    CLeqData log;
    SetTextField(log.defaultInfo.event, "Next");
    // A record to be dropped, so the empty log below is the work of Reset.
    log.records.push_back(Rec(10, 60, 60));
    ASSERT_TRUE(log.Reset());
    EXPECT_TRUE(log.records.empty());
    EXPECT_EQ(log.header.magic, kMagicCurrent);
    EXPECT_NE(log.header.startTime, 0u);
    EXPECT_EQ(TextField(log.info.event), "Next");
    EXPECT_EQ(TextField(log.info.programVersion), kProgramVersion);
    EXPECT_EQ(log.info.temperature, 20.0);
    // With no record measured, the overall values are fixed starting values.
    EXPECT_EQ(log.overallMax, 90.0);
    EXPECT_EQ(log.overallMin, 50.0);
    EXPECT_EQ(log.overallPeak, 100.0);
    // Room reserved ahead lets this many records be appended before the vector has to move them.
    EXPECT_GE(log.records.capacity(), CLeqData::kReservedRecords);
}

}  // namespace
