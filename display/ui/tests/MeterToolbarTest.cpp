/*
 * Drives the meter toolbar through simulated clicks and keys, and checks its buttons, lists and
 * signals. The toolbar only announces a request such as startRequested; its look changes when a
 * caller answers with SetLogging(). The tests therefore play both sides: they press a button,
 * watch the signal through a spy, then set the state themselves or leave it alone.
 * ExpectNotLogging() holds the idle state that several tests return to.
 */
#include "display/ui/CHoverToggleButton.h"
#include "display/ui/CMeterToolbar.h"
#include "tests/support/QtTestEnv.h"
#include "res/ui/Bitmaps.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MeterToolbarTest : public ::testing::Test {
protected:
    // Widgets need an application object, so TestApp() runs before the toolbar is built. Showing
    // the bar and processing events lets pending layout work finish before Click() takes a
    // button's centre as its target.
    void SetUp() override {
        TestApp();
        bar = std::make_unique<CMeterToolbar>();
        bar->show();
        QCoreApplication::processEvents();
    }
    void Click(CHoverToggleButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

    std::unique_ptr<CMeterToolbar> bar;
};

// The button of the current state is the one that is pressed and disabled, so Stop looks pushed in
// while nothing is logged. The check on Start's normal bitmap also proves that no flashing picture
// is left over.
void ExpectNotLogging(const CMeterToolbar& bar) {
    EXPECT_TRUE(bar.StartButton()->IsEnabledFlag());
    EXPECT_FALSE(bar.StartButton()->GetPressed());
    EXPECT_FALSE(bar.StopButton()->IsEnabledFlag());
    EXPECT_TRUE(bar.StopButton()->GetPressed());
    EXPECT_TRUE(bar.WeightingList()->isEnabled());
    EXPECT_TRUE(bar.IntegrationList()->isEnabled());
    EXPECT_EQ(bar.StartButton()->NormalBitmap(), res::IDB_START);
    EXPECT_EQ(bar.StartButton()->DisabledBitmap(), res::IDB_START_DISABLED);
}

}  // namespace

TEST_F(MeterToolbarTest, StartsNotLoggingWithItsListsAndTooltips) {
    ExpectNotLogging(*bar);
    EXPECT_TRUE(bar->ElapsedField()->text().isEmpty());
    EXPECT_TRUE(bar->ElapsedField()->isReadOnly());
    ASSERT_EQ(bar->WeightingList()->count(), 3);
    const char* texts[] = {" A", " C", " Z"};
    // Item data is not the row number: row 1 carries 2 and row 2 carries 6. SetWeightingIndex()
    // and weightingChosen use these values.
    const unsigned data[] = {0, 2, 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bar->WeightingList()->itemText(i), texts[i]);
        EXPECT_EQ(bar->WeightingList()->itemData(i).toUInt(), data[i]);
    }
    EXPECT_EQ(bar->IntegrationList()->itemText(1), " S");
    EXPECT_EQ(bar->IntegrationList()->itemData(1).toInt(), 1);
    EXPECT_EQ(bar->WeightingList()->currentIndex(), 0);
    EXPECT_EQ(bar->IntegrationList()->currentIndex(), 0);
    EXPECT_EQ(bar->StopButton()->DisabledBitmap(), res::IDB_STOP_DISABLED);
    EXPECT_EQ(bar->ResetButton()->NormalBitmap(), res::IDB_RESET);
    EXPECT_EQ(bar->StartButton()->toolTip(), "Start log (When flashing is logging scheduled)");
    EXPECT_EQ(bar->Control(CMeterToolbar::IDC_INTEGRATION)->toolTip(), "Integration time for the meter");
    EXPECT_GT(bar->SeparatorX(CMeterToolbar::IDC_STOP, CMeterToolbar::IDC_RESET), 0);
}

TEST_F(MeterToolbarTest, LoggingLocksListsAndSwapsButtons) {
    bar->SetElapsedText("01h02m03s");
    EXPECT_EQ(bar->ElapsedField()->text(), "01h02m03s");
    // Sets the flashing picture and an elapsed text first, so the checks after SetLogging(true)
    // show that both are cleared by it.
    bar->ShowScheduledStart(1);
    EXPECT_EQ(bar->StartButton()->NormalBitmap(), res::IDB_START_FLASH);

    bar->SetLogging(true);
    EXPECT_TRUE(bar->ElapsedField()->text().isEmpty());
    EXPECT_FALSE(bar->StartButton()->IsEnabledFlag());
    EXPECT_TRUE(bar->StartButton()->GetPressed());
    EXPECT_TRUE(bar->StopButton()->IsEnabledFlag());
    EXPECT_FALSE(bar->StopButton()->GetPressed());
    EXPECT_EQ(bar->StartButton()->NormalBitmap(), res::IDB_START) << "flashing ends";
    EXPECT_FALSE(bar->WeightingList()->isEnabled());
    EXPECT_FALSE(bar->IntegrationList()->isEnabled());

    // The lists cannot be changed from the toolbar while logging.
    QSignalSpy chosen(bar.get(), &CMeterToolbar::weightingChosen);
    QTest::keyClick(bar->WeightingList(), Qt::Key_Down);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(bar->WeightingList()->currentIndex(), 0);

    // Asks for the flashing picture again during logging; whatever that shows, ending the log must
    // bring back the plain Start bitmap.
    bar->ShowScheduledStart(1);
    bar->SetLogging(false);
    ExpectNotLogging(*bar);
}

