// The e-mail set-up and credentials dialogs driven offscreen, and their server
// check against a real SMTP server on loopback.

#include "display/ui/GSpinButtons.h"
#include "tests/support/QtTestEnv.h"
#include "tests/support/ModalDriver.h"
#include "mail/tests/MailServer.h"
#include "mail/ui/CEMailNotifierSetupDlg.h"
#include "mail/ui/CSMTPAuthenticationDlg.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::RecordingPrompt;

// The tests expect this number back unchanged; its value plays no part in the dialog's behaviour
// here.
constexpr unsigned kEvent = 0x409;

// Answers the next modal dialog, whenever it opens within 15 s (after a server check).
void WhenModalAppears(std::function<void(QDialog&)> act) {
    // On the heap because this function returns long before the dialog opens. The modal dialog's
    // own event loop keeps the timer firing, so the poll every 20 ms finds the dialog although the
    // code that opened it is blocked.
    auto* timer = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, since] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Without a dialog the poll goes on until 15 s have passed; after that the timer is
        // dropped and `act` is never called, so a caller that must know sets a flag inside `act`.
        if (!dlg && since->elapsed() < 15000)
            return;
        // Stopped before `act` runs: clicks in there may turn the event loop again, and a second
        // tick would answer the same dialog twice.
        timer->stop();
        timer->deleteLater();
        if (dlg)
            act(*dlg);
    });
    timer->start(20);
}

// Collects what the dialog hands over on OK. The records are copies, so they still hold the
// password after the dialog has wiped its working copy. The callback keeps a pointer to this
// object, which must therefore outlive the dialog; as a fixture member it does.
struct Handed {
    std::vector<unsigned> events;
    std::vector<EmailNotificationRecord> records;
    CEMailNotifierSetupDlg::Window Window() {
        return [this](unsigned id, const EmailNotificationRecord& r) {
            events.push_back(id);
            records.push_back(r);
        };
    }
};

class SetupDialog : public ::testing::Test {
protected:
    // Widgets need the application object, and SetUp runs before a test body builds its dialog.
    void SetUp() override { TestApp(); }

    // Clicks 4 pixels from the left edge, on the tick mark. A check box reacts only over its mark
    // and label, and the default click at the centre may hit the empty part of a wide box.
    void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }

    RecordingPrompt prompt;
    // Declared after `prompt`, which it refers to, so it is destroyed first and never holds a dead
    // prompt.
    testsupport::ScopedPrompt scoped{prompt};
    Handed handed;
};

