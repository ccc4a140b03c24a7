/*
 * Drives the start-log form through its widgets and compares what it shows and returns with
 * StartFormData. Each test fills a record from Sample, hands it to the form with Load or Run,
 * works the fields by clicks or setters, and reads the outcome from Data or from the record passed
 * to Run. Error messages land in a recording prompt, so a refused OK can be checked without a
 * message box on screen. Modal runs are driven by a callback that must be registered before Run is
 * called.
 */
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "log/ui/CStartLog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

class StartLogTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget exists; the forms are built in the
    // test bodies, which run after SetUp.
    void SetUp() override { TestApp(); }
    RecordingPrompt prompt;
    // Declared after prompt because it is built from it; members are destroyed in reverse order,
    // so prompt outlives it.
    ScopedPrompt scope{prompt};
};

// The tests count on these values: 20.0 becomes 68.0 in Fahrenheit, minute 30 must come back
// untouched, and the scheduler starts off with the interval flag on.
StartFormData Sample() {
    StartFormData f;
    f.event = "Gig";
    f.place = "Kulturhuset";
    f.temperature = 20.0;
    f.fileName = "/tmp/club.leq";
    f.startHour = 21;
    f.startMinute = 30;
    f.intervalMinutes = 0;
    f.intervalEnabled = true;
    f.schedulerEnabled = false;
    f.restartHours = 24;
    return f;
}

}  // namespace

TEST_F(StartLogTest, ScheduleFieldsFollowTheSchedulerAndIntervalBoxes) {
    CStartLog form;
    form.Load(Sample());
    form.show();
    EXPECT_EQ(form.IntervalField()->text(), QStringLiteral("Off"));  // 0 minutes
    // The time fields and the interval box follow the scheduler alone, while the interval field
    // needs both boxes. The second row shows that a ticked interval box has no effect while the
    // scheduler is off.
    const struct {
        bool scheduler, interval;
        bool time, intervalBox, intervalField;
    } cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, false},
        {true, false, true, true, false},
        {true, true, true, true, true},
    };
    for (const auto& c : cases) {
        // A click toggles, so it is made only when the state differs. After Sample the scheduler
        // is off, which leaves one click in the whole loop, at the third row.
        if (form.SchedulerBox()->isChecked() != c.scheduler)
            QTest::mouseClick(form.SchedulerBox(), Qt::LeftButton);
        // Set directly, because a mouse click would not reach the box while it is disabled, as it
        // is in the first two rows.
        form.IntervalBox()->setChecked(c.interval);
        EXPECT_EQ(form.HourField()->isEnabled(), c.time) << c.scheduler << c.interval;
        EXPECT_EQ(form.MinuteField()->isEnabled(), c.time) << c.scheduler << c.interval;
        EXPECT_EQ(form.IntervalBox()->isEnabled(), c.intervalBox) << c.scheduler << c.interval;
        EXPECT_EQ(form.IntervalField()->isEnabled(), c.intervalField) << c.scheduler << c.interval;
    }
}