TEST_F(MeterToolbarTest, ButtonsForwardCommandsAndShowTheLoggingState) {
    QSignalSpy start(bar.get(), &CMeterToolbar::startRequested);
    QSignalSpy stop(bar.get(), &CMeterToolbar::stopRequested);
    QSignalSpy reset(bar.get(), &CMeterToolbar::resetRequested);

    // A start the main view refuses leaves the bar as it was.
    Click(bar->StartButton());
    // Only the spy listens here, so nobody calls SetLogging(true). The click is reported once, yet
    // Start must not stay pressed.
    EXPECT_EQ(start.count(), 1);
    ExpectNotLogging(*bar);

    Click(bar->StopButton());  // disabled
    EXPECT_EQ(stop.count(), 0);

    // Stands in for a view that accepts the start. The lambda runs inside the click, so the bar is
    // already logging when Click() returns.
    auto accept = QObject::connect(bar.get(), &CMeterToolbar::startRequested, [&] { bar->SetLogging(true); });
    Click(bar->StartButton());
    QObject::disconnect(accept);
    EXPECT_TRUE(bar->Logging());
    EXPECT_TRUE(bar->StartButton()->GetPressed());

    Click(bar->StartButton());  // disabled while logging
    // Two is the refused click plus the accepted one; the click on the disabled button adds
    // nothing.
    EXPECT_EQ(start.count(), 2);
    Click(bar->StopButton());
    EXPECT_EQ(stop.count(), 1);

    Click(bar->ResetButton());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(bar->ResetButton()->GetPressed()) << "released after the reset";
}

TEST_F(MeterToolbarTest, WeightingSelectionByIndexAndByUser) {
    QSignalSpy chosen(bar.get(), &CMeterToolbar::weightingChosen);
    QSignalSpy timeWeighting(bar.get(), &CMeterToolbar::timeWeightingChosen);
    const struct {
        std::uint32_t index;
        const char* shown;
    } cases[] = {{2, " C"}, {6, " Z"}, {0, " A"}, {4, " A"}, {99, " A"}};
    for (const auto& c : cases) {
        bar->SetWeightingIndex(c.index);
        EXPECT_EQ(bar->WeightingList()->currentText(), c.shown) << c.index;
    }
    bar->SetTimeWeighting(false);
    EXPECT_EQ(bar->IntegrationList()->currentText(), " S");
    // Counts cannot be negative, so a sum of 0 proves that neither signal was sent.
    EXPECT_EQ(chosen.count() + timeWeighting.count(), 0) << "the view's own changes are not echoed";

    QTest::keyClick(bar->WeightingList(), Qt::Key_Down);
    ASSERT_EQ(chosen.count(), 1);
    // The key moves from row 0 to row 1, and the signal carries that row's data, 2, rather than
    // the row number.
    EXPECT_EQ(chosen.at(0).at(0).value<std::uint32_t>(), 2u);
    // Relies on SetTimeWeighting(false) above having selected " S" in row 1: Up then reaches row
    // 0, which is reported as true.
    QTest::keyClick(bar->IntegrationList(), Qt::Key_Up);
    ASSERT_EQ(timeWeighting.count(), 1);
    EXPECT_TRUE(timeWeighting.at(0).at(0).toBool());
}

TEST_F(MeterToolbarTest, RendersButtonsAndSeparator) {
    bar->SetElapsedText("01h02m03s");
    const QImage img = Render(*bar, QSize(520, 30));
    QDir().mkpath("/tmp/ui-shots");
    img.save("/tmp/ui-shots/meter-toolbar.png");
    const QPoint start = bar->StartButton()->geometry().topLeft();
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(img.pixel(start + QPoint(13, 13)) & 0xFFFFFF, 0xE60000u) << "red start disc";
    const QPoint stop = bar->StopButton()->geometry().topLeft();
    // pressed and disabled: the grey square one pixel further in
    EXPECT_EQ(img.pixel(stop + QPoint(11, 11)) & 0xFFFFFF, qRgb(160, 160, 160) & 0xFFFFFF);
    const int sx = bar->SeparatorX(CMeterToolbar::IDC_STOP, CMeterToolbar::IDC_RESET);
    EXPECT_EQ(img.pixel(sx, 15), bar->palette().color(QPalette::Dark).rgb());
}