// One dialog goes through all the steps, so their order matters: the warning part relies on the
// login box ticked earlier, and the interval handed over at the end is the one the guard left
// behind.
TEST_F(SetupDialog, OpeningEnablingAttachBoxAndIntervalGuard) {
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r;
    // In seconds: 5400 is 1 h 30 min, which the two fields must show as 1 and 30.
    r.interval = 5400;
    r.attachLog = false;
    std::strcpy(r.message, "Hej\r\nLoggen");
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    // The field holds plain line feeds; the record's CR LF comes back when OK stores the text, as
    // checked at the end.
    EXPECT_EQ(dlg.MessageField()->toPlainText(), "Hej\nLoggen");
    EXPECT_TRUE(dlg.IsBusy());
    EXPECT_FALSE(dlg.isModal());
    EXPECT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 2);  // busy
    EXPECT_EQ(dlg.HoursField()->GetValue(), 1);
    EXPECT_EQ(dlg.MinutesField()->GetValue(), 30);
    EXPECT_EQ(dlg.PortField()->GetValue(), 25);

    // Disabled notifications: only the enable box works.
    for (QWidget* w : {static_cast<QWidget*>(dlg.OnlyWhenFinishedBox()), static_cast<QWidget*>(dlg.HoursField()),
                       static_cast<QWidget*>(dlg.ServerField()), static_cast<QWidget*>(dlg.TlsList()),
                       static_cast<QWidget*>(dlg.CaFileField()), static_cast<QWidget*>(dlg.ToField()),
                       static_cast<QWidget*>(dlg.MessageField()), static_cast<QWidget*>(dlg.SettingsButton())})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(dlg.EnableBox()->isEnabled());

    ClickBox(dlg.EnableBox());
    EXPECT_TRUE(dlg.WorkingCopy().enabled);
    EXPECT_TRUE(dlg.ServerField()->isEnabled());
    EXPECT_TRUE(dlg.OnlyWhenFinishedBox()->isEnabled());
    // The record starts with "only when finished" on, and the interval has no meaning then.
    // Unticking that box frees the interval fields.
    EXPECT_FALSE(dlg.HoursField()->isEnabled());  // only when finished
    EXPECT_FALSE(dlg.SettingsButton()->isEnabled());
    ClickBox(dlg.OnlyWhenFinishedBox());
    EXPECT_TRUE(dlg.HoursField()->isEnabled());
    EXPECT_TRUE(dlg.IntervalLabel()->isEnabled());
    ClickBox(dlg.RequiresAuthBox());
    EXPECT_TRUE(dlg.SettingsButton()->isEnabled());

    // The attach box shows the stored value, and a click ticks it without changing the flag.
    EXPECT_FALSE(dlg.AttachBox()->isChecked());
    ClickBox(dlg.AttachBox());
    EXPECT_TRUE(dlg.AttachBox()->isChecked());
    ClickBox(dlg.AttachBox());
    EXPECT_TRUE(dlg.AttachBox()->isChecked());
    EXPECT_FALSE(dlg.WorkingCopy().attachLog);

    // Never a zero interval.
    dlg.MinutesField()->SetValue(0);
    // With 1 h 30 min shown, zero minutes gave 1:00, which is allowed. Zero hours would now give
    // 0:00, so the minutes jump to 1. Setting those to zero in turn brings the hours back to 1.
    dlg.HoursField()->SetValue(0);
    EXPECT_EQ(dlg.MinutesField()->GetValue(), 1);
    dlg.MinutesField()->SetValue(0);
    EXPECT_EQ(dlg.HoursField()->GetValue(), 1);

    // "None" with a password warns; STARTTLS and SMTPS take a CA file.
    EXPECT_FALSE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.CaFileField()->isEnabled());
    // The list's rows stand in the order of the record's TLS constants, so a constant serves as
    // the index.
    dlg.TlsList()->setCurrentIndex(EmailNotificationRecord::kTlsNever);
    EXPECT_TRUE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.CaFileField()->isEnabled());
    // The warning needs both conditions, no TLS and a login; taking the login away hides it
    // although the list still says "None".
    ClickBox(dlg.RequiresAuthBox());
    EXPECT_FALSE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));

    // OK stores the message with CR LF line ends, as the mail carries it.
    dlg.MessageField()->setPlainText(QStringLiteral("Hej\nigen"));
    dlg.ServerField()->setText(QStringLiteral("mail.example.se"));
    dlg.ToField()->setText(QStringLiteral("anna@example.se"));
    dlg.FromField()->setText(QStringLiteral("logger@example.se"));
    // Stands in for the network check and reports 0, a pass, so OK can finish without a server.
    dlg.SetServerTester([](const EmailNotificationRecord&, std::string&) { return 0; });
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QSignalSpy tested(&dlg, &CEMailNotifierSetupDlg::serverTested);
    // The check answers from a worker thread, and its result is handled on the GUI thread. wait()
    // runs the event loop that this needs.
    ASSERT_TRUE(tested.wait(5000));
    ASSERT_EQ(handed.records.size(), 1u);
    EXPECT_STREQ(handed.records[0].message, "Hej\r\nigen");
    // The guard left 1 hour and 0 minutes, thus 3600 s, not the 5400 of the record that was passed
    // in.
    EXPECT_EQ(handed.records[0].interval, 3600u);
    EXPECT_FALSE(dlg.IsBusy());
    // The dialog is idle again, as the line above shows, so this refusal comes from the null
    // window alone.
    EXPECT_EQ(dlg.StartSetup(r, kEvent, nullptr), 2);  // no window
}

