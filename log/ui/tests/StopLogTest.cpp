#include "tests/support/QtTestEnv.h"
#include "log/ui/CStopLog.h"
#include "tests/support/ModalDriver.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(StopLogTest, EntryIsMaskedFocusedAndHandedBackOnlyOnOk) {
    TestApp();
    CStopLog form;
    std::string entry = "left over";
    WhenModal([](QDialog& dlg) {
        auto& stop = static_cast<CStopLog&>(dlg);
        QLineEdit* field = stop.PasswordField();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(dlg.focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("s3cret"));
        EXPECT_NE(field->displayText(), QStringLiteral("s3cret"));  // never shown
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(form.Run(entry));
    EXPECT_EQ(entry, "s3cret");
    EXPECT_TRUE(form.PasswordField()->text().isEmpty());

    // The second showing starts empty again; Cancel hands nothing back.
    WhenModal([](QDialog& dlg) {
        auto& stop = static_cast<CStopLog&>(dlg);
        EXPECT_TRUE(stop.PasswordField()->text().isEmpty());
        QTest::keyClicks(stop.PasswordField(), QStringLiteral("guess"));
        Click(dlg, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(form.Run(entry));
    EXPECT_TRUE(entry.empty());
    EXPECT_TRUE(form.PasswordField()->text().isEmpty());
}
