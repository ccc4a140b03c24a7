/*
 * Shows the e-mail notification settings and edits a copy of the caller's record, m_working, which
 * goes back through the callback in Finish. StartSetup claims the dialog with m_busy, fills the
 * fields and returns while the window is open; Finish wipes the password and releases the claim.
 * Check boxes and encryption change m_working at once, while the typed fields stay in their
 * widgets until FormFields gathers them for checking. Server checks and test mails run on a worker
 * thread with their own copy of the record, and a queued call brings the result back to the
 * window's thread.
 */
#include "mail/ui/CEMailNotifierSetupDlg.h"

#include "base/Codepage.h"
#include "base/Prompt.h"
#include "display/ui/GSpinButtons.h"
#include "mail/ui/CSMTPAuthenticationDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "base/PasswordHash.h"

#include <cstring>
#include <memory>

namespace {

// The first limit counts typed characters and is kept by the line edits. The second counts bytes
// after conversion to Windows-1252 and is kept by the textChanged handler, since QPlainTextEdit
// has no maximum length.
constexpr int kTextChars = 127;
constexpr int kMessageChars = 1023;

// Record texts are Windows-1252.
template <std::size_t N>
QString Shown(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
    // its end.
    return QString::fromStdString(Cp1252ToUtf8(std::string_view(field, strnlen(field, N))));
}

std::string Stored(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

QLineEdit* TextField(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(kTextChars);
    return e;
}

}  // namespace

CEMailNotifierSetupDlg::CEMailNotifierSetupDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Email Notification"));
    // StartSetup returns with the window still open; the result comes later through the callback.
    setWindowModality(Qt::NonModal);
    // Kept in a member so that the check can be replaced. It runs on the worker thread and must
    // not touch widgets.
    m_testServer = [](const EmailNotificationRecord& r, std::string& reason) { return TestServer(r, {}, &reason); };