TEST_F(SetupDialog, FieldsStayInPlaceWhenTheWarningOrAResultShows) {
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r;
    r.enabled = true;
    r.requiresAuth = true;
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    // Lets the first layout settle, so that the positions taken next are final and not those of a
    // half-shown dialog.
    QApplication::processEvents();
    const auto places = [&] {
        std::vector<QRect> p;
        for (QWidget* w : {static_cast<QWidget*>(dlg.ToField()), static_cast<QWidget*>(dlg.FromField()),
                           static_cast<QWidget*>(dlg.SubjectField()), static_cast<QWidget*>(dlg.MessageField()),
                           static_cast<QWidget*>(dlg.AttachBox()), static_cast<QWidget*>(dlg.OkButton())})
            p.push_back(w->geometry());
        return p;
    };
    const std::vector<QRect> before = places();
    const QSize size = dlg.size();
    // Must be hidden at this point, or the later comparison would prove nothing. isVisibleTo asks
    // about the label's own state within the dialog, whether or not the dialog itself is on
    // screen.
    ASSERT_FALSE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));
    dlg.TlsList()->setCurrentIndex(EmailNotificationRecord::kTlsNever);
    QApplication::processEvents();
    ASSERT_TRUE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));
    EXPECT_EQ(places(), before) << "the warning moved the fields";
    EXPECT_EQ(dlg.size(), size);
    // Nor does a short result line below them.
    dlg.ToField()->setText(QStringLiteral("nobody"));
    QTest::mouseClick(dlg.TestMailButton(), Qt::LeftButton);  // refused: the server is missing
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "You must enter a valid SMTP server!");
    EXPECT_EQ(dlg.focusWidget(), dlg.ServerField());
    // The fields are checked before the worker thread is started, so a refusal leaves nothing
    // running and there is nothing to wait for.
    EXPECT_FALSE(dlg.IsTesting());
    ASSERT_TRUE(dlg.CheckReason()->isVisibleTo(&dlg)) << "its room is kept while empty";
    // Put in directly, as only the layout matters here; no mail is sent.
    dlg.CheckReason()->setText(QStringLiteral("A test mail was sent to anna@example.se."));
    QApplication::processEvents();
    EXPECT_EQ(places(), before) << "the result line moved the fields";
}

// Cancel must free the dialog for the next StartSetup without calling the window.
TEST_F(SetupDialog, CancelHandsNothingOver) {
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r;
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    dlg.reject();
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_TRUE(handed.events.empty());
}

