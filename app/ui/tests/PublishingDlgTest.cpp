// "Setup > Publishing…" through the main view's command: the dialog shows the
// stored choices, OK keeps the edited ones (the password only protected), and
// input that cannot be used is refused with a message and not kept.

#include "app/ViewEvents.h"
#include "app/ui/CPublishingDlg.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "base/GRegistry.h"
#include "remote/PublishingSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each group of fields is complete here: the password has its user, the certificate its key, and
// both have a CA file. The refusal test relies on this, because undoing one field then breaks one
// rule and brings up one message.
remote::PublishingSettings Stored() {
    return {.enabled = true, .host = "127.0.0.1", .port = 1884, .prefix = "kalvora/main-stage", .user = "stage1",
            .password = "stored horse battery", .caFile = "/etc/kalvora/ca.pem", .certFile = "/etc/kalvora/stage1.crt",
            .keyFile = "/etc/kalvora/stage1.key", .clientId = "desk-1"};
}

// Reads the settings file raw, past LoadPublishingSettings(), so the tests see what is really on
// disk. A file that cannot be opened gives an empty string.
std::string SettingsText() {
    std::ifstream in(GRegistry::SettingsFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Click(CPublishingDlg& dlg, QDialogButtonBox::StandardButton which) {
    dlg.findChild<QDialogButtonBox*>()->button(which)->click();
}

// Runs the view's Setup > Publishing… with `script` acting on the dialog once it
// is up; a message box over it is read into `warnings` and closed.
void RunPublishing(shelltest::Shell& shell, const std::function<void(CPublishingDlg&)>& script,
                   std::vector<std::string>& warnings) {
    // Both timers have to run before the command is sent, because the dialog blocks there and
    // their slots fire from its event loop. Boxes get a timer of their own: one raised by the
    // script's OK click appears while the other timer's slot is still inside `script`.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        // With only the publishing dialog up the cast gives null and the tick does nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warnings.push_back(box->text().toStdString());
            // Ending the box here lets a box that waits in its own event loop return control to
            // the script's click.
            box->done(QMessageBox::Ok);
        }
    });
    boxes.start(10);
    bool ran = false;
    QTimer dialog;
    QObject::connect(&dialog, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CPublishingDlg*>(QApplication::activeModalWidget());
        // Ticks before the dialog is up find nothing and leave it to the next one. `ran` is set
        // before the script starts, so the script acts once per call.
        if (!dlg || ran)
            return;
        ran = true;
        script(*dlg);
        if (dlg->isVisible())  // a script that failed half-way leaves the dialog up
            dlg->reject();
    });
    dialog.start(10);
    // The command has to return only after the dialog has closed, otherwise `ran` would still be
    // false below. The timers, and the locals their lambdas hold by reference, therefore outlive
    // the dialog. A failing ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(shell.view().OnCommand(ViewCommand::Publishing));
    EXPECT_TRUE(ran) << "the dialog did not come up";
}

