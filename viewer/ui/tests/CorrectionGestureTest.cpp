// The correction gesture end to end: right Shift + right Alt held (followed by
// their native key codes), a double-click on the running log's graph, the
// correction form answered, and the change carried out with the next record:
// the log, its file, the settings and the live statistics all move.

#include "base/MainSettings.h"
#include "tests/support/FakeDevice.h"
#include "display/ui/GSpinButtons.h"
#include "measure/CLiveStatistics.h"
#include "measure/CRemainingLEQ.h"
#include "report/ui/CChangeCorrection.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "viewer/ui/CLogFrame.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct GestureHost : ILiveStatisticsHost {
    bool IsLogging() const override { return true; }
    bool IsSlaveMode() const override { return true; }
    void PostLogPeriodEnded() override {}
    void RequestPeriodicNotification() override {}
    void ResetEmailCounters() override {}
    void RestartReading() override {}
    std::uint32_t MillisecondClock() override { return clock; }
    std::uint32_t clock = 0;
};

// X11 key codes and key symbols of the right-hand keys, and of the left Shift.
constexpr quint32 kRightShift = 62, kRightAlt = 108, kLeftShift = 50;

void Key(QWidget& w, QEvent::Type type, int key, quint32 scanCode, quint32 keysym) {
    QKeyEvent e(type, key, Qt::NoModifier, scanCode, keysym, 0);
    QCoreApplication::sendEvent(&w, &e);
}

class Gesture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        settings.record.readingRate = 250;
        settings.record.logInterval = 10;
        settings.record.leqCorrection = 0;
        settings.record.levelCorrection = 0;
        log = std::make_unique<CLogFrameCore>(settings.record);
        stats = std::make_unique<CLiveStatistics>(host, settings, lock, *log, remaining, device);
        // The main view's wiring: the log hands a correction change to the statistics.
        log->SetCorrectionListener([this](double leq, double level) { stats->ApplyCorrectionChange(leq, level); });
        stats->PrepareStatistics();
        page = std::make_unique<CLogFrame>(*log);
        page->resize(900, 500);
        page->show();
        ASSERT_TRUE(log->StartFile(dir.file("run.leq"), 0, false, 0, 900));
        Feed(90, 80, 80);  // two records
        QCoreApplication::processEvents();
        page->grab();
    }
    void Feed(double level, double leq10s, int count) {
        for (int i = 0; i < count; ++i) {
            host.clock += 250;
            DeviceReading r;
            r.splFast = r.splSlow = r.maxFast = r.maxSlow = level;
            r.leq10s = leq10s;
            CMutexLock l(lock);
            stats->ProcessReading(r);
        }
    }
    void DoubleClick() { QTest::mouseDClick(page.get(), Qt::LeftButton, Qt::NoModifier, page->PlotRect().center()); }

    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    GestureHost host;
    MainSettings settings;
    CMutex lock;
    CRemainingLEQ remaining;
    testsupport::FakeDevice device;
    std::unique_ptr<CLogFrameCore> log;
    std::unique_ptr<CLiveStatistics> stats;
    std::unique_ptr<CLogFrame> page;
};

TEST_F(Gesture, OnlyTheRightKeysTogetherOpenTheForm) {
    int opened = 0;
    page->SetCorrectionEditor([&](double&, double&, double&) {
        ++opened;
        return false;
    });
    DoubleClick();  // no keys
    Key(*page, QEvent::KeyPress, Qt::Key_Shift, kLeftShift, 0xffe1);
    Key(*page, QEvent::KeyPress, Qt::Key_AltGr, kRightAlt, 0xfe03);
    DoubleClick();  // left Shift with right Alt (AltGr)
    EXPECT_EQ(opened, 0);
    Key(*page, QEvent::KeyPress, Qt::Key_Shift, kRightShift, 0xffe2);
    EXPECT_TRUE(page->RightKeysHeld());
    DoubleClick();
    EXPECT_EQ(opened, 1);
    Key(*page, QEvent::KeyPress, Qt::Key_Shift, kRightShift, 0xffe2);
    Key(*page, QEvent::KeyPress, Qt::Key_AltGr, kRightAlt, 0xfe03);
    Key(*page, QEvent::KeyRelease, Qt::Key_AltGr, kRightAlt, 0xfe03);
    DoubleClick();  // right Alt let go
    EXPECT_EQ(opened, 1);
    Key(*page, QEvent::KeyPress, Qt::Key_AltGr, kRightAlt, 0xfe03);
    log->FinishFile(0);
    DoubleClick();  // not recording
    EXPECT_EQ(opened, 1);
}