TEST_F(SetupDialog, DisabledNotificationsCheckOnlyTheCredentials) {
    CEMailNotifierSetupDlg dlg;
    int tests = 0;
    // The comma expression counts the call and then reports a pass, so the count shows whether the
    // server was asked at all.
    dlg.SetServerTester([&](const EmailNotificationRecord&, std::string&) { return ++tests, 0; });
    EmailNotificationRecord r;
    r.requiresAuth = true;
    // With the notifications off this name is not checked; it must come through to the handed
    // record as it is.
    std::strcpy(r.server, "nonsense");
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "You must enter user authentication settings!");
    EXPECT_TRUE(dlg.IsBusy());
    EXPECT_TRUE(dlg.isVisible());

    // The credentials dialog refuses empty entries, then hands both back trimmed.
    WhenModal([&](QDialog& d) {
        auto& auth = static_cast<CSMTPAuthenticationDlg&>(d);
        EXPECT_EQ(auth.PasswordField()->echoMode(), QLineEdit::Password);
        // A refused OK leaves the dialog open, so the same handler goes on with it. The messages
        // are recorded instead of shown, which is why no second modal dialog gets in the way.
        Click(d, QStringLiteral("OK"));
        EXPECT_EQ(prompt.messages.back().text, "You must enter a user name!");
        QTest::keyClicks(auth.UserField(), QStringLiteral("  kalle "));
        Click(d, QStringLiteral("OK"));
        EXPECT_EQ(prompt.messages.back().text, "You must enter a password!");
        EXPECT_EQ(d.focusWidget(), auth.PasswordField());
        auth.PasswordField()->insert(QStringLiteral("h\u00e4mligt"));
        Click(d, QStringLiteral("OK"));
    });
    // Blocks until the credentials dialog has ended, so its handler has to be in place before this
    // call.
    dlg.OnSettings();
    EXPECT_STREQ(dlg.WorkingCopy().user, "kalle");
    // The one character U+00E4 is the single byte E4 in Windows-1252. The hex escape ends by
    // itself at the "m", which is no hex digit.
    EXPECT_STREQ(dlg.WorkingCopy().password, "h\xe4mligt");

    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(tests, 0);  // the server is not asked
    // No wait is needed: without a server check the dialog ends within the click.
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(handed.events.size(), 1u);
    EXPECT_EQ(handed.events[0], kEvent);
    EXPECT_STREQ(handed.records[0].password, "h\xe4mligt");
    EXPECT_STREQ(handed.records[0].server, "nonsense");
    // Nothing of the secret stays in the dialog.
    EXPECT_EQ(dlg.WorkingCopy().password[0], '\0');
}

TEST_F(SetupDialog, CredentialsCancelChangesNothing) {
    CSMTPAuthenticationDlg dlg;
    // The sizes must equal kFieldSize, since EditCredentials takes references to whole arrays and
    // no other length compiles.
    char user[128] = "anna", password[128] = "old";
    WhenModal([&](QDialog& d) {
        auto& auth = static_cast<CSMTPAuthenticationDlg&>(d);
        EXPECT_EQ(auth.UserField()->text(), "anna");
        auth.PasswordField()->setText(QStringLiteral("new"));
        Click(d, QStringLiteral("Cancel"));
    });
    EXPECT_EQ(dlg.EditCredentials(user, password), 2);
    EXPECT_STREQ(password, "old");
    // The typed "new" is wiped from the field after a cancel too, not just after OK.
    EXPECT_TRUE(dlg.PasswordField()->text().isEmpty());
}

// ---- the server check ---------------------------------------------------------

class SetupAgainstServer : public SetupDialog {
protected:
    void SetUp() override {
        // The base comes first, for the application object. A skip raised in SetUp keeps the test
        // body from running.
        SetupDialog::SetUp();
        if (!mailtest::HaveAiosmtpd())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
    }

    // `extra` sets the login and TLS options of the server. The mails it receives go to `store`,
    // and `server.port` tells where to connect once it has started.
    void StartServer(std::vector<std::string> extra) { ASSERT_TRUE(server.Start(store.path(), extra)) << server.output(); }

    // A record whose address fields are all filled in, so that OK gets as far as the server check.
    // User and password are set but not used until a test turns `requiresAuth` on.
    EmailNotificationRecord Record(int port) {
        EmailNotificationRecord r;
        r.enabled = true;
        std::strcpy(r.server, "127.0.0.1");
        r.port = static_cast<std::uint32_t>(port);
        std::strcpy(r.user, "kalle");
        std::strcpy(r.password, "secret");
        std::strcpy(r.to, "anna@example.se");
        std::strcpy(r.from, "logger@example.se");
        return r;
    }

    // Login with a password, no TLS: this server offers none.
    EmailNotificationRecord ClearLoginRecord(int port) {
        EmailNotificationRecord r = Record(port);
        r.requiresAuth = true;
        r.tlsMode = EmailNotificationRecord::kTlsNever;
        return r;
    }

