/*
 * Exercises the password form that guards stopping a log, always through a modal Run with a
 * checking function supplied by the fixture. A callback registered before Run types into the field
 * and presses the buttons while the dialog is open. What Run returns, and the entries the check
 * recorded, then show whether the form asked, refused or gave up as it must.
 */
#include "tests/support/QtTestEnv.h"
#include "log/ui/CStopLog.h"
#include "tests/support/ModalDriver.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The form and a check that takes "s3cret" and keeps every entry it is given.
class StopLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        form = std::make_unique<CStopLog>();
    }
    // Held by pointer so that SetUp can create it after the application object; a plain member
    // would be built before SetUp runs.
    std::unique_ptr<CStopLog> form;
    std::vector<std::string> tried;
    std::function<bool(const std::string&)> check = [this](const std::string& entry) {
        tried.push_back(entry);
        return entry == "s3cret";
    };
};

}  // namespace

TEST_F(StopLogTest, EntryIsMaskedFocusedAndChecked) {
    WhenModal([](QDialog& dlg) {
        auto& stop = static_cast<CStopLog&>(dlg);
        QLineEdit* field = stop.PasswordField();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
        // Focus is on the field from the start, so a user can type without clicking first.
        EXPECT_EQ(dlg.focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("s3cret"));
        EXPECT_NE(field->displayText(), QStringLiteral("s3cret"));  // never shown
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(form->Run(check));
    EXPECT_EQ(tried, std::vector<std::string>{"s3cret"});
    // The accepted entry must not stay behind in the form, which outlives Run.
    EXPECT_TRUE(form->PasswordField()->text().isEmpty());
}

TEST_F(StopLogTest, AWrongEntryKeepsTheSameFormOpen) {
    // These are filled while the dialog is open and judged after Run returns, when that state is
    // gone.
    QDialog* first = nullptr;
    bool openAfterWrong = false, emptyAfterWrong = false;
    WhenModal([&](QDialog& dlg) {
        first = &dlg;
        auto& stop = static_cast<CStopLog&>(dlg);
        QTest::keyClicks(stop.PasswordField(), QStringLiteral("guess"));
        Click(dlg, QStringLiteral("OK"));
        openAfterWrong = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
        // An entry left in place would run together with the next one, and the check would be
        // given "guesss3cret".
        emptyAfterWrong = stop.PasswordField()->text().isEmpty() && dlg.focusWidget() == stop.PasswordField();
        QTest::keyClicks(stop.PasswordField(), QStringLiteral("s3cret"));
        Click(dlg, QStringLiteral("OK"));
    });
    ASSERT_TRUE(form->Run(check));
    // The same object took both entries, so no second dialog was opened for the retry.
    EXPECT_EQ(first, form.get());
    EXPECT_TRUE(openAfterWrong) << "the form closed on a wrong password";
    EXPECT_TRUE(emptyAfterWrong) << "the wrong entry stays in the field";
    EXPECT_EQ(tried, (std::vector<std::string>{"guess", "s3cret"}));

    // A wrong entry, then Cancel: not taken; the next showing starts empty.
    tried.clear();
    WhenModal([](QDialog& dlg) {
        auto& stop = static_cast<CStopLog&>(dlg);
        EXPECT_TRUE(stop.PasswordField()->text().isEmpty());
        QTest::keyClicks(stop.PasswordField(), QStringLiteral("guess"));
        Click(dlg, QStringLiteral("OK"));
        Click(dlg, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(form->Run(check));
    // Cancel hands nothing to the check; the single entry comes from the OK before it.
    EXPECT_EQ(tried, std::vector<std::string>{"guess"});
    EXPECT_TRUE(form->PasswordField()->text().isEmpty());
}
