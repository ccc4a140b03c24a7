/*
 * Checks the page that shows and edits a log's descriptive data, using a host object that records
 * the calls the page makes. With no log open the page edits the core's defaultInfo as a template;
 * during a recording or with a stored log it shows that log's data read-only. Edits stay in the
 * fields until they are applied, and a change made in the core reaches the page through
 * RefreshInfoPage, so tests call it after starting, opening or closing a log.
 */
#include "base/SettingsRecord.h"
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/TestSupport.h"
#include "viewer/tests/ViewerLogs.h"
#include "viewer/ui/CLogInfoFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records each call so that a test can compare the order and number of notifications. The answer
// field plays the user's reply to the guideline form: true for OK, false for Cancel.
struct InfoHost : ILogInfoHost {
    void TemperatureUnitChanged(bool f) override { units.push_back(f); }
    void ApplyWarningLevels() override { ++applied; }
    bool RunGuidelineForm(std::uint32_t g) override {
        forms.push_back(g);
        return answer;
    }
    std::vector<bool> units;
    std::vector<std::uint32_t> forms;
    int applied = 0;
    bool answer = true;
};

// The page is given the address of host, so host is declared before it and outlives it. The
// template is filled in before the page is built because the first test reads it without a
// refresh.
class InfoPage : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        log = std::make_unique<CLogFrameCore>(settings);
        SetTextField(log->defaultInfo.event, "Template night");
        log->defaultInfo.temperature = 20.0;
        page = std::make_unique<CLogInfoFrame>(*log, &host);
        page->show();
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
    // Emitting it by hand makes the page react as to a real pick, even when the index stays the
    // same.
    void Choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    testsupport::ScopedSettingsDir settingsDir;
    testsupport::TempDir dir;
    SettingsRecord settings;
    InfoHost host;
    std::unique_ptr<CLogFrameCore> log;
    std::unique_ptr<CLogInfoFrame> page;
};

TEST_F(InfoPage, TemplateEditableThenReadOnlyWhileRecording) {
    EXPECT_TRUE(page->IsEditable());
    EXPECT_EQ(page->EventField()->text(), QStringLiteral("Template night"));
    EXPECT_TRUE(page->EventField()->isEnabled());
    EXPECT_TRUE(page->ApplyButton()->isEnabled());
    EXPECT_FALSE(page->SetupButton()->isEnabled());  // generic

    ASSERT_TRUE(log->StartFile(dir.file("run.leq"), 0, false, 0, 900));
    // StartFile changes only the core; the fields are locked once the page reads the state again.
    page->RefreshInfoPage();
    EXPECT_FALSE(page->IsEditable());
    EXPECT_FALSE(page->EventField()->isEnabled());
    EXPECT_FALSE(page->TemperatureField()->isEnabled());
    EXPECT_FALSE(page->GuidelineList()->isEnabled());
    EXPECT_FALSE(page->RestoreButton()->isEnabled());
    EXPECT_TRUE(page->UnitList()->isEnabled());  // the unit can always be switched
    Choose(page->UnitList(), 1);
    // Index 1 is Fahrenheit, reported to the host as true.
    EXPECT_EQ(host.units, std::vector<bool>{true});
    log->FinishFile(0);
}

TEST_F(InfoPage, UnitRoundTripAndApply) {
    EXPECT_EQ(page->TemperatureField()->text(), QStringLiteral("20.0"));
    Choose(page->UnitList(), 1);
    // 20.0 * 9 / 5 + 32 = 68.0. The field's limit is converted too: 100 °C becomes 212.
    EXPECT_EQ(page->TemperatureField()->text(), QStringLiteral("68.0"));
    EXPECT_DOUBLE_EQ(page->TemperatureField()->maximum(), 212.0);
    Choose(page->UnitList(), 0);
    EXPECT_EQ(page->TemperatureField()->text(), QStringLiteral("20.0"));
    Choose(page->UnitList(), 0);  // the unit in force: nothing happens
    EXPECT_EQ(host.units, (std::vector<bool>{true, false}));

    page->SetTemperatureUnit(true);
    page->TemperatureField()->SetValue(68.0);
    page->EventField()->setText(QString(200, QChar('x')));
    page->PlaceField()->setText(QStringLiteral("Göteborg"));
    QTest::keyClick(page->PlaceField(), Qt::Key_Return);  // Enter applies
    // The template keeps Celsius whatever unit is shown, so 68.0 typed in Fahrenheit is stored as
    // 20.0.
    EXPECT_NEAR(log->defaultInfo.temperature, 20.0, 1e-9);
    // Text too long for the fixed-size field is cut: of the 200 characters 126 remain.
    EXPECT_EQ(TextField(log->defaultInfo.event).size(), 126u);
    EXPECT_EQ(TextFieldUtf8(log->defaultInfo.place), "Göteborg");

    page->NameField()->setText(QStringLiteral("Not applied"));
    QTest::mouseClick(page->RestoreButton(), Qt::LeftButton);
    // Restore reloads the template, whose name is still empty, and so drops the text that was
    // never applied.
    EXPECT_EQ(page->NameField()->text(), QString());
}