    // OK, then waits for the check on its worker thread; the wait cursor shows on the dialog only.
    int OkAndWait(CEMailNotifierSetupDlg& dlg) {
        // The spy is made before the click, because a setup that ends at once would emit before a
        // later spy could listen.
        QSignalSpy tested(&dlg, &CEMailNotifierSetupDlg::serverTested);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        if (dlg.IsTesting()) {
            EXPECT_EQ(dlg.cursor().shape(), Qt::WaitCursor);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
        // wait() reports only signals that arrive while it runs, so one that has already come is
        // looked for first. A credentials dialog opened by the answer also runs inside this wait.
        EXPECT_TRUE(tested.count() > 0 || tested.wait(20000));
        EXPECT_NE(dlg.cursor().shape(), Qt::WaitCursor);
        // The signal's argument is the check's result: 0 passed, 1 no session with the server, 2
        // login failed. The -1 stands for no answer in time.
        return tested.isEmpty() ? -1 : tested.takeFirst().at(0).toInt();
    }

    // Declared before the server, so the directories are removed only after the server object has
    // been destroyed.
    testsupport::TempDir store, files;
    mailtest::MailServer server;
};

TEST_F(SetupAgainstServer, WithoutLogin) {
    StartServer({});
    CEMailNotifierSetupDlg dlg;
    ASSERT_EQ(dlg.StartSetup(Record(server.port), kEvent, handed.Window()), 1);
    EXPECT_EQ(OkAndWait(dlg), 0);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(dlg.IsBusy());
    ASSERT_EQ(handed.records.size(), 1u);
    EXPECT_EQ(handed.records[0].port, static_cast<std::uint32_t>(server.port));
}

TEST_F(SetupAgainstServer, WithLoginInClearAndARefusedPassword) {
    StartServer({"--user", "kalle", "--password", "secret"});
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r = Record(server.port);
    r.requiresAuth = true;
    r.tlsMode = EmailNotificationRecord::kTlsNever;  // this server offers no TLS
    std::strcpy(r.password, "wrong");
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    EXPECT_TRUE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));

    // No to the question opens the credentials dialog; the set-up stays open.
    prompt.answers = {MsgAnswer::No};
    bool credentialsShown = false;
    // Armed before OK, because the dialog opens inside OkAndWait's wait and would otherwise block
    // it with nobody to answer.
    WhenModalAppears([&](QDialog& d) {
        // Noted here and checked after the wait; that also catches the case where no dialog came
        // up and this handler never ran.
        credentialsShown = qobject_cast<CSMTPAuthenticationDlg*>(&d) != nullptr;
        auto& auth = static_cast<CSMTPAuthenticationDlg&>(d);
        auth.PasswordField()->setText(QStringLiteral("secret"));
        Click(d, QStringLiteral("OK"));
    });
    EXPECT_EQ(OkAndWait(dlg), 2);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(prompt.messages[0].text.rfind("Authentication failed when connecting to the SMTP server!", 0), 0u);
    EXPECT_TRUE(credentialsShown);
    EXPECT_TRUE(dlg.IsBusy());
    EXPECT_TRUE(handed.records.empty());

    // The same dialog tries again, now with the password typed into the credentials dialog, which
    // went into its working copy.
    EXPECT_EQ(OkAndWait(dlg), 0);
    ASSERT_EQ(handed.records.size(), 1u);
    EXPECT_STREQ(handed.records[0].password, "secret");
    EXPECT_EQ(handed.records[0].tlsMode, EmailNotificationRecord::kTlsNever);
}

TEST_F(SetupAgainstServer, StartTlsKeepsThePasswordFromAServerWithoutTls) {
    StartServer({"--user", "kalle", "--password", "secret"});
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r = Record(server.port);
    r.requiresAuth = true;  // STARTTLS, but this server offers no TLS
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    prompt.answers = {MsgAnswer::No};
    WhenModalAppears([](QDialog& d) { d.reject(); });  // the credentials dialog
    // Missing TLS counts as a failed login (2), not as a failed connection (1): the server was
    // reached, but the password was held back. The reason line tells the two kinds of 2 apart.
    EXPECT_EQ(OkAndWait(dlg), 2);
    EXPECT_TRUE(dlg.CheckReason()->isVisibleTo(&dlg));
    EXPECT_NE(dlg.CheckReason()->text().indexOf(QStringLiteral("no TLS")), -1)
        << dlg.CheckReason()->text().toStdString();
    EXPECT_TRUE(dlg.IsBusy());
}