TEST_F(StartLogTest, UnitSwitchConvertsTheTemperatureAndItsRange) {
    CStartLog form;
    StartFormData f = Sample();
    // 100 is the top of the Celsius range, so the converted value 100 * 9 / 5 + 32 = 212 fits only
    // if the range is converted too. The lower end goes from -50 to -58.
    f.temperature = 100.0;
    form.Load(f);
    form.UnitList()->setCurrentIndex(1);  // " °F"
    EXPECT_EQ(form.UnitList()->currentText(), QStringLiteral(" °F"));
    EXPECT_DOUBLE_EQ(form.TemperatureField()->GetValue(), 212.0);
    EXPECT_DOUBLE_EQ(form.TemperatureField()->minimum(), -58.0);
    EXPECT_DOUBLE_EQ(form.TemperatureField()->maximum(), 212.0);
    EXPECT_TRUE(form.Data().fahrenheit);
    // -40 is the same temperature on both scales, so switching back must leave the number alone
    // while the limits return to -50 and 100. The tolerance allows for rounding in the conversion.
    form.TemperatureField()->SetValue(-40.0);
    form.UnitList()->setCurrentIndex(0);
    EXPECT_NEAR(form.TemperatureField()->GetValue(), -40.0, 1e-9);
    EXPECT_DOUBLE_EQ(form.TemperatureField()->minimum(), -50.0);
    EXPECT_DOUBLE_EQ(form.TemperatureField()->maximum(), 100.0);
    EXPECT_EQ(form.TemperatureField()->text(), QStringLiteral("-40.0"));

    f.fahrenheit = true;  // the display flag picks the unit at opening
    // The record's temperature is already in the unit the flag names: 68 must show as 68, not be
    // converted once more to 154.4.
    f.temperature = 68.0;
    form.Load(f);
    EXPECT_EQ(form.UnitList()->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(form.TemperatureField()->GetValue(), 68.0);
}

TEST_F(StartLogTest, OkNeedsAFileNameAndReturnsTheEntries) {
    CStartLog form;
    StartFormData f = Sample();
    f.fileName.clear();
    form.Load(f);
    form.show();
    Click(form, QStringLiteral("OK"));
    EXPECT_TRUE(form.isVisible());
    // An ASSERT, since the next lines index the first message and must not run on an empty list.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "You must select a filename!");
    EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Error);

    // "&Browse" offers the field's name and puts the choice in its place.
    QString offered;
    // The path goes both ways: the chooser receives the field's text and overwrites it, and its
    // return value says whether the form takes the new path.
    form.SetFileChooser([&](QWidget*, QString& path) {
        offered = path;
        path = QStringLiteral("/tmp/hall.leq");
        return true;
    });
    form.FileNameField()->setText(QStringLiteral("/tmp/draft.leq"));
    QTest::mouseClick(form.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(offered, QStringLiteral("/tmp/draft.leq"));
    EXPECT_EQ(form.FileNameField()->text(), QStringLiteral("/tmp/hall.leq"));
    // This chooser changes the path and still returns false, so the field keeps its name only if
    // the form heeds the return value.
    form.SetFileChooser([](QWidget*, QString& path) {
        path = QStringLiteral("/tmp/ignored.leq");
        return false;  // cancelled
    });
    QTest::mouseClick(form.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(form.FileNameField()->text(), QStringLiteral("/tmp/hall.leq"));

    // The non-ASCII letter makes the way from widget to record test the text conversion as well.
    form.EventField()->setText(QStringLiteral("Konsert Åre"));
    QTest::mouseClick(form.SchedulerBox(), Qt::LeftButton);
    form.HourField()->SetValue(7);
    form.RestartField()->SetValue(48);
    QTest::mouseClick(form.AppendDateBox(), Qt::LeftButton);
    Click(form, QStringLiteral("OK"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Still the one message from the first OK, so the second was accepted without complaint.
    EXPECT_EQ(prompt.messages.size(), 1u);

    const StartFormData d = form.Data();
    EXPECT_EQ(d.event, "Konsert Åre");
    EXPECT_EQ(d.place, "Kulturhuset");
    EXPECT_EQ(d.fileName, "/tmp/hall.leq");
    EXPECT_TRUE(d.schedulerEnabled);
    EXPECT_TRUE(d.appendStartDate);
    EXPECT_FALSE(d.appendEvent);
    EXPECT_EQ(d.startHour, 7);
    EXPECT_EQ(d.startMinute, 30);
    EXPECT_EQ(d.restartHours, 48);
}

TEST_F(StartLogTest, RunHandsBackTheFormOnlyOnOk) {
    CStartLog form;
    StartFormData f = Sample();
    // Registered first, because Run does not return until the dialog has been closed. The dialog
    // handed over is the CStartLog itself, hence the cast.
    WhenModal([](QDialog& dlg) {
        auto& start = static_cast<CStartLog&>(dlg);
        start.PlaceField()->setText(QStringLiteral("Elsewhere"));
        Click(dlg, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(form.Run(f));
    EXPECT_EQ(f.place, "Kulturhuset");

    WhenModal([](QDialog& dlg) {
        auto& start = static_cast<CStartLog&>(dlg);
        start.PlaceField()->setText(QStringLiteral("Elsewhere"));
        start.UnitList()->setCurrentIndex(1);
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(form.Run(f));
    EXPECT_EQ(f.place, "Elsewhere");
    EXPECT_TRUE(f.fahrenheit);
    // Only the unit was switched, yet the number changes as well: the record's 20.0 comes back as
    // 20 * 9 / 5 + 32 = 68, in the unit its flag names.
    EXPECT_DOUBLE_EQ(f.temperature, 68.0);
}
