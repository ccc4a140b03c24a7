// The compliance window over hand-made logs: the verdict it shows, the choice
// kept in the settings and handed to the live evaluation, and the plot's limit
// line and series where the scale puts them.

#include "profiles/ComplianceSettings.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "viewer/ui/CCompliancePlot.h"
#include "viewer/ui/CComplianceWindow.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using viewer::CComplianceWindow;

// 2026-06-01 12:00:00 in the tests' time zone: on the hour.
constexpr std::uint32_t kStart = 1780308000;

// An A-weighted fast log of 10-s records at a steady level for `seconds`.
void SteadyLog(CLeqData& log, double level, std::uint32_t seconds) {
    log.header.startTime = kStart;
    log.header.weightingIndex = 0;
    for (std::uint32_t e = 10; e <= seconds; e += 10) {
        LogRecord r;
        r.elapsed = e;
        r.intervalLeq = r.levelMean = r.sessionLeq = float(level);
        r.levelMin = float(level - 5);
        r.levelMax = float(level + 5);
        r.lcPeak = float(level + 20);
        r.duration = 10;
        log.records.push_back(r);
    }
}

void Choose(QComboBox* box, const char* id) {
    const int i = box->findData(QString::fromUtf8(id));
    ASSERT_GE(i, 0) << id;
    box->setCurrentIndex(i);
}

QString Cell(const CComplianceWindow& w, int row, int column) {
    const QTableWidgetItem* item = w.Table()->item(row, column);
    return item ? item->text() : QString();
}

class ComplianceWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    testsupport::ScopedSettingsDir settings;
};

TEST_F(ComplianceWindowTest, SteadyLogMeetsDinAndBreaksSwissClass96InEveryWindow) {
    CLeqData log;
    SteadyLog(log, 99.0, 7200);
    CComplianceWindow w(log, nullptr, nullptr);

    Choose(w.ProfileBox(), "de-din15905-5");
    EXPECT_EQ(w.VerdictLabel()->text(), "Verdict: compliant");
    ASSERT_EQ(w.Table()->rowCount(), 2);
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::Metric), "LAeq,30min");
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::Highest), "99.0 dB");
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::Limit), "99.0 dB");
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::WindowsAbove), "0");
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::FirstExceedance), "-");
    EXPECT_TRUE(w.CoverageLabel()->text().contains("100.0 % covered, no gaps")) << w.CoverageLabel()->text().toStdString();

    Choose(w.ProfileBox(), "ch-v-nissg");
    Choose(w.ClassBox(), "96");
    EXPECT_EQ(w.VerdictLabel()->text(), "Verdict: exceeded");
    const auto& laeq = w.Result().metrics.at(0);
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::Limit), "96.0 dB");
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::Highest), "99.0 dB");
    ASSERT_GT(laeq.windows, 0u);
    EXPECT_EQ(laeq.windowsAbove, laeq.windows);
    EXPECT_EQ(Cell(w, 0, CComplianceWindow::WindowsAbove), QString::number(laeq.windows));
    EXPECT_NE(Cell(w, 0, CComplianceWindow::FirstExceedance), "-");
    for (const auto& v : laeq.series)
        EXPECT_NEAR(v.value - 96.0, 3.0, 0.01);
}

TEST_F(ComplianceWindowTest, GapAndGrowthOfTheLogAreShown) {
    CLeqData log;
    SteadyLog(log, 98.0, 1800);
    // 60 s without records after 20 minutes.
    for (auto& r : log.records)
        if (r.elapsed > 1200)
            r.elapsed += 60;
    CMutex lock;
    CComplianceWindow w(log, &lock, nullptr);
    Choose(w.ProfileBox(), "who-2022");
    EXPECT_EQ(w.VerdictLabel()->text(), "Verdict: incomplete");
    EXPECT_TRUE(w.CoverageLabel()->text().contains("for 60 s")) << w.CoverageLabel()->text().toStdString();

    // Records added to the shown log appear with the next refresh.
    const std::size_t before = w.Result().metrics.at(0).series.size();
    {
        CMutexLock l(lock);
        LogRecord r = log.records.back();
        r.elapsed += 10;
        log.records.push_back(r);
    }
    w.Refresh();
    EXPECT_EQ(w.Result().metrics.at(0).series.size(), before + 1);
}