    m_enabled = new QCheckBox(QStringLiteral("&Enable e-mail notifications while logging."), this);
    m_onlyFinished = new QCheckBox(QStringLiteral("Only send when logfile is finished."), this);
    m_intervalLabel = new QLabel(QStringLiteral("Send mail every (hh:mm)"), this);
    m_hours = new GIntSpinButton(this);
    m_hours->SetRange(0, 48);
    m_minutes = new GIntSpinButton(this);
    m_minutes->SetRange(0, 59);
    m_server = TextField(this);
    m_serverLabel = new QLabel(QStringLiteral("SMTP Server"), this);
    m_port = new GIntSpinButton(this);
    m_port->SetRange(1, 65535);
    m_portLabel = new QLabel(QStringLiteral("SMTP Port no"), this);
    m_tls = new QComboBox(this);
    // In the order of the record's codes.
    m_tls->addItems({QStringLiteral("STARTTLS"), QStringLiteral("SMTPS (TLS from the start)"), QStringLiteral("None")});
    m_tlsLabel = new QLabel(QStringLiteral("Encryption"), this);
    m_caFile = TextField(this);
    m_caFile->setPlaceholderText(QStringLiteral("the system's certificates"));
    m_caLabel = new QLabel(QStringLiteral("CA file"), this);
    m_browse = new QPushButton(QStringLiteral("&Browse..."), this);
    // Push buttons in a dialog are auto-default, so Enter would press the one with the focus.
    // Switching that off leaves Enter to OK.
    m_browse->setAutoDefault(false);
    m_warning = new QLabel(QString::fromUtf8(kClearPasswordWarning), this);
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Its room is kept while it is hidden, so the fields below do not move when it shows.
    QSizePolicy keep = m_warning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_warning->setSizePolicy(keep);
    // Below the fields, with room for two lines: a result that shows moves nothing above it.
    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_reason->setMinimumHeight(2 * m_reason->fontMetrics().lineSpacing());
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_testMail = new QPushButton(QStringLiteral("Send Test Mail"), this);
    m_testMail->setAutoDefault(false);
    m_requiresAuth = new QCheckBox(QStringLiteral("SMTP server requires authentication."), this);
    m_settings = new QPushButton(QStringLiteral("&Settings"), this);
    m_settings->setAutoDefault(false);
    m_to = TextField(this);
    m_from = TextField(this);
    m_replyTo = TextField(this);
    m_subject = TextField(this);
    m_message = new QPlainTextEdit(this);
    // Tab moves on to the next field as in the line edits, and does not go into the message.
    m_message->setTabChangesFocus(true);
    m_attach = new QCheckBox(QStringLiteral("&Attach current logfile."), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(m_enabled, row++, 0, 1, 4);
    grid->addWidget(m_onlyFinished, row++, 0, 1, 4);
    auto* interval = new QHBoxLayout;
    interval->addWidget(m_hours);
    interval->addWidget(new QLabel(QStringLiteral(":"), this));
    interval->addWidget(m_minutes);
    interval->addStretch();
    grid->addWidget(m_intervalLabel, row, 0);
    grid->addLayout(interval, row++, 1, 1, 3);
    grid->addWidget(m_serverLabel, row, 0);
    grid->addWidget(m_server, row, 1);
    grid->addWidget(m_portLabel, row, 2);
    grid->addWidget(m_port, row++, 3);
    grid->addWidget(m_tlsLabel, row, 0);
    grid->addWidget(m_tls, row++, 1);
    grid->addWidget(m_caLabel, row, 0);
    grid->addWidget(m_caFile, row, 1, 1, 2);
    grid->addWidget(m_browse, row++, 3);
    grid->addWidget(m_requiresAuth, row, 0, 1, 3);
    grid->addWidget(m_settings, row++, 3);
    grid->addWidget(m_warning, row++, 0, 1, 4);
    // Pairs each label with a field created above; the table copies the pointers, so it has to
    // come after the creation.
    const struct {
        const char* label;
        QWidget* field;
    } texts[] = {{"To", m_to}, {"From", m_from}, {"Reply To", m_replyTo}, {"Subject", m_subject}, {"Message", m_message}};
    for (const auto& t : texts) {
        auto* label = new QLabel(QString::fromUtf8(t.label), this);
        // Kept so that Refresh can grey the labels together with their fields.
        m_addressWidgets << label;
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(t.field, row++, 1, 1, 3);
    }
    grid->addWidget(m_attach, row++, 0, 1, 4);
    grid->addWidget(m_reason, row++, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_testMail);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(buttons);

    // clicked fires for the user's clicks and not for setChecked, so LoadFields can set the boxes
    // without changing m_working through these handlers. The record changes first, because Refresh
    // reads it.
    connect(m_enabled, &QCheckBox::clicked, this, [this] {
        SetupBoxClicked(m_working, SetupBox::Enabled);
        Refresh();
    });
    connect(m_onlyFinished, &QCheckBox::clicked, this, [this] {
        SetupBoxClicked(m_working, SetupBox::OnlyWhenFinished);
        Refresh();
    });
    connect(m_requiresAuth, &QCheckBox::clicked, this, [this] {
        SetupBoxClicked(m_working, SetupBox::RequiresAuth);
        Refresh();
    });
    connect(m_attach, &QCheckBox::clicked, this, [this] {
        SetupBoxClicked(m_working, SetupBox::AttachLog);
        m_attach->setChecked(true);
    });
    connect(m_tls, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected; the cast would turn that into 255, so the old
        // code stays.
        if (index >= 0)
            m_working.tlsMode = static_cast<std::uint8_t>(index);
        Refresh();
    });
    connect(m_hours, &GIntSpinButton::spinValueChanged, this, [this] {
        // The guard gets both values, because a new hour can make the minutes unsuitable. The
        // minutes are written back with their signals blocked, or their handler would start and
        // adjust the hours in turn.
        IntervalFields f{m_hours->GetValue(), m_minutes->GetValue()};
        GuardHoursChanged(f);
        const QSignalBlocker block(m_minutes);
        m_minutes->SetValue(f.minutes);
    });
    connect(m_minutes, &GIntSpinButton::spinValueChanged, this, [this] {
        IntervalFields f{m_hours->GetValue(), m_minutes->GetValue()};
        GuardMinutesChanged(f);
        const QSignalBlocker block(m_hours);
        m_hours->SetValue(f.hours);
    });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_message->toPlainText();
        // Measured after conversion, as the limit is in stored bytes and not in typed characters.
        if (Stored(text).size() > static_cast<std::size_t>(kMessageChars)) {
            // setPlainText emits textChanged again; unblocked, this handler would call itself.
            const QSignalBlocker block(m_message);
            QString cut = text;
            // Cuts from the end and converts again after each character. A pasted text of 1030
            // plain letters loses its last 7.
            while (!cut.isEmpty() && Stored(cut).size() > static_cast<std::size_t>(kMessageChars))
                cut.chop(1);
            m_message->setPlainText(cut);
            // setPlainText puts the cursor at the start, where further typing would land in front
            // of the text.
            m_message->moveCursor(QTextCursor::End);
        }
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("CA file"), m_caFile->text(),
                                                          QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        // The path is empty when the file dialog was cancelled; the old entry then stays.
        if (!path.isEmpty())
            m_caFile->setText(path);
    });
    connect(m_settings, &QPushButton::clicked, this, &CEMailNotifierSetupDlg::OnSettings);
    connect(m_testMail, &QPushButton::clicked, this, &CEMailNotifierSetupDlg::SendTestMail);
    connect(m_ok, &QPushButton::clicked, this, &CEMailNotifierSetupDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CEMailNotifierSetupDlg::reject);
}

