/*
 * Drives CLogFrameCore through whole recordings: start a file, append records, finish, then check
 * the bytes or load them back with CLeqData. The fixture gives each test fresh settings, a
 * temporary folder, a counting view and a recorded prompt, so files, redraws and messages can be
 * checked without a window. A file must be started before records are accepted, and Append waits
 * for the writer before a test looks at the disk.
 */
#include "log/CLogFrameCore.h"

#include "base/GRegistry.h"
#include "base/SettingsRecord.h"
#include "log/tests/LeqTestFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace leq;
using namespace leqtest;
using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;
using testsupport::ScopedSettingsDir;
using testsupport::TempDir;

namespace {

// Counts the calls the log makes on its view, so a test can compare the totals before and after a
// step.
struct CountingView : ILogFrameView {
    int redraws = 0, refreshes = 0, selectionsEnded = 0;
    void RequestRedraw() override { ++redraws; }
    void RefreshInfoTab() override { ++refreshes; }
    void EndSelection() override { ++selectionsEnded; }
};

// Members are built in the order declared and destroyed in reverse: the settings folder is in
// place before a test creates a log that reads its defaults, and the prompt outlives the
// ScopedPrompt that refers to it.
class LogFrameCoreTest : public ::testing::Test {
protected:
    ScopedSettingsDir settingsDir;
    TempDir dir;
    SettingsRecord settings{};
    CountingView view;
    RecordingPrompt prompt;
    ScopedPrompt scoped{prompt};

    void SetUp() override {
        settings.leqCorrection = 1.0;
        settings.levelCorrection = 0.5;
        settings.uncertainty = 2.0;
        settings.leqWarningLevel = 100;
        settings.lmaxWarningLevel = 110;
        settings.lcPeakWarningLevel = 135;
        settings.logInterval = 10;
        settings.micSensitivity[0] = 0.05;
        settings.micClass[0] = 1;
        std::strcpy(settings.channelTitle[0], "Front.mic");
    }

