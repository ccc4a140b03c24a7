/*
 * Drives the zoom dialog through its widgets and checks the resulting spans, limits and stored
 * settings. One test calls Open and inspects the controls directly; the others run the modal
 * EditZoom, which returns only when the dialog closes, so their clicks are handed to WhenModal
 * beforehand. Target records the spans the dialog sends out.
 */
#include "base/GRegistry.h"
#include "display/ui/GSpinButtons.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "viewer/ui/CZoomLog.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using Jump = viewer::ZoomLogModel::Jump;

namespace {

constexpr std::uint32_t S = 1768503600, E = S + 3600;

struct Target : IZoomLogCallback {
    void SetZoom(std::uint32_t from, std::uint32_t to) override { spans.push_back({from, to}); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
};

class ZoomDialog : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    testsupport::ScopedSettingsDir settings;
    Target target;
};

TEST_F(ZoomDialog, ModesEnableTheirControls) {
    CZoomLog dlg;
    dlg.Open(S, E, S + 600, S + 1200, &target);
    // Duration mode by default: the stop picker off, duration and jumps on.
    EXPECT_TRUE(dlg.DurationMode()->isChecked());
    EXPECT_FALSE(dlg.StopPicker()->isEnabled());
    EXPECT_TRUE(dlg.DurationField()->isEnabled());
    EXPECT_TRUE(dlg.JumpLabel()->isEnabled());
    EXPECT_EQ(dlg.StartPicker()->dateTime().toSecsSinceEpoch(), S + 600);
    // Duration mode derives the stop from the start: S + 600 plus the default 15 minutes (900 s)
    // is S + 1500, so the S + 1200 passed to Open is not kept.
    EXPECT_EQ(dlg.StopPicker()->dateTime().toSecsSinceEpoch(), S + 1500);
    EXPECT_EQ(dlg.DurationField()->maximum(), 60);
    // The pickers refuse times outside their ranges.
    EXPECT_EQ(dlg.StartPicker()->maximumDateTime().toSecsSinceEpoch(), E - 60);
    EXPECT_EQ(dlg.StopPicker()->minimumDateTime().toSecsSinceEpoch(), S + 60);
    EXPECT_TRUE(dlg.StartPicker()->displayFormat().indexOf('d') < 0);  // the time of day only

    dlg.StopMode()->click();
    EXPECT_TRUE(dlg.StopPicker()->isEnabled());
    EXPECT_FALSE(dlg.DurationField()->isEnabled());
    for (Jump j : {Jump::First, Jump::Previous, Jump::Next, Jump::Last})
        EXPECT_FALSE(dlg.JumpButton(j)->isEnabled());

    CZoomLog noTarget;
    noTarget.Open(S, E, S, E, nullptr);
    EXPECT_FALSE(noTarget.ApplyButton()->isEnabled());

    // A log over midnight shows the date in both pickers.
    CZoomLog days;
    days.Open(S, S + 2 * 86400, S, S + 86400, nullptr);
    EXPECT_GE(days.StartPicker()->displayFormat().indexOf('d'), 0);
    EXPECT_GE(days.StopPicker()->displayFormat().indexOf('d'), 0);
}

TEST_F(ZoomDialog, JumpsAndApplyReachTheGraphCancelKeepsThem) {
    CZoomLog dlg;
    std::uint32_t from = S + 300, to = E;
    WhenModal([&](QDialog& d) {
        auto& z = static_cast<CZoomLog&>(d);
        // The start S + 300 less 900 s would fall before S, so this click must send nothing.
        QTest::mouseClick(z.JumpButton(Jump::Previous), Qt::LeftButton);  // not a whole duration before
        EXPECT_TRUE(target.spans.empty());
        QTest::mouseClick(z.JumpButton(Jump::First), Qt::LeftButton);
        QTest::mouseClick(z.JumpButton(Jump::Next), Qt::LeftButton);
        z.DurationField()->SetValue(10);
        QTest::mouseClick(z.ApplyButton(), Qt::LeftButton);
        Click(d, QStringLiteral("&Cancel"));
    });
    EXPECT_EQ(dlg.EditZoom(S, E, from, to, &target), int(QDialog::Rejected));
    // The three spans come from First, Next and Apply. Changing the duration to 10 sends nothing
    // by itself; Apply then keeps the start S + 900 and sends a stop 600 s later. The assert
    // protects the indexing below.
    ASSERT_EQ(target.spans.size(), 3u);
    EXPECT_EQ(target.spans[0], std::make_pair(S, S + 900));
    EXPECT_EQ(target.spans[1], std::make_pair(S + 900, S + 1800));
    EXPECT_EQ(target.spans[2], std::make_pair(S + 900, S + 1500));
    EXPECT_EQ(from, S + 300);  // nothing returned
    // Cancel stores neither the duration nor the mode.
    GRegistry reg;
    EXPECT_FALSE(reg.Open(GRegistry::Root::CurrentUser, RegKey::Zoom, false));
}

TEST_F(ZoomDialog, OkReturnsTheSpanAndStoresTheChoice) {
    CZoomLog dlg;
    std::uint32_t from = S, to = E;
    WhenModal([&](QDialog& d) {
        auto& z = static_cast<CZoomLog&>(d);
        z.StopMode()->click();
        z.StartPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(S + 1200));  // later than stop - 60
        // Switching the mode kept the derived stop S + 900, not E, so the start is held at S + 900
        // - 60 = S + 840.
        EXPECT_EQ(z.Model().From(), S + 840);
        // The stop has to move first: only then does S + 1200 lie at least 60 s before it and pass
        // as a start.
        z.StopPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(S + 1800));
        z.StartPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(S + 1200));
        z.StopPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(S + 1230));  // under a minute
        Click(d, QStringLiteral("&OK"));
    });
    ASSERT_EQ(dlg.EditZoom(S, E, from, to, &target), int(QDialog::Accepted));
    EXPECT_EQ(from, S + 1200);
    // S + 1230 was only 30 s after the start, so the stop became S + 1200 + 60.
    EXPECT_EQ(to, S + 1260);
    viewer::ZoomSettings stored;
    stored.Load();
    EXPECT_FALSE(stored.durationMode);
    // The final span is one minute, but the duration field was never edited, so 15 is still what
    // gets stored.
    EXPECT_EQ(stored.duration, 15u);
}

}  // namespace
