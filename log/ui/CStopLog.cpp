/*
 * Asks for the password that stops a log and lets a caller's function judge it. Run lends that
 * function to accept for the time the dialog is open; accept takes the text out of the field,
 * calls the function and wipes its copy before acting on the answer.
 */
#include "log/ui/CStopLog.h"
#include "base/PasswordHash.h"
#include "base/ui/GDialogButtons.h"

#include <QByteArray>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CStopLog::CStopLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Stop Logging"));
    m_password = new QLineEdit(this);
    MaskField(m_password);
    m_password->setMaxLength(62);
    m_password->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Enter password"), m_password);
    const GOkCancelRow okCancel = MakeOkCancelRow(this);
    QPushButton* ok = okCancel.ok;
    QPushButton* cancel = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.layout;
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CStopLog::accept);
    connect(cancel, &QPushButton::clicked, this, &CStopLog::reject);
}

CStopLog::~CStopLog() { WipeField(m_password); }

void CStopLog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_password->setFocus();
}

// The old content of `entry` is wiped first, because assign may move to a larger buffer and leave
// the old text behind in freed memory.
void CStopLog::TakeEntry(std::string& entry) {
    WipeString(entry);
    QByteArray bytes = m_password->text().toUtf8();
    entry.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    WipeField(m_password);
}

// Without a check, outside Run, OK simply closes and the text stays in the field for TakeEntry.
void CStopLog::accept() {
    if (m_check) {
        std::string entry;
        TakeEntry(entry);
        const bool taken = (*m_check)(entry);
        WipeString(entry);
        if (!taken) {
            m_password->setFocus();
            return;
        }
    }
    QDialog::accept();
}

bool CStopLog::Run(const std::function<bool(const std::string&)>& check) {
    WipeField(m_password);
    m_check = &check;
    const bool ok = exec() == QDialog::Accepted;
    // The pointer refers to the caller's function, so it must not outlive this call.
    m_check = nullptr;
    WipeField(m_password);
    return ok;
}