    // Derives a record from its interval Leq: 70 gives minimum 60, maximum 80, mean 70, peak 90
    // and a duration of 10 s. Overload is set for elapsed 20 alone. A failed assertion leaves
    // Append but does not stop the calling test.
    static void Append(CLogFrameCore& log, std::uint32_t elapsed, double interval, double session) {
        ASSERT_TRUE(log.AppendRecord(elapsed, interval - 10, interval + 10, interval, session, interval + 20,
                                     elapsed == 20, interval, 10.0));
        log.WaitForWriter();  // the record is on disk, or its failure told
    }
};

// Intervals of 60, 70 and 65 give an overall maximum of 70 + 10 = 80, a minimum of 60 - 10 = 50
// and a peak of 70 + 20 = 90. The loaded file must then match the log still held in memory.
TEST_F(LogFrameCoreTest, RecordedFileLoadsToTheSameLog) {
    CLogFrameCore log(settings, &view);
    SetTextField(log.defaultInfo.event, "Festival");
    const std::string file = dir.file("rec.leq");
    ASSERT_TRUE(log.StartFile(file, 2, true, 1, 900));
    EXPECT_TRUE(log.IsRecording());
    EXPECT_EQ(ReadFile(file).size(), 2084u);  // header and block on disk at once
    Append(log, 10, 60, 61);
    Append(log, 20, 70, 68.4);
    Append(log, 30, 65, 67.9);
    EXPECT_EQ(ReadFile(file).size(), 2084u + 3 * 39);  // every record on disk at once
    ASSERT_TRUE(log.FinishFile(0.049));
    EXPECT_FALSE(log.IsRecording());
    EXPECT_EQ(log.records.size(), 3u);  // the finished log stays in memory
    EXPECT_TRUE(prompt.messages.empty());

    EXPECT_EQ(log.header.flags, kFlagSlow | kFlagSecondChannel);
    EXPECT_EQ(log.header.weightingIndex, 2u);
    EXPECT_EQ(log.header.leqCorrection, 1.0);
    EXPECT_EQ(log.header.levelCorrection, 0.5);
    EXPECT_EQ(log.header.uncertainty, 2.0);
    EXPECT_EQ(log.header.micSensitivityEnd, 0.049);
    EXPECT_EQ(log.info.lcpeakWarningLevel, 135.0);
    EXPECT_EQ(log.info.logInterval, 10.0);
    EXPECT_EQ(log.overallMax, 80.0);
    EXPECT_EQ(log.overallMin, 50.0);
    EXPECT_EQ(log.overallPeak, 90.0);

    CLeqData loaded;
    bool noData;
    ASSERT_TRUE(loaded.Load(file, noData));
    EXPECT_EQ(loaded.header, log.header);
    EXPECT_EQ(loaded.header.recordCount, 3u);
    EXPECT_TRUE(loaded.info == log.info);
    EXPECT_EQ(TextField(loaded.info.event), "Festival");
    ASSERT_EQ(loaded.records, log.records);
    EXPECT_EQ(loaded.records[1].overload, 1);
    EXPECT_EQ(loaded.records[0].periodLeq, 0.0f);  // not British
    EXPECT_GT(view.redraws, 3);
}

TEST_F(LogFrameCoreTest, InterruptedRecordingLoadsItsRecords) {
    const std::string file = dir.file("cut.leq");
    {
        CLogFrameCore log(settings, &view);
        ASSERT_TRUE(log.StartFile(file, 0, false, 0, 900));
        Append(log, 10, 60, 61);
        Append(log, 20, 70, 68.4);
        // no FinishFile: the program died
    }
    auto bytes = ReadFile(file);
    // The count at offset 58 is still 0, because destroying the log does not complete the file.
    // The viewer has to find the number of records from the file length: 2 x 39 + 17 bytes follow
    // the block, which makes two whole records and a rest that is dropped.
    EXPECT_EQ(GetU32(bytes.data() + 58), 0u);
    bytes.insert(bytes.end(), 17, 0);  // a record cut short
    WriteFile(file, bytes);
    CLogFrameCore viewer(settings, &view);
    bool noData;
    ASSERT_TRUE(viewer.OpenForViewing(file, noData));
    EXPECT_EQ(viewer.records.size(), 2u);
    EXPECT_EQ(viewer.header.recordCount, 2u);
}

// With no file started, append, finish and correction change are refused. During a recording,
// start, open and reset are refused and must leave the records, the path and the disk as they
// were.
TEST_F(LogFrameCoreTest, RecordingRefusesWhatWouldDisturbIt) {
    CLogFrameCore log(settings, &view);
    bool noData;
    EXPECT_FALSE(log.AppendRecord(10, 50, 70, 60, 60, 80, false, 60, 10));
    EXPECT_FALSE(log.FinishFile(0));
    EXPECT_FALSE(log.RequestCorrectionChange(1, 1));
    EXPECT_TRUE(log.records.empty());

    ASSERT_TRUE(log.StartFile(dir.file("a.leq"), 0, false, 0, 900));
    Append(log, 10, 60, 61);
    EXPECT_FALSE(log.StartFile(dir.file("b.leq"), 0, false, 0, 900));
    EXPECT_FALSE(log.OpenForViewing(dir.file("a.leq"), noData));
    EXPECT_FALSE(log.Reset());
    EXPECT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.path, dir.file("a.leq"));
    EXPECT_FALSE(std::ifstream(dir.file("b.leq")).good());

    ASSERT_TRUE(log.FinishFile(0));
    EXPECT_TRUE(log.Reset());
    EXPECT_TRUE(log.records.empty());
}

// Covers two points of failure: the first path lies in a missing folder, so the file cannot be
// created, while /dev/full opens but fails the first write with a full-disk error.
TEST_F(LogFrameCoreTest, StartFileFailureLeavesNoFile) {
    CLogFrameCore log(settings, &view);
    EXPECT_FALSE(log.StartFile(dir.file("no/such/dir.leq"), 0, false, 0, 900));
    EXPECT_FALSE(log.StartFile("/dev/full", 0, false, 0, 900));
    EXPECT_FALSE(log.IsRecording());
}

