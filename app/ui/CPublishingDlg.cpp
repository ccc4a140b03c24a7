/*
 * Edits the MQTT publishing settings in a form and lets OK close it once they fit together. The
 * constructor copies the given settings into the fields, and Result() builds a new set from them,
 * leaving the original alone. accept() checks that same Result(), so what passed the checks is
 * what the caller reads afterwards.
 */
#include "app/ui/CPublishingDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QLineEdit* e) { return e->text().trimmed().toStdString(); }
}  // namespace

CPublishingDlg::CPublishingDlg(QWidget* parent, const remote::PublishingSettings& s) : QDialog(parent) {
    setWindowTitle("Publishing");
    auto* form = new QFormLayout;
    m_enabled = new QCheckBox("Publish each log to an MQTT broker", this);
    m_enabled->setChecked(s.enabled);
    m_host = new QLineEdit(Q(s.host), this);
    m_port = new QSpinBox(this);
    // Zero stands for the default port: the spin box shows the special text at its minimum. The
    // upper limit keeps the cast to 16 bits in Result() lossless.
    m_port->setRange(0, 65535);
    m_port->setSpecialValueText("default (1883, 8883 with TLS)");
    m_port->setValue(s.port);
    m_prefix = new QLineEdit(Q(s.prefix), this);
    m_prefix->setPlaceholderText("kalvora/<device name>");
    m_user = new QLineEdit(Q(s.user), this);
    m_password = new QLineEdit(Q(s.password), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_clientId = new QLineEdit(Q(s.clientId), this);
    m_clientId->setPlaceholderText("kalvora-<device name>");
    m_ca = FileField("CA certificate");
    m_ca->setText(Q(s.caFile));
    m_cert = FileField("Client certificate");
    m_cert->setText(Q(s.certFile));
    m_key = FileField("Client key");
    m_key->setText(Q(s.keyFile));
    form->addRow(m_enabled);
    form->addRow("Broker:", m_host);
    form->addRow("Port:", m_port);
    form->addRow("Topic prefix:", m_prefix);
    form->addRow("User name:", m_user);
    form->addRow("Password:", m_password);
    form->addRow("Client id:", m_clientId);
    // FileField() returns the line edit, but the row needs the box around it, which also holds the
    // browse button.
    form->addRow("TLS CA file:", m_ca->parentWidget());
    form->addRow("Client certificate:", m_cert->parentWidget());
    form->addRow("Client key:", m_key->parentWidget());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through the checks in accept(), while Cancel closes without any.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPublishingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The edit and its button are children of a box owned by the dialog, so the returned pointer lasts
// as long as the dialog and must not be deleted by the caller.
QLineEdit* CPublishingDlg::FileField(const QString& caption) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(box);
    auto* browse = new QPushButton("...", box);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, edit, caption] {
        const QString f = QFileDialog::getOpenFileName(this, caption, edit->text(), "PEM files (*.pem *.crt *.key);;All files (*)");
        // A cancelled file dialog returns an empty name, and the path already entered stays.
        if (!f.isEmpty())
            edit->setText(f);
    });
    return edit;
}

remote::PublishingSettings CPublishingDlg::Result() const {
    remote::PublishingSettings s;
    s.enabled = m_enabled->isChecked();
    s.host = S(m_host);
    s.port = static_cast<std::uint16_t>(m_port->value());
    s.prefix = S(m_prefix);
    s.user = S(m_user);
    // Taken as typed, unlike the other texts, because blanks at the ends may belong to a password.
    s.password = m_password->text().toStdString();
    s.caFile = S(m_ca);
    s.certFile = S(m_cert);
    s.keyFile = S(m_key);
    s.clientId = S(m_clientId);
    return s;
}

void CPublishingDlg::accept() {
    const remote::PublishingSettings s = Result();
    std::string why;
    std::string host;
    std::uint16_t port = 0;
    // The address is checked just when publishing is on, so a disabled form may be left without a
    // host. A filled-in prefix is checked either way, unless the address has already failed. The
    // parsed host and port are not used further; the verdict is what counts.
    if (s.enabled && !remote::ParseBrokerAddress(s.host, host, port, why))
        why = "Enter the broker's host name or address.";
    else if (!s.prefix.empty())
        why = remote::CheckTopicPrefix(s.prefix);
    // Both empty or both filled passes; a certificate with an empty key compares false with true
    // and is refused. The why.empty() test here and below keeps the first problem found as the one
    // shown.
    if (why.empty() && s.certFile.empty() != s.keyFile.empty())
        why = "A client certificate needs its key, and a key its certificate.";
    // Certificate and key are both present or both absent by now, so testing the certificate
    // covers the key.
    if (why.empty() && !s.certFile.empty() && s.caFile.empty())
        why = "A client certificate needs TLS: give the CA file too.";
    // The reverse is allowed: a user name without a password passes.
    if (why.empty() && !s.password.empty() && s.user.empty())
        why = "A password needs a user name.";
    if (!why.empty()) {
        QMessageBox::warning(this, windowTitle(), Q(why));
        return;
    }
    QDialog::accept();
}