TEST_F(ComplianceWindowTest, ChoiceIsStoredRestoredAndFollowedLive) {
    CLeqData log;
    SteadyLog(log, 99.0, 600);
    compliance::CLiveCompliance live;
    {
        CComplianceWindow w(log, nullptr, &live);
        Choose(w.ProfileBox(), "ch-v-nissg");
        Choose(w.ClassBox(), "96");
    }
    const ComplianceSettings stored = ComplianceSettings::Load();
    EXPECT_EQ(stored.profile, "ch-v-nissg");
    EXPECT_EQ(stored.profileClass, "96");
    EXPECT_TRUE(live.IsActive());
    EXPECT_EQ(live.Snapshot().profileClass, "96");

    // The running log as the live evaluation has followed it: what may still be played.
    live.Follow(log);
    const auto allowance = live.Snapshot().metrics.at(0).live;
    ASSERT_TRUE(allowance.valid);
    CComplianceWindow again(log, nullptr, &live);
    EXPECT_EQ(Cell(again, 0, CComplianceWindow::MayPlay),
              std::isfinite(allowance.allowance) ? QString::number(compliance::RoundTenth(allowance.allowance), 'f', 1) + " dB"
                                                 : QString("nothing"));
    EXPECT_EQ(again.ProfileBox()->currentData().toString(), "ch-v-nissg");
    EXPECT_EQ(again.ClassBox()->currentData().toString(), "96");
    EXPECT_EQ(again.Result().profileClass, "96");
    // Ten minutes against a rolling hour prove nothing: at least 91.2 dB.
    EXPECT_EQ(again.VerdictLabel()->text(), "Verdict: incomplete   (live evaluation: ch-v-nissg, class 96)");
    // Above the table: ten minutes at 99 dB leave nothing of a 96 dB hour for the next minute.
    EXPECT_FALSE(again.MayPlayLabel()->isHidden());
    EXPECT_EQ(again.MayPlayLabel()->text(), "May play: nothing for 01m00s   (LAeq,60min)");
    EXPECT_EQ(again.MayPlayLabel()->palette().color(QPalette::WindowText), QColor(220, 0, 0));

    // No profile: nothing stored, the live evaluation ends.
    Choose(again.ProfileBox(), "");
    EXPECT_EQ(again.VerdictLabel()->text(), "No profile chosen   (live evaluation: off)");
    EXPECT_EQ(again.Table()->rowCount(), 0);
    EXPECT_EQ(ComplianceSettings::Load().profile, "");
    EXPECT_FALSE(live.IsActive());
}

bool Near(const QImage& img, int x, int y, const QColor& c, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                continue;
            const QColor got = img.pixelColor(px, py);
            if (std::abs(got.red() - c.red()) < 40 && std::abs(got.green() - c.green()) < 40 &&
                std::abs(got.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

TEST_F(ComplianceWindowTest, PlotDrawsLimitLineAndSeriesWhereTheScalePutsThem) {
    CLeqData log;
    SteadyLog(log, 99.0, 7200);
    // A louder last half hour lifts the series above the steady part.
    for (auto& r : log.records)
        if (r.elapsed > 5400)
            r.intervalLeq = 103.0f;
    const compliance::Profile* p = compliance::FindProfile("ch-v-nissg");
    ASSERT_NE(p, nullptr);
    const auto result = compliance::EvaluateLog(log, *p, *compliance::FindClass(*p, "96"), true);

    QImage img(900, 400, QImage::Format_RGB32);
    std::vector<viewer::CompliancePanel> panels;
    {
        QPainter painter(&img);
        panels = viewer::DrawCompliancePlot(painter, img.rect(), log, result);
    }
    ASSERT_FALSE(panels.empty());
    const auto& panel = panels.front();
    const auto& metric = result.metrics.at(panel.metric);
    ASSERT_EQ(metric.metric, "LAeq,60min");
    const viewer::GraphScale scale = panel.Scale();

    // The limit line: dashed, so most of a stretch of its row.
    const int yLimit = scale.Y(96.0);
    int red = 0;
    for (int x = panel.plot.left + 5; x < panel.plot.left + 105; ++x)
        red += Near(img, x, yLimit, viewer::colors::kMax, 0);
    EXPECT_GT(red, 30);
    EXPECT_FALSE(Near(img, panel.plot.left + 50, scale.Y(90.0), viewer::colors::kMax, 1));

    // The first window, one in the middle and the last one.
    for (std::size_t i : {std::size_t(0), metric.series.size() / 2, metric.series.size() - 1}) {
        const auto& v = metric.series.at(i);
        const int x = scale.X(double(v.end - kStart)), y = scale.Y(v.value);
        EXPECT_TRUE(Near(img, x, y, viewer::colors::kSession, 2)) << "window " << i << " at " << x << "," << y;
    }
    EXPECT_FALSE(Near(img, scale.X(3600), scale.Y(102.0), viewer::colors::kSession, 1));
}

TEST_F(ComplianceWindowTest, PlotDrawsTheWindowOfALogShorterThanIt) {
    // Ten minutes at 99 dB against a rolling hour: "too little data", and the
    // partial window's value, 99 + 10·log10(600 / 3600) = 91.2 dB, at the log's end.
    CLeqData log;
    SteadyLog(log, 99.0, 600);
    const compliance::Profile* p = compliance::FindProfile("ch-v-nissg");
    const auto result = compliance::EvaluateLog(log, *p, *compliance::FindClass(*p, "96"), true);
    ASSERT_EQ(result.metrics.at(0).measurability, compliance::Measurability::TooShort);
    QImage img(900, 400, QImage::Format_RGB32);
    std::vector<viewer::CompliancePanel> panels;
    {
        QPainter painter(&img);
        panels = viewer::DrawCompliancePlot(painter, img.rect(), log, result);
    }
    ASSERT_FALSE(panels.empty());
    ASSERT_EQ(panels.front().metric, 0u);
    const viewer::GraphScale scale = panels.front().Scale();
    EXPECT_TRUE(Near(img, scale.X(600), scale.Y(99.0 + 10 * std::log10(600.0 / 3600.0)), viewer::colors::kSession, 4));
}

TEST_F(ComplianceWindowTest, Screenshot) {
    CLeqData log;
    SteadyLog(log, 97.0, 10800);
    for (auto& r : log.records)
        if (r.elapsed > 3600 && r.elapsed < 5400)
            r.intervalLeq = r.levelMean = 103.0f;
    CComplianceWindow w(log, nullptr, nullptr);
    Choose(w.ProfileBox(), "be-vlarem-cat3");
    const QImage shot = Render(w, QSize(1000, 760));
    if (const char* out = std::getenv("KALVORA_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(out) + "/compliance-window.png");
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