// Records that cannot be written stay in memory; the user hears once per run of failures.
TEST_F(LogFrameCoreTest, WriteFailuresAreReportedOncePerRun) {
    const std::string file = dir.file("full.leq");
    CLogFrameCore log(settings, &view);
    ASSERT_TRUE(log.StartFile(file, 0, false, 0, 900));
    Append(log, 10, 60, 61);

    // Make the file unwritable under the recorder: swap in /dev/full behind its descriptor.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Linux shows open descriptors as links under /proc/self/fd. Their targets are resolved paths,
    // so the match needs a temporary path without symbolic links. The search starts at 3, after
    // the standard streams.
    int target = -1;  // the recorder's descriptor: the one open on our file
    for (int i = 3; i < 1024; ++i) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", i);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        if (n > 0 && std::string(path, std::size_t(n)) == file) {
            target = i;
            break;
        }
    }
    ASSERT_GE(target, 0);
    // The duplicate keeps the file open along with its write position, since dup2 closes the
    // recorder's own descriptor. Once put back, writing goes on where it stopped.
    const int saved = ::dup(target);
    ASSERT_EQ(::dup2(full, target), target);

    // Both records fail to reach the disk, yet the appends still return true. They form one run of
    // failures, hence one message.
    Append(log, 20, 70, 68);
    Append(log, 30, 70, 69);
    EXPECT_EQ(log.records.size(), 3u);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, CLogFrameCore::kWriteFailedText);
    EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Error);

    // The disk recovers: the missed records are written in order, no new message.
    ASSERT_EQ(::dup2(saved, target), target);
    Append(log, 40, 70, 69.5);
    EXPECT_EQ(prompt.messages.size(), 1u);
    // One record from before the failure, the two missed ones and the new one: 2084 + 156 = 2240
    // bytes.
    EXPECT_EQ(ReadFile(file).size(), 2084u + 4 * 39);

    // A second run of failures is reported again, and so is a failing finish.
    ASSERT_EQ(::dup2(full, target), target);
    Append(log, 50, 70, 69.6);
    EXPECT_EQ(prompt.messages.size(), 2u);
    EXPECT_FALSE(log.FinishFile(0));  // a finish that could not complete the file is a failure
    EXPECT_TRUE(log.LastFinishFailed());
    EXPECT_EQ(log.FileRecordCount(), 4u);
    EXPECT_FALSE(log.IsRecording());
    ASSERT_EQ(prompt.messages.size(), 3u);
    EXPECT_EQ(prompt.messages[2].text, CLogFrameCore::kFinishFailedText);
    EXPECT_EQ(log.records.size(), 5u);
    ::close(saved);
    ::close(full);

    CLeqData loaded;
    bool noData;
    ASSERT_TRUE(loaded.Load(file, noData));
    EXPECT_EQ(loaded.records.size(), 4u);  // whole records only, in order
    EXPECT_EQ(loaded.records[3].elapsed, 40u);
}