CEMailNotifierSetupDlg::~CEMailNotifierSetupDlg() {
    // Destroying a joinable std::thread ends the program, and the worker still uses this object,
    // so wait for it first. That can take as long as the server does. Its queued call is then
    // dropped together with the object.
    if (m_tester.joinable())
        m_tester.join();
    SecureWipe(m_working.password, sizeof m_working.password);
}

// Returns 1 when the window opens, and 2 when it is already in use or there is no callback to take
// the result. Touches widgets, so it belongs on the window's thread.
int CEMailNotifierSetupDlg::StartSetup(const EmailNotificationRecord& record, unsigned eventId, Window window) {
    {
        // Test and claim happen under one lock, so two callers cannot both find the dialog free.
        std::lock_guard<std::mutex> g(m_lock);
        if (m_busy.load() || !window)
            return 2;
        m_busy = true;
    }
    m_working = record;
    m_eventId = eventId;
    m_window = std::move(window);
    LoadFields();
    show();
    raise();
    activateWindow();
    return 1;
}

void CEMailNotifierSetupDlg::LoadFields() {
    const IntervalFields f = IntervalToFields(m_working.interval);
    {
        // Without the blockers the new hours would be guarded against the old minutes, and could
        // change them before the record's own value is set.
        const QSignalBlocker b1(m_hours), b2(m_minutes), b3(m_tls), b4(m_message);
        m_hours->SetValue(f.hours);
        m_minutes->SetValue(f.minutes);
        // A code above the last known one is shown as the first entry, STARTTLS.
        m_tls->setCurrentIndex(m_working.tlsMode <= EmailNotificationRecord::kTlsNever ? m_working.tlsMode : 0);
        // The editor works with bare line feeds; FormFields puts the CR back.
        m_message->setPlainText(Shown(m_working.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    // Limited while still unsigned: 70000 becomes 65535, and a value beyond the range of int
    // cannot turn negative in the cast.
    m_port->SetValue(static_cast<int>(std::min<std::uint32_t>(m_working.port, 65535)));
    m_enabled->setChecked(m_working.enabled);
    m_onlyFinished->setChecked(m_working.onlyWhenFinished);
    m_requiresAuth->setChecked(m_working.requiresAuth);
    m_attach->setChecked(m_working.attachLog);
    m_server->setText(Shown(m_working.server));
    m_caFile->setText(Shown(m_working.caFile));
    m_to->setText(Shown(m_working.to));
    m_from->setText(Shown(m_working.from));
    m_replyTo->setText(Shown(m_working.replyTo));
    m_subject->setText(Shown(m_working.subject));
    Refresh();
    m_enabled->setFocus();
}

// Derives the state of the widgets from m_working and not from the widgets, so a handler has to
// update the record before calling this.
void CEMailNotifierSetupDlg::Refresh() {
    const SetupEnabling e = SetupEnablingFor(m_working);
    m_onlyFinished->setEnabled(e.onlyWhenFinished);
    for (QWidget* w : {static_cast<QWidget*>(m_intervalLabel), static_cast<QWidget*>(m_hours),
                       static_cast<QWidget*>(m_minutes)})
        w->setEnabled(e.interval);
    for (QWidget* w : {static_cast<QWidget*>(m_serverLabel), static_cast<QWidget*>(m_server),
                       static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(m_port),
                       static_cast<QWidget*>(m_tlsLabel), static_cast<QWidget*>(m_tls),
                       static_cast<QWidget*>(m_requiresAuth), static_cast<QWidget*>(m_to),
                       static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_replyTo),
                       static_cast<QWidget*>(m_subject), static_cast<QWidget*>(m_message),
                       static_cast<QWidget*>(m_attach), static_cast<QWidget*>(m_testMail)})
        w->setEnabled(e.fields);
    for (QWidget* w : m_addressWidgets)
        w->setEnabled(e.fields);
    // The CA file has a rule of its own, apart from the other fields.
    const bool ca = SetupCaFileEnabled(m_working);
    m_caLabel->setEnabled(ca);
    m_caFile->setEnabled(ca);
    m_browse->setEnabled(ca);
    m_settings->setEnabled(e.settingsButton);
    m_warning->setVisible(SetupShowsClearPasswordWarning(m_working));
}

// Converts what the widgets hold and changes nothing. The check boxes and the credentials are not
// part of the form, since m_working already has them.
SetupForm CEMailNotifierSetupDlg::FormFields() const {
    SetupForm f;
    f.interval = {m_hours->GetValue(), m_minutes->GetValue()};
    f.server = Stored(m_server->text());
    f.port = static_cast<unsigned>(m_port->GetValue());
    // Without a selection the index is -1, which counts as 0 here.
    f.tlsMode = static_cast<std::uint8_t>(std::max(0, m_tls->currentIndex()));
    f.caFile = Stored(m_caFile->text());
    f.to = Stored(m_to->text());
    f.from = Stored(m_from->text());
    f.replyTo = Stored(m_replyTo->text());
    f.subject = Stored(m_subject->text());
    // The record's message has CR LF line ends.
    f.message = Stored(m_message->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    return f;
}

void CEMailNotifierSetupDlg::Focus(SetupFocus focus) {
    switch (focus) {
    case SetupFocus::Server: m_server->setFocus(); break;
    case SetupFocus::Settings: m_settings->setFocus(); break;
    case SetupFocus::To: m_to->setFocus(); break;
    case SetupFocus::From: m_from->setFocus(); break;
    case SetupFocus::ReplyTo: m_replyTo->setFocus(); break;
    // Other values leave the focus where it is.
    default: break;
    }
}

void CEMailNotifierSetupDlg::OnSettings() {
    CSMTPAuthenticationDlg dlg(this);
    dlg.EditCredentials(m_working.user, m_working.password);
}

void CEMailNotifierSetupDlg::SetInputEnabled(bool enabled) {
    // The children keep their own enabling underneath.
    setEnabled(enabled);
}

// Runs for OK and for Enter. A rejected field gets the focus and the window stays open; disabled
// notifications are accepted without asking the server; otherwise the decision waits for
// OnServerTested.
void CEMailNotifierSetupDlg::accept() {
    if (IsTesting() || !IsBusy())
        return;
    const SetupOkResult checked = CheckSetupFields(m_working, FormFields(), Prompt());
    if (!checked.accepted) {
        Focus(checked.focus);
        return;
    }
    if (!m_working.enabled)
        return Finish(true);
    // The worker gets its own copy, so the two threads never share m_working. It is held by a
    // shared_ptr because std::function has to be copyable, and this way the password is not
    // duplicated with each copy of the lambda.
    auto copy = std::make_shared<EmailNotificationRecord>(m_working);
    RunInBackground(
        [copy, tester = m_testServer](std::string& reason) {
            const int result = tester(*copy, reason);
            // Wiped as soon as the check is over, not when the last lambda goes away.
            SecureWipe(copy->password, sizeof copy->password);
            return result;
        },
        [this](int result, const QString& reason) { OnServerTested(result, reason); });
}

// Runs work on a thread of its own and then done on the window's thread. work must keep away from
// widgets; its text is Windows-1252 and its number is passed on unchanged.
void CEMailNotifierSetupDlg::RunInBackground(std::function<int(std::string&)> work,
                                             std::function<void(int, const QString&)> done) {
    // The server may keep us waiting for seconds: the window stays alive meanwhile.
    setCursor(Qt::WaitCursor);
    SetInputEnabled(false);
    // Assigning to a thread that is still joinable would end the program. The queued call joins it
    // before done runs, so done may start another job.
    m_tester = std::thread([this, work = std::move(work), done = std::move(done)] {
        std::string text;
        const int result = work(text);
        const QString shown = QString::fromStdString(Cp1252ToUtf8(text));
        // Queued, so the lambda runs in the window's event loop. With this as its context it is
        // dropped if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, done, result, shown] {
                // The wait is short: posting this call was the worker's last step.
                if (m_tester.joinable())
                    m_tester.join();
                // Enabled again before done, which may set the focus; a disabled widget cannot
                // take it.
                SetInputEnabled(true);
                unsetCursor();
                done(result, shown);
            },
            Qt::QueuedConnection);
    });
}

void CEMailNotifierSetupDlg::ShowStatus(const QString& text) {
    // Always there, empty or not, so that its room never changes.
    m_reason->setText(text);
}

void CEMailNotifierSetupDlg::SendTestMail() {
    if (IsTesting() || !IsBusy())
        return;
    // The fields as they stand, checked as OK checks them, on a copy.
    auto copy = std::make_shared<EmailNotificationRecord>(m_working);
    // A mail is about to be sent, so the copy counts as enabled whatever the box says; m_working
    // keeps its own value.
    copy->enabled = true;
    const SetupOkResult checked = CheckSetupFields(*copy, FormFields(), Prompt());
    if (!checked.accepted) {
        // No worker will run for this copy, so its password is wiped here.
        SecureWipe(copy->password, sizeof copy->password);
        Focus(checked.focus);
        return;
    }
    ShowStatus(QStringLiteral("Sending a test mail to %1 ...").arg(Shown(copy->to)));
    RunInBackground(
        [copy](std::string& text) {
            std::string error;
            // The leading colons pick the free function; without them the name would mean this
            // method.
            const bool sent = ::SendTestMail(*copy, &error);
            SecureWipe(copy->password, sizeof copy->password);
            // Made after the wipe, as the text has no need for the password.
            text = TestMailResultText(*copy, sent, error);
            return sent ? 1 : 0;
        },
        [this](int sent, const QString& text) { OnTestMailSent(sent != 0, text); });
}

// The dialog stays open and claimed, so the user can correct the fields and try again or press OK.
void CEMailNotifierSetupDlg::OnTestMailSent(bool sent, const QString& text) {
    ShowStatus(text);
    Prompt().Show(text.toStdString(), sent ? MsgIcon::Information : MsgIcon::Error);
    emit testMailDone(sent);
}

void CEMailNotifierSetupDlg::OnServerTested(int result, const QString& reason) {
    // The question names what failed; the line in the dialog keeps it in view afterwards.
    ShowStatus(result != 0 && !reason.isEmpty() ? QStringLiteral("Server check: ") + reason : QString());
    // The answer decides and not the result itself. If it is not accepted, the window stays open
    // with the focus on the field it names, and the login dialog opens where asked for.
    const SetupOkResult answer = AnswerServerTest(result, Prompt(), reason.toStdString());
    if (answer.accepted) {
        Finish(true);
    } else {
        Focus(answer.focus);
        if (answer.openCredentials)
            OnSettings();
    }
    // Comes last: after an accepted check setupEnded has already been emitted.
    emit serverTested(result);
}

// Escape and closing the window also end up here in Qt. Both are ignored while a worker runs, so
// the dialog does not end in the middle of a check.
void CEMailNotifierSetupDlg::reject() {
    if (IsTesting() || !IsBusy())
        return;
    Finish(false);
}

void CEMailNotifierSetupDlg::Finish(bool accepted) {
    // Comes before the wipe, because the receiver needs the password. The dialog is still claimed,
    // so a StartSetup from inside the callback returns 2.
    if (accepted && m_window)
        m_window(m_eventId, m_working);
    SecureWipe(m_working.password, sizeof m_working.password);
    // Releases whatever the callback captured, so nothing is kept alive between two uses.
    m_window = nullptr;
    // done closes the window directly; accept is overridden above and would start the checks
    // again.
    QDialog::done(accepted ? QDialog::Accepted : QDialog::Rejected);
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Released only after the wipe: a new StartSetup could otherwise load its record and have
        // the password erased.
        m_busy = false;
    }
    // Emitted after the release and outside the lock, so a receiver can call StartSetup again at
    // once.
    emit setupEnded(accepted);
}