TEST_F(SetupAgainstServer, StartTlsWithASelfSignedCertificateAndItsCaFile) {
    // The test makes its own certificate, which needs this program.
    if (!testsupport::HaveProgram("openssl"))
        GTEST_SKIP() << "no openssl program";
    ASSERT_TRUE(mailtest::MakeCertificate(files));
    StartServer({"--tls", "starttls", "--cert", files.file("cert.pem"), "--key", files.file("key.pem"), "--user",
                 "kalle", "--password", "secret"});
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r = Record(server.port);
    r.requiresAuth = true;
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    EXPECT_FALSE(dlg.ClearPasswordWarning()->isVisibleTo(&dlg));

    // Without the CA file the certificate is not trusted: no session. No keeps the dialog open.
    prompt.answers = {MsgAnswer::No};
    // An untrusted certificate ends the session before any login, hence 1 and not 2.
    EXPECT_EQ(OkAndWait(dlg), 1);
    EXPECT_TRUE(dlg.IsBusy());
    // A self-signed certificate is its own issuer, so the file the server presents also serves as
    // the CA file. OK reads the fields afresh, so the new path counts at once.
    dlg.CaFileField()->setText(QString::fromStdString(files.file("cert.pem")));
    EXPECT_EQ(OkAndWait(dlg), 0);
    ASSERT_EQ(handed.records.size(), 1u);
    EXPECT_EQ(std::string(handed.records[0].caFile), files.file("cert.pem"));
    EXPECT_EQ(handed.records[0].tlsMode, EmailNotificationRecord::kTlsStartTls);
}

namespace {

// "Send Test Mail", then waits until it has said what happened.
bool TestMailAndWait(CEMailNotifierSetupDlg& dlg) {
    // Gives false both when the mail failed and when no answer came within 20 s; the expectation
    // on the wait tells these apart.
    QSignalSpy done(&dlg, &CEMailNotifierSetupDlg::testMailDone);
    QTest::mouseClick(dlg.TestMailButton(), Qt::LeftButton);
    EXPECT_TRUE(done.count() > 0 || done.wait(20000));
    return !done.isEmpty() && done.takeFirst().at(0).toBool();
}

}  // namespace