// A requested change waits for the next record and is then applied to the stored log, the settings
// and the file. Going from the fixture's 1.0 and 0.5 to 3.0 and -1.5 moves Leq values by +2 and
// level values by -2.
TEST_F(LogFrameCoreTest, CorrectionChangeShiftsStoredValues) {
    const std::string file = dir.file("corr.leq");
    CLogFrameCore log(settings, &view);
    log.defaultInfo.guideline = kGuidelineBritish;
    SetBritishParams(log.defaultInfo, {0, 0, 20});
    ASSERT_TRUE(log.StartFile(file, 0, false, 0, 60));
    Append(log, 10, 60, 61);
    Append(log, 20, 70, 68.4);
    Append(log, 30, 70, 69.2);
    const LogRecord before = log.records[1];
    const float rollingBefore = log.rollingLeq[1];

    EXPECT_TRUE(log.RequestCorrectionChange(3.0, -1.5));  // dLeq +2, dLevel -2
    EXPECT_FALSE(log.RequestCorrectionChange(5.0, 5.0));  // one change at a time
    const int refreshes = view.refreshes;
    Append(log, 40, 70, 69.5);
    EXPECT_FALSE(log.IsCorrectionPending());
    EXPECT_EQ(view.refreshes, refreshes + 1);
    EXPECT_EQ(settings.leqCorrection, 3.0);
    EXPECT_EQ(settings.levelCorrection, -1.5);
    EXPECT_EQ(log.header.leqCorrection, 3.0);
    const LogRecord& after = log.records[1];
    EXPECT_FLOAT_EQ(after.levelMax, before.levelMax - 2.0f);
    EXPECT_FLOAT_EQ(after.lcPeak, before.lcPeak - 2.0f);
    EXPECT_FLOAT_EQ(after.sessionLeq, before.sessionLeq + 2.0f);
    EXPECT_FLOAT_EQ(after.periodLeq, before.periodLeq + 2.0f);
    // The interval Leq is stored without the correction, so it must stay put, while the session
    // and period values include it.
    EXPECT_EQ(after.intervalLeq, before.intervalLeq);
    EXPECT_FLOAT_EQ(log.rollingLeq[1], rollingBefore + 2.0f);
    // The 40 s record came in with a maximum of 80, so 78 requires that it is shifted along with
    // the earlier ones.
    EXPECT_EQ(log.overallMax, 78.0);

    // The file was rewritten with the shifted records and the record count.
    CLeqData loaded;
    bool noData;
    ASSERT_TRUE(loaded.Load(file, noData));
    EXPECT_EQ(loaded.records.size(), 4u);
    EXPECT_FLOAT_EQ(loaded.records[1].levelMax, before.levelMax - 2.0f);
    EXPECT_EQ(GetU32(ReadFile(file).data() + 58), 4u);
}

// With records of 10 s and a period of 20 s, the period value is the energy mean of the intervals
// in the current period plus the Leq correction of 1.0. It starts afresh at each boundary, whereas
// the rolling value looks back from the latest record.
TEST_F(LogFrameCoreTest, BritishValuesWhileRecording) {
    CLogFrameCore log(settings, &view);
    // Starting at -1 shows that a refused call still writes its output: the period must come back
    // as 0.
    double period = -1, rolling = -1;
    EXPECT_FALSE(log.GetBritishValues(period, rolling));
    EXPECT_EQ(period, 0.0);
    log.defaultInfo.guideline = kGuidelineBritish;
    SetBritishParams(log.defaultInfo, {0, 0, 99999});
    ASSERT_TRUE(log.StartFile(dir.file("gb.leq"), 0, false, 0, 20));
    EXPECT_EQ(GetBritishParams(log.info).periodLength, 20u);
    EXPECT_EQ(GetBritishParams(log.info).rollingLength, 20u);  // capped windows follow the period
    Append(log, 10, 60, 61);
    Append(log, 20, 70, 68.4);
    Append(log, 30, 80, 77);
    ASSERT_TRUE(log.GetBritishValues(period, rolling));
    // The first period ended at 20 s, so this value rests on the 80 alone: 80 + 1.0.
    EXPECT_DOUBLE_EQ(period, 81.0);  // a new period began at 30 s
    EXPECT_FLOAT_EQ(rolling, 77.0);  // the window reaches the first record: the session Leq
    Append(log, 40, 70, 76);
    ASSERT_TRUE(log.GetBritishValues(period, rolling));
    // Levels are averaged as energy: 80 and 70 become 1e8 and 1e7, their mean 5.5e7 is 77.40, and
    // the correction makes it 78.40.
    const double last20s = 10 * std::log10((1e8 + 1e7) / 2) + 1.0;
    EXPECT_NEAR(period, last20s, 1e-9);
    EXPECT_NEAR(rolling, last20s, 1e-4);
    EXPECT_NEAR(log.records[1].periodLeq, 67.40 + 1.0, 0.005);
    ASSERT_TRUE(log.FinishFile(0));
    EXPECT_FALSE(log.GetBritishValues(period, rolling));
}

