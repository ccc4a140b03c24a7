/*
 * Drives the real settings form with simulated keys and clicks and compares its widgets with the
 * data behind them. Most tests load a SplLogFormData, act on the fields and read Data; the last
 * one goes through Run and on into a SettingsRecord. Messages from the form land in a recording
 * prompt, so a refusal can be checked without a message box blocking the test.
 */
#include "base/PasswordHash.h"
#include "base/SettingsRecord.h"
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "log/ui/CSPLLog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::RecordingPrompt;
using testsupport::ScopedPrompt;

// The prompt is declared before the scope that refers to it, so it is built first and destroyed
// last.
class SPLLogTest : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it has to exist before a test body creates its
    // form.
    void SetUp() override { TestApp(); }
    RecordingPrompt prompt;
    ScopedPrompt scope{prompt};
};

// Enters a number as a user would. Selecting everything makes the first key replace the old value,
// and Return commits the text, which the fields without keyboard tracking need before they report
// a change.
void Type(GFloatSpinButton* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

TEST_F(SPLLogTest, ListsSelectTheStoredValues) {
    CSPLLog form;
    // 45 seconds is not offered and must fall back to the same row as 0.
    const struct {
        std::uint32_t seconds;
        const char* shown;
    } cases[] = {{0, " Same as \"Log Interval\""}, {600, " 10 minutes"}, {3600, " 1 hour"}, {45, " Same as \"Log Interval\""}};
    for (const auto& c : cases) {
        SplLogFormData f;
        f.reportInterval = c.seconds;
        form.Load(f);
        EXPECT_EQ(form.ReportIntervalList()->currentText(), QString::fromUtf8(c.shown)) << c.seconds;
    }
    EXPECT_EQ(form.LogIntervalList()->count(), 1);
    EXPECT_EQ(form.LogIntervalList()->currentText(), QStringLiteral(" 10 seconds"));
    EXPECT_EQ(form.ReportIntervalList()->count(), 10);
    // Selecting a row without Load shows that the list's own handler writes the seconds to the
    // data.
    form.ReportIntervalList()->setCurrentIndex(3);
    EXPECT_EQ(form.Data().reportInterval, 60u);
    EXPECT_EQ(form.LmaxTimeField()->text(), QStringLiteral("1.0"));  // one decimal everywhere
}

TEST_F(SPLLogTest, CorrectionAndWarningLevelsAreCoupled) {
    CSPLLog form;
    form.Load(LoadSplLogForm(SettingsRecord{}));
    form.show();
    // Data returns a reference to the form's own values, so `d` follows each edit below without
    // being fetched again.
    const SplLogFormData& d = form.Data();

    Type(form.LeqCorrectionField(), "2.5");
    EXPECT_DOUBLE_EQ(form.LevelCorrectionField()->GetValue(), 2.5);
    // The reverse direction must not couple: Leq keeps its 2.5 while the other correction goes to
    // 1.
    Type(form.LevelCorrectionField(), "1");
    EXPECT_DOUBLE_EQ(form.LeqCorrectionField()->GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(d.levelCorrection, 1.0);

    form.LmaxWarningField()->SetValue(140.0);  // above LCpeak: LCpeak follows up
    EXPECT_DOUBLE_EQ(form.LcPeakWarningField()->GetValue(), 140.0);
    form.LcPeakWarningField()->SetValue(110.0);  // below Lmax: Lmax follows down
    EXPECT_DOUBLE_EQ(form.LmaxWarningField()->GetValue(), 110.0);
    EXPECT_DOUBLE_EQ(d.lmaxWarningLevel, 110.0);

    // Typing passes through smaller numbers; only the finished value couples.
    Type(form.LcPeakWarningField(), "130");
    EXPECT_DOUBLE_EQ(form.LmaxWarningField()->GetValue(), 110.0);
    EXPECT_DOUBLE_EQ(d.lcPeakWarningLevel, 130.0);

    // Subtracting 2.5 takes Leq from 100 to 97.5, Lmax from 110 to 107.5 and LCpeak from 130 to
    // 127.5. All three fields are read as text to check that they were redrawn.
    Type(form.UncertaintyField(), "2,5");  // the comma is a decimal separator
    QTest::mouseClick(form.SubtractButton(), Qt::LeftButton);
    EXPECT_EQ(form.LeqWarningField()->text(), QStringLiteral("97.5"));
    EXPECT_EQ(form.LmaxWarningField()->text(), QStringLiteral("107.5"));
    EXPECT_EQ(form.LcPeakWarningField()->text(), QStringLiteral("127.5"));
    EXPECT_DOUBLE_EQ(d.leqWarningLevel, 97.5);
}

TEST_F(SPLLogTest, PasswordFieldsAreMaskedAndOnlyUsableWhenRequired) {
    CSPLLog form;
    SplLogFormData f;
    f.requirePassword = false;
    form.Load(f);
    form.show();
    EXPECT_EQ(form.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.Password2Field()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.PasswordField()->isEnabled());
    EXPECT_FALSE(form.Password2Field()->isEnabled());
    // A real click goes through the toggled handler, the path that Load bypasses by blocking
    // signals.
    QTest::mouseClick(form.RequirePasswordBox(), Qt::LeftButton);
    EXPECT_TRUE(form.PasswordField()->isEnabled());
    EXPECT_TRUE(form.Password2Field()->isEnabled());
}

// Each row gives the two settings, the two entries and the expected message. A stored password
// excuses two empty fields only; with one of them filled, the entries are compared as usual.
TEST_F(SPLLogTest, OkKeepsTheFormOpenUntilThePasswordRulesHold) {
    const struct {
        bool require, stored;
        const char *first, *second;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {false, false, "ab", "cd", nullptr},
        {true, false, "abcd", "abce", "Both passwords must be the same!"},
        {true, false, "abc", "abc", "You must enter a password with at least 4 characters!"},
        {true, false, "", "", "You must enter a password with at least 4 characters!"},
        {true, true, "", "", nullptr},  // both empty keeps the stored one
        {true, true, "new1", "", "Both passwords must be the same!"},
        {true, false, "åäöü", "åäöü", nullptr},  // characters, not bytes
        {true, false, "abcd", "abcd", nullptr},
    };
    for (const auto& c : cases) {
        // The prompt lives for the whole test, so messages from the previous row have to go before
        // the count is checked. The form is new for each row.
        prompt.messages.clear();
        CSPLLog form;
        SplLogFormData f;
        f.requirePassword = c.require;
        f.passwordStored = c.stored;
        form.Load(f);
        form.show();
        form.PasswordField()->setText(QString::fromUtf8(c.first));
        form.Password2Field()->setText(QString::fromUtf8(c.second));
        // Visibility shows the outcome: an accepted form hides itself, a refused one stays on
        // screen.
        Click(form, QStringLiteral("OK"));
        if (c.message) {
            EXPECT_TRUE(form.isVisible()) << c.first << "/" << c.second;
            ASSERT_EQ(prompt.messages.size(), 1u) << c.first << "/" << c.second;
            EXPECT_EQ(prompt.messages[0].text, c.message);
            EXPECT_TRUE(form.Data().password.empty());  // no copy kept after a refusal
        } else {
            EXPECT_FALSE(form.isVisible()) << c.first << "/" << c.second;
            EXPECT_TRUE(prompt.messages.empty()) << c.first << "/" << c.second;
        }
    }
}

TEST_F(SPLLogTest, RunHandsTheEntriesToTheCoreAndEmptiesTheFields) {
    CSPLLog form;
    SplLogFormData f = LoadSplLogForm(SettingsRecord{});
    // The actions are registered before Run because exec does not return until the dialog closes;
    // they click OK from inside it.
    WhenModal([](QDialog& dlg) {
        auto& spl = static_cast<CSPLLog&>(dlg);
        QTest::mouseClick(spl.RequirePasswordBox(), Qt::LeftButton);
        spl.PasswordField()->setText(QStringLiteral("letmein"));
        spl.Password2Field()->setText(QStringLiteral("letmein"));
        spl.LeqWarningField()->SetValue(99.0);
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(form.Run(f));
    EXPECT_TRUE(f.requirePassword);
    EXPECT_EQ(f.password, "letmein");
    EXPECT_EQ(f.password2, "letmein");
    EXPECT_DOUBLE_EQ(f.leqWarningLevel, 99.0);
    // Run must hand the passwords over and keep nothing: the caller's copy is filled while the
    // fields and the form's own data are empty.
    EXPECT_TRUE(form.PasswordField()->text().isEmpty());
    EXPECT_TRUE(form.Password2Field()->text().isEmpty());
    EXPECT_TRUE(form.Data().password.empty());

    // What the core stores from it: a hash that verifies, never the text.
    SettingsRecord r;
    ASSERT_TRUE(ApplySplLogForm(f, r));
    // strnlen stops at the end of the array, so a hash that fills it without a terminating zero is
    // still read within bounds.
    const std::string stored(r.stopPasswordHash, strnlen(r.stopPasswordHash, sizeof r.stopPasswordHash));
    EXPECT_EQ(stored.find("letmein"), std::string::npos);
    EXPECT_TRUE(VerifyStopPassword(r, "letmein"));
}