TEST_F(SetupAgainstServer, TheTestMailGoesOutWithTheChoicesInTheFields) {
    StartServer({"--user", "kalle", "--password", "secret"});
    CEMailNotifierSetupDlg dlg;
    EmailNotificationRecord r = ClearLoginRecord(server.port);
    // Turned on to show that the test mail takes no notice of it: the data checked below must not
    // be multipart.
    r.attachLog = true;
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    EXPECT_EQ(dlg.TestMailButton()->text(), QStringLiteral("Send Test Mail"));
    EXPECT_TRUE(dlg.TestMailButton()->isEnabled());
    dlg.ToField()->setText(QStringLiteral("bo@example.se"));  // changed, not yet confirmed with OK

    ASSERT_TRUE(TestMailAndWait(dlg));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "A test mail was sent to bo@example.se.");
    EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(dlg.CheckReason()->text(), QStringLiteral("A test mail was sent to bo@example.se."));
    // The server numbers the mails it stores, so the first one is 1.envelope with its sender,
    // recipients and login, and 1.data with the text.
    const std::string envelope = testsupport::ReadWholeFile(store.file("1.envelope"));
    EXPECT_NE(envelope.find("from logger@example.se"), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("to bo@example.se"), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("auth kalle"), std::string::npos) << envelope;
    const std::string data = testsupport::ReadWholeFile(store.file("1.data"));
    EXPECT_NE(data.find(std::string("Subject: ") + kTestMailSubject), std::string::npos) << data;
    EXPECT_NE(data.find(kTestMailBody), std::string::npos);
    EXPECT_EQ(data.find("multipart"), std::string::npos) << "no attachment";
    EXPECT_LT(data.size(), 2000u) << "a short message";

    // The set-up is still open and nothing is handed over, nor the working copy changed.
    EXPECT_TRUE(dlg.IsBusy());
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_TRUE(handed.records.empty());
    // The mail went to the address in the field, while the working copy keeps the stored one,
    // since only OK takes the fields over.
    EXPECT_STREQ(dlg.WorkingCopy().to, "anna@example.se");

    // A wrong password: nothing is sent, and the message says so (this test server
    // never answers a failed login, so the reason is the time-out).
    std::strcpy(r.password, "wrong");
    // Ends the running set-up first; while it is busy, StartSetup would return 2 and the changed
    // record would not be loaded.
    dlg.reject();
    ASSERT_EQ(dlg.StartSetup(r, kEvent, handed.Window()), 1);
    prompt.messages.clear();
    EXPECT_FALSE(TestMailAndWait(dlg));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(prompt.messages[0].text.rfind("The test mail could not be sent: ", 0), 0u) << prompt.messages[0].text;
    EXPECT_EQ(prompt.messages[0].text.find("wrong"), std::string::npos) << "no password in the message";
    // The first mail took number 1, so the absence of number 2 shows that nothing more reached the
    // server.
    EXPECT_FALSE(std::filesystem::exists(store.file("2.envelope")));
}

TEST_F(SetupAgainstServer, TheTestMailSaysWhyNothingWasSent) {
    CEMailNotifierSetupDlg dlg;
    // A port found free and with no server started on it, so the connection fails quickly and
    // without the test server.
    const int port = testsupport::FreeTcpPort();
    ASSERT_EQ(dlg.StartSetup(Record(port), kEvent, handed.Window()), 1);
    EXPECT_FALSE(TestMailAndWait(dlg));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text.rfind("The test mail could not be sent: Could not connect to 127.0.0.1:" +
                                                std::to_string(port),
                                            0),
              0u)
        << prompt.messages[0].text;
    EXPECT_TRUE(dlg.IsBusy());
}

TEST_F(SetupAgainstServer, NothingListensThereTheQuestionDecides) {
    CEMailNotifierSetupDlg dlg;
    ASSERT_EQ(dlg.StartSetup(Record(testsupport::FreeTcpPort()), kEvent, handed.Window()), 1);
    prompt.answers = {MsgAnswer::No};
    EXPECT_EQ(OkAndWait(dlg), 1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // The question names what failed: the server and port it could not reach.
    const std::string& question = prompt.messages[0].text;
    // OK has copied the fields into the working copy, so its port is the one the check tried.
    const std::string where = "127.0.0.1:" + std::to_string(dlg.WorkingCopy().port);
    EXPECT_EQ(question.rfind("Failed to connect to the SMTP server!\n\nCould not connect to " + where, 0), 0u)
        << question;
    const std::string ask = "\n\nAre you sure that the SMTP server and port no is correct ?";
    // Guards the subtraction below: with a shorter question the unsigned difference would wrap
    // round and substr would throw. The text between the start and the closing question is the
    // system's reason and is not compared.
    ASSERT_GT(question.size(), ask.size());
    EXPECT_EQ(question.substr(question.size() - ask.size()), ask);
    EXPECT_EQ(prompt.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsBusy());
    EXPECT_EQ(dlg.focusWidget(), dlg.ServerField());
    EXPECT_TRUE(handed.records.empty());

    // Yes keeps the settings as entered.
    EXPECT_EQ(OkAndWait(dlg), 1);
    EXPECT_FALSE(dlg.IsBusy());
    ASSERT_EQ(handed.records.size(), 1u);
}

}  // namespace