TEST_F(InfoPage, LabelsFollowTheChosenGuideline) {
    EXPECT_EQ(page->LocalisationGroup()->title(), QStringLiteral("Localisation"));
    // The labels follow the list's index change itself, so setCurrentIndex is enough here and
    // Choose() is not needed.
    page->GuidelineList()->setCurrentIndex(1);  // Sweden, before Apply
    EXPECT_EQ(page->LocalisationGroup()->title(), QStringLiteral("Lands specifik standard/metod"));
    EXPECT_EQ(page->EventLabel()->text(), QStringLiteral("Arrangemang"));
    EXPECT_EQ(page->ApplyButton()->text(), QStringLiteral("&Verkställ"));
    EXPECT_TRUE(page->SetupButton()->isEnabled());
    EXPECT_EQ(log->defaultInfo.guideline, 0u);  // nothing written yet
    page->GuidelineList()->setCurrentIndex(2);  // UK
    EXPECT_EQ(page->EventLabel()->text(), QStringLiteral("Event"));
    EXPECT_EQ(page->TemperatureLabel()->text(), QStringLiteral("Temperature (C°)"));

    // The guideline form: on OK the warning levels are applied and the guideline taken.
    QTest::mouseClick(page->SetupButton(), Qt::LeftButton);
    // The form gets the guideline selected in the list, although the template still holds 0 at
    // that point.
    EXPECT_EQ(host.forms, std::vector<std::uint32_t>{2});
    EXPECT_EQ(host.applied, 1);
    EXPECT_EQ(log->defaultInfo.guideline, 2u);
    // Swedish: sigma2 of 0 becomes 1.0 before the form opens.
    page->GuidelineList()->setCurrentIndex(1);
    // Cancelling keeps the old guideline, but the sigma2 default was written before the form
    // opened and stays.
    host.answer = false;
    QTest::mouseClick(page->SetupButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(GetSwedishParams(log->defaultInfo).sigma2, 1.0);
    EXPECT_EQ(log->defaultInfo.guideline, 2u);  // cancelled

    // A block whose guideline has no item shows Generic.
    log->defaultInfo.guideline = 7;
    // Guideline 7 matches no list item, so the refresh falls back to index 0 and does not leave
    // the list without a choice.
    page->RefreshInfoPage();
    EXPECT_EQ(page->GuidelineList()->currentIndex(), 0);
}

TEST_F(InfoPage, StoredSwedishLogReadOnlyWithItsGaps) {
    vtest::LogShape shape;
    shape.records = 120;
    shape.guideline = leq::kGuidelineSwedish;
    shape.gapEvery = 60;
    shape.gapRecords = 30;
    CLeqData made;
    ASSERT_TRUE(vtest::MakeLog(dir.file("s.leq"), shape, made));
    bool noData = false;
    ASSERT_TRUE(log->OpenForViewing(dir.file("s.leq"), noData));
    page->RefreshInfoPage();
    EXPECT_FALSE(page->IsEditable());
    EXPECT_EQ(page->EventField()->text(), QStringLiteral("Autumn tour"));
    EXPECT_EQ(page->EventLabel()->text(), QStringLiteral("Arrangemang"));
    EXPECT_FALSE(page->SetupButton()->isEnabled());
    EXPECT_TRUE(page->GapList()->toPlainText().contains(QStringLiteral("for 05m00s")));
    // The 120 records of 10 s give 1200 s of data, and the gap of 30 records after the 60th adds
    // 300 s, shown as 05m00s. So 1200 of 1500 s are covered, which is 80.0 %.
    EXPECT_TRUE(page->GapList()->toPlainText().contains(QStringLiteral("Covered: 80.0 %")));
    // Reset drops the opened log but not defaultInfo, so the refreshed page shows the template set
    // in SetUp again.
    log->Reset();  // "Close Log": back to the editable template
    page->RefreshInfoPage();
    EXPECT_TRUE(page->IsEditable());
    EXPECT_EQ(page->EventField()->text(), QStringLiteral("Template night"));
}

}  // namespace