TEST_F(Gesture, TheChangeWaitsForTheNextRecordAndMovesTheStatistics) {
    const double holdBefore = stats->FastMaxHold();
    const double soFarBefore = remaining.LeqSoFar();
    const float sessionBefore = log->records.back().sessionLeq;
    const float maxBefore = log->records.front().levelMax;

    Key(*page, QEvent::KeyPress, Qt::Key_Shift, kRightShift, 0xffe2);
    Key(*page, QEvent::KeyPress, Qt::Key_Alt, kRightAlt, 0xffea);
    bool answered = false;
    WhenModal([&](QDialog& d) {
        auto& form = static_cast<CChangeCorrection&>(d);
        form.LeqField()->SetValue(1.5);    // copied into the level field
        form.LevelField()->SetValue(2.0);  // then set on its own
        answered = true;
        Click(d, QStringLiteral("OK"));
    });
    DoubleClick();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(log->IsCorrectionPending());
    // Nothing moves until the next record.
    EXPECT_DOUBLE_EQ(settings.record.leqCorrection, 0.0);
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), holdBefore);

    Feed(90, 80, 40);
    EXPECT_FALSE(log->IsCorrectionPending());
    EXPECT_DOUBLE_EQ(log->header.leqCorrection, 1.5);
    EXPECT_DOUBLE_EQ(log->header.levelCorrection, 2.0);
    EXPECT_DOUBLE_EQ(settings.record.leqCorrection, 1.5);
    EXPECT_DOUBLE_EQ(settings.record.levelCorrection, 2.0);
    // The log: earlier records shifted, the file written again.
    EXPECT_FLOAT_EQ(log->records.front().levelMax, maxBefore + 2.0f);
    EXPECT_NEAR(log->records[1].sessionLeq, sessionBefore + 1.5, 1e-4);
    log->WaitForWriter();  // the log's writer rewrites the file
    CLeqData file;
    bool noData = false;
    ASSERT_TRUE(file.Load(dir.file("run.leq"), noData));
    EXPECT_DOUBLE_EQ(file.header.leqCorrection, 1.5);
    EXPECT_FLOAT_EQ(file.records.front().levelMax, maxBefore + 2.0f);
    // The live statistics: holds and windows by the level change, remaining Leq by the Leq change.
    EXPECT_DOUBLE_EQ(stats->FastMaxHold(), holdBefore + 2.0);
    EXPECT_NEAR(remaining.LeqSoFar(), soFarBefore + 1.5, 0.2);  // plus the new block
    // Records after the change carry the new corrections.
    Feed(90, 80, 40);
    EXPECT_NEAR(log->records.back().levelMax, 92.0, 1e-4);

    // A form confirmed without a change leaves nothing pending.
    Key(*page, QEvent::KeyPress, Qt::Key_Shift, kRightShift, 0xffe2);
    Key(*page, QEvent::KeyPress, Qt::Key_Alt, kRightAlt, 0xffea);
    WhenModal([](QDialog& d) { Click(d, QStringLiteral("OK")); });
    DoubleClick();
    EXPECT_FALSE(log->IsCorrectionPending());
    log->FinishFile(0);
}

}  // namespace
