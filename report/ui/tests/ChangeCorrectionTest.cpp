/*
 * Drives the correction dialog through real key presses and checks both what its fields show and
 * what EditCorrections writes back to the caller's three variables. Each script is handed to
 * WhenModal before EditCorrections is called, because that call returns only once the script has
 * closed the dialog with a button.
 */
#include "base/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/ModalDriver.h"
#include "report/ui/CChangeCorrection.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Selects the old text first so that the typed keys replace it instead of being added to it.
void Type(GFloatSpinButton* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
}

}  // namespace

TEST(ChangeCorrectionTest, LeqChangesCarryIntoTheLevelCorrectionOnly) {
    TestApp();
    CChangeCorrection dlg;
    double leq = 0.0, level = 0.0, mu = 1.5;
    WhenModal([](QDialog& d) {
        auto& c = static_cast<CChangeCorrection&>(d);
        EXPECT_EQ(c.UncertaintyField()->text(), QStringLiteral("1.5"));
        EXPECT_FALSE(c.UncertaintyField()->isEnabled());
        EXPECT_FALSE(c.UncertaintyLabel()->isEnabled());
        // Five steps from 0.0 must reach 0.5, so one key press is worth 0.1.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(c.LeqField(), Qt::Key_Up);  // stepped
        EXPECT_EQ(c.LeqField()->text(), QStringLiteral("0.5"));
        EXPECT_EQ(c.LevelField()->text(), QStringLiteral("0.5"));
        Type(c.LevelField(), "1.0");  // typed; the Leq field stays
        EXPECT_EQ(c.LeqField()->text(), QStringLiteral("0.5"));
        Click(d, QStringLiteral("OK"));
    });
    ASSERT_EQ(dlg.EditCorrections(leq, level, mu), CChangeCorrection::kOk);
    EXPECT_DOUBLE_EQ(leq, 0.5);
    EXPECT_DOUBLE_EQ(level, 1.0);
    EXPECT_DOUBLE_EQ(mu, 1.5);

    // Changing the Leq correction again overwrites the level correction; Cancel drops it all.
    WhenModal([](QDialog& d) {
        auto& c = static_cast<CChangeCorrection&>(d);
        EXPECT_EQ(c.LevelField()->text(), QStringLiteral("1.0"));
        // Typed with a decimal comma on purpose: the level field must show the same number with a
        // point, and its value must be -3.2.
        Type(c.LeqField(), "-3,2");
        EXPECT_EQ(c.LevelField()->text(), QStringLiteral("-3.2"));
        EXPECT_DOUBLE_EQ(c.LevelCorrection(), -3.2);
        Click(d, QStringLiteral("Cancel"));
    });
    EXPECT_EQ(dlg.EditCorrections(leq, level, mu), CChangeCorrection::kCancel);
    EXPECT_DOUBLE_EQ(leq, 0.5);
    EXPECT_DOUBLE_EQ(level, 1.0);
    EXPECT_DOUBLE_EQ(mu, 1.5);
}

TEST(ChangeCorrectionTest, OkWithoutEditsReturnsTheValuesExactly) {
    TestApp();
    CChangeCorrection dlg;
    // Values finer than the one decimal shown must not come back rounded, or
    // the caller would see a change that the user never made.
    double leq = 0.25, level = -0.04, mu = 0.33;
    // OK is clicked with no field touched, so a result read back from the one-decimal text would
    // fail the exact checks below.
    WhenModal([](QDialog& d) { Click(d, QStringLiteral("OK")); });
    ASSERT_EQ(dlg.EditCorrections(leq, level, mu), CChangeCorrection::kOk);
    EXPECT_DOUBLE_EQ(leq, 0.25);
    EXPECT_DOUBLE_EQ(level, -0.04);
    EXPECT_DOUBLE_EQ(mu, 0.33);
}