// Runs the whole round trip: settings saved to disk, shown field by field in the dialog, edited,
// accepted with OK, then checked both through the loader and in the raw file.
TEST(PublishingDlg, ShowsTheStoredChoicesAndOkKeepsTheEditedOnesWithThePasswordProtected) {
    testsupport::ScopedSettingsDir settings;
    std::string error;
    // Saved before the shell is built, so anything the main window reads at start-up is already
    // this set.
    ASSERT_TRUE(remote::SavePublishingSettings(Stored(), error)) << error;
    shelltest::Shell shell;

    // The password is kept as typed, spaces included.
    const remote::PublishingSettings edited{.enabled = true, .host = "127.0.0.2", .port = 0, .prefix = "kalvora/front-desk",
                                            .user = "desk", .password = " n3w secret pw", .caFile = "", .certFile = "",
                                            .keyFile = "", .clientId = "desk-2"};
    std::vector<std::string> warnings;
    RunPublishing(
        shell,
        [&](CPublishingDlg& dlg) {
            const remote::PublishingSettings s = Stored();
            EXPECT_TRUE(dlg.m_enabled->isChecked());
            EXPECT_EQ(dlg.m_host->text().toStdString(), s.host);
            EXPECT_EQ(dlg.m_port->value(), s.port);
            EXPECT_EQ(dlg.m_prefix->text().toStdString(), s.prefix);
            EXPECT_EQ(dlg.m_user->text().toStdString(), s.user);
            EXPECT_EQ(dlg.m_password->text().toStdString(), s.password);
            // Only the display is masked: text() still returns the clear password, which is why
            // the comparison above works.
            EXPECT_EQ(dlg.m_password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(dlg.m_clientId->text().toStdString(), s.clientId);
            EXPECT_EQ(dlg.m_ca->text().toStdString(), s.caFile);
            EXPECT_EQ(dlg.m_cert->text().toStdString(), s.certFile);
            EXPECT_EQ(dlg.m_key->text().toStdString(), s.keyFile);

            // The host is typed with blanks around it, while `edited.host` has none, so the final
            // comparison passes only if the host is trimmed. The password's leading blank has to
            // survive the same OK.
            dlg.m_host->setText("  127.0.0.2 ");
            // setValue() clamps to the spin box's range, so a minimum above 0 would show up as a
            // mismatch in the loaded settings.
            dlg.m_port->setValue(0);
            dlg.m_prefix->setText(QString::fromStdString(edited.prefix));
            dlg.m_user->setText(QString::fromStdString(edited.user));
            dlg.m_password->setText(QString::fromStdString(edited.password));
            dlg.m_clientId->setText(QString::fromStdString(edited.clientId));
            // The three files go together, since a certificate without its key, or without a CA
            // file, is refused.
            for (QLineEdit* file : {dlg.m_ca, dlg.m_cert, dlg.m_key})
                file->clear();
            Click(dlg, QDialogButtonBox::Ok);
            EXPECT_FALSE(dlg.isVisible());
        },
        warnings);
    // front() is evaluated only when the expectation fails, that is when the list holds at least
    // one message.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    // Compares the whole struct, so the protected password must come back exactly as typed.
    EXPECT_EQ(remote::LoadPublishingSettings(), edited);
    const std::string text = SettingsText();
    // Finding the prefix shows that the right file was read. Without this check the two searches
    // below would also pass on an empty text.
    EXPECT_NE(text.find("kalvora/front-desk"), std::string::npos) << text;
    EXPECT_EQ(text.find("n3w secret"), std::string::npos) << "the password in clear";
    EXPECT_EQ(text.find("horse"), std::string::npos) << "the old password in clear";
}

// The cases share one shell. Each ends with Cancel, so the next dialog opens on the stored choices
// again and `enter` spoils just one field.
TEST(PublishingDlg, InputThatCannotBeUsedIsRefusedWithAMessageAndNotKept) {
    testsupport::ScopedSettingsDir settings;
    std::string error;
    ASSERT_TRUE(remote::SavePublishingSettings(Stored(), error)) << error;
    // Taken before the shell exists, so a change the main window made to the file at start-up
    // would show as a difference too.
    const std::string stored = SettingsText();
    shelltest::Shell shell;

    // Some messages come from what is left behind: clearing the key leaves a certificate alone,
    // clearing the CA leaves a certificate and key without TLS, and clearing the user leaves a
    // password alone.
    struct Case {
        std::function<void(CPublishingDlg&)> enter;
        const char* message;
    } cases[] = {
        {[](CPublishingDlg& d) { d.m_host->clear(); }, "Enter the broker's host name or address."},
        {[](CPublishingDlg& d) { d.m_host->setText("broker one"); }, "Enter the broker's host name or address."},
        {[](CPublishingDlg& d) { d.m_prefix->setText("kalvora/#"); }, "the topic prefix may not hold '+' or '#'"},
        {[](CPublishingDlg& d) { d.m_prefix->setText("kalvora//stage"); },
         "the topic prefix may not begin or end with '/' or hold an empty level"},
        {[](CPublishingDlg& d) { d.m_key->clear(); }, "A client certificate needs its key, and a key its certificate."},
        {[](CPublishingDlg& d) { d.m_ca->clear(); }, "A client certificate needs TLS: give the CA file too."},
        {[](CPublishingDlg& d) { d.m_user->clear(); }, "A password needs a user name."},
    };
    for (const Case& c : cases) {
        // Names the case in failures raised inside the lambda, where the line number is the same
        // for each of them.
        SCOPED_TRACE(c.message);
        std::vector<std::string> warnings;
        RunPublishing(
            shell,
            [&](CPublishingDlg& dlg) {
                c.enter(dlg);
                Click(dlg, QDialogButtonBox::Ok);
                // The dialog has to stay open after the refusal so the input can be corrected;
                // Cancel then closes it without saving.
                EXPECT_TRUE(dlg.isVisible()) << "closed on OK";
                Click(dlg, QDialogButtonBox::Cancel);
            },
            warnings);
        // Equality with a one-element list demands the exact text and also that Cancel brings up
        // no second message.
        EXPECT_EQ(warnings, std::vector<std::string>{c.message});
        EXPECT_EQ(SettingsText(), stored);
    }
}

}  // namespace
