/*
 * Asks for a user name and a password in a modal dialog and writes them back into the caller's
 * fixed-size buffers as Windows-1252. EditCredentials fills the fields, lends both buffers to
 * accept() through member pointers and runs the event loop. accept() lets CheckCredentials judge
 * the texts and ends the dialog only when they pass. Once the loop has ended, the password field
 * is wiped and the pointers are cleared.
 */
#include "mail/ui/CSMTPAuthenticationDlg.h"

#include "base/Codepage.h"
#include "base/Prompt.h"
#include "base/ui/GDialogButtons.h"
#include "base/ui/GSecretText.h"
#include "mail/Notification.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Windows-1252 takes one byte per character, so 127 characters and the zero fill the 128 bytes
// exactly.
constexpr int kMaxChars = static_cast<int>(CSMTPAuthenticationDlg::kFieldSize) - 1;

// The field's text as Windows-1252; the caller wipes the result.
std::string FieldCp1252(const QLineEdit* field) {
    QByteArray utf8 = field->text().toUtf8();
    std::string out = Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return out;
}

}  // namespace

CSMTPAuthenticationDlg::CSMTPAuthenticationDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SMTP Authentication"));
    m_user = new QLineEdit(this);
    m_user->setMaxLength(kMaxChars);
    m_password = new QLineEdit(this);
    MaskField(m_password);
    m_password->setMaxLength(kMaxChars);
    m_user->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Username"), m_user);
    form->addRow(QStringLiteral("Password"), m_password);
    const GOkCancelRow row = MakeOkCancelRow(this);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(row.layout);
    connect(row.ok, &QPushButton::clicked, this, &CSMTPAuthenticationDlg::accept);
    connect(row.cancel, &QPushButton::clicked, this, &CSMTPAuthenticationDlg::reject);
}

CSMTPAuthenticationDlg::~CSMTPAuthenticationDlg() { WipeField(m_password); }

int CSMTPAuthenticationDlg::EditCredentials(char (&user)[kFieldSize], char (&password)[kFieldSize]) {
    // strnlen stops at the buffer's end, so a buffer filled without a zero is not read past its
    // 128 bytes.
    m_user->setText(QString::fromStdString(Cp1252ToUtf8(std::string_view(user, strnlen(user, kFieldSize)))));
    {
        std::string shown = Cp1252ToUtf8(std::string_view(password, strnlen(password, kFieldSize)));
        m_password->setText(QString::fromStdString(shown));
        WipeString(shown);
    }
    m_user->setFocus();
    // Set before exec(), because accept() runs inside it, and cleared afterwards so that no
    // pointer to the caller's buffers outlives the call.
    m_outUser = &user;
    m_outPassword = &password;
    const int result = exec() == QDialog::Accepted ? 1 : 2;
    m_outUser = m_outPassword = nullptr;
    WipeField(m_password);
    return result;
}

void CSMTPAuthenticationDlg::accept() {
    std::string user = FieldCp1252(m_user);
    std::string password = FieldCp1252(m_password);
    SetupFocus focus = SetupFocus::None;
    const bool ok = CheckCredentials(user, password, Prompt(), &focus);
    if (ok && m_outUser && m_outPassword) {
        SetRecordText(*m_outUser, user);
        // All 128 bytes are cleared first, so that a shorter new password leaves no tail of the
        // old one behind it.
        SecureWipe(*m_outPassword, kFieldSize);
        SetRecordText(*m_outPassword, password);
    }
    WipeString(user);
    WipeString(password);
    if (!ok) {
        (focus == SetupFocus::Password ? m_password : m_user)->setFocus();
        return;
    }
    QDialog::accept();
}