// With no recording running, the new settings reach the header at once instead of waiting for a
// record. The argument decides whether a redraw is requested.
TEST_F(LogFrameCoreTest, TakeCorrectionsReachesAViewedLog) {
    CLogFrameCore log(settings, &view);
    settings.leqCorrection = 4.0;
    settings.uncertainty = 3.0;
    const int redraws = view.redraws;
    log.TakeCorrections(false);
    EXPECT_EQ(view.redraws, redraws);
    EXPECT_EQ(log.header.leqCorrection, 4.0);
    EXPECT_EQ(log.header.uncertainty, 3.0);
    log.TakeCorrections(true);
    EXPECT_EQ(view.redraws, redraws + 1);
}

TEST_F(LogFrameCoreTest, MicrophoneListSuppliesCalibrationData) {
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::MicCal, true));
        reg.WriteText("Name0000", "front");
        reg.WriteText("Sens0000", "47.5");
        reg.WriteText("Date0000", "1700000000");
        reg.WriteText("VerifiedDate0000", "2025-11-30");
        reg.WriteText("Name0001", "<Mic2>");
        reg.WriteText("Sens0001", "30");
        reg.WriteText("Date0001", "5");
        reg.WriteText("VerifiedDate0001", "");
    }
    CLogFrameCore log(settings, &view);
    ASSERT_TRUE(log.StartFile(dir.file("m.leq"), 0, false, 0, 900));
    EXPECT_EQ(TextField(log.info.micName), "Front.mic");
    EXPECT_DOUBLE_EQ(log.info.micSensitivity, 0.0475);
    EXPECT_DOUBLE_EQ(log.header.micSensitivityStart, 0.0475);
    EXPECT_EQ(log.info.micCalibrationDate, 1700000000u);
    EXPECT_EQ(TextField(log.info.micVerification), "2025-11-30");
    EXPECT_EQ(log.header.micClass, 1);
    ASSERT_TRUE(log.FinishFile(0));

    // An untitled second channel is looked up as "<Mic2>".
    ASSERT_TRUE(log.StartFile(dir.file("m2.leq"), 0, false, 1, 900));
    EXPECT_EQ(TextField(log.info.micName), "");
    EXPECT_DOUBLE_EQ(log.info.micSensitivity, 0.030);
    EXPECT_EQ(log.info.micCalibrationDate, 5u);
    ASSERT_TRUE(log.FinishFile(0));
}

// A saved block is taken up by the next log created, both as its defaults and as its current info.
// The program version is the exception: it is set anew, so the text stored here must not come
// back.
TEST_F(LogFrameCoreTest, DefaultInfoPersistsInTheSettings) {
    {
        CLogFrameCore log(settings, &view);
        SetTextField(log.defaultInfo.engineer, "Kim");
        SetTextField(log.defaultInfo.programVersion, "something else");
        ASSERT_TRUE(log.SaveDefaultInfo());
    }
    CLogFrameCore log(settings, &view);
    EXPECT_EQ(TextField(log.defaultInfo.engineer), "Kim");
    EXPECT_EQ(TextField(log.defaultInfo.programVersion), kProgramVersion);
    EXPECT_EQ(TextField(log.info.engineer), "Kim");

    // A block of another version is ignored.
    LogInfoBlock other = MakeDefaultInfo();
    other.infoVersion = kInfoVersionOld;
    SetTextField(other.engineer, "Old");
    std::uint8_t img[LogInfoBlock::kSize];
    EncodeInfo(other, img);
    {
        GRegistry reg;
        ASSERT_TRUE(reg.Open(GRegistry::Root::CurrentUser, RegKey::LogFrame, true));
        // This replaces the saved block that held "Kim", so an empty engineer below means the old
        // block was dropped and nothing else was picked up.
        ASSERT_TRUE(reg.WriteRecord(CLogFrameCore::kLogInfoValue, img, sizeof img));
    }
    CLogFrameCore fresh(settings, &view);
    EXPECT_EQ(TextField(fresh.defaultInfo.engineer), "");
}

}  // namespace
