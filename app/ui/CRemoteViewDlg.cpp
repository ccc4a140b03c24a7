/*
 * Edits the remote view's settings and shows the address and QR code that open it. The constructor
 * fills the widgets and loads the stored token; from then on a change of the enabling box, address
 * or port runs Update(), which rebuilds both from Settings(). The caller reads the same Settings()
 * for the result. The token is not part of them: NewToken() stores a new one at once, whether the
 * dialog is later accepted or cancelled.
 */
#include "app/ui/CRemoteViewDlg.h"

#include "app/CRemoteView.h"
#include "remote/LiveServer.h"
#include "remote/RemoteToken.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <qrencode.h>

// Returns a null image when the text cannot be encoded, for instance because it is too long.
// Version 0 lets the library choose the smallest code that fits; scale is the side of a module in
// pixels.
QImage QrCodeImage(const QString& text, int scale) {
    const QByteArray bytes = text.toUtf8();
    QRcode* code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    constexpr int kQuiet = 4;  // modules of white around the code, as readers expect
    const int n = code->width;
    // The quiet zone counts on both sides: a code 29 modules wide at scale 5 gives (29 + 8) * 5 =
    // 185 pixels.
    QImage image((n + 2 * kQuiet) * scale, (n + 2 * kQuiet) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The library gives one byte per module, row by row. Its lowest bit means black; the other
    // bits describe the module's role and must be masked off.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                p.fillRect((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return image;
}

QStringList ListenAddresses() {
    QStringList list{"127.0.0.1"};
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress& a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                list << a.toString();
        }
    }
    list.removeDuplicates();
    return list;
}

CRemoteViewDlg::CRemoteViewDlg(const RemoteViewSettings& s, const QString& servingUrl, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Remote View");
    auto* form = new QFormLayout;
    m_enabled = new QCheckBox("Serve the live view on the network", this);
    m_enabled->setChecked(s.enabled);
    form->addRow(m_enabled);

    m_address = new QComboBox(this);
    QStringList addresses = ListenAddresses();
    const QString current = QString::fromStdString(s.address);
    if (!addresses.contains(current))
        addresses << current;  // kept while the machine no longer has it
    // The bare address goes into the item's data, which Settings() reads; the label may carry
    // extra words.
    for (const QString& a : addresses)
        m_address->addItem(a == "127.0.0.1" ? "127.0.0.1 (this computer only)" : a, a);
    // The index is valid because the current address was added above if it was absent.
    m_address->setCurrentIndex(static_cast<int>(addresses.indexOf(current)));
    form->addRow("Listen on:", m_address);

    m_port = new QSpinBox(this);
    m_port->setRange(1, 65535);
    m_port->setValue(s.port);
    form->addRow("Port:", m_port);

    m_logger = new QLineEdit(QString::fromStdString(s.loggerName), this);
    m_logger->setMaxLength(static_cast<int>(RemoteViewSettings::kMaxText));
    m_logger->setPlaceholderText("the device's name");
    form->addRow("Logger name:", m_logger);

    m_token = new QLineEdit(this);
    m_token->setReadOnly(true);
    m_token->setEchoMode(QLineEdit::Password);
    // Wide enough for 32 of the dots that hide the token, with 16 pixels to spare.
    m_token->setMinimumWidth(m_token->fontMetrics().horizontalAdvance(QString(32, QChar(0x25CF))) + 16);
    m_showToken = new QCheckBox("Show", this);
    auto* newToken = new QPushButton("New token", this);
    auto* tokenRow = new QHBoxLayout;
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(m_showToken);
    tokenRow->addWidget(newToken);
    form->addRow("Access token:", tokenRow);

    m_urlLabel = new QLabel(this);
    m_urlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow("Address:", m_urlLabel);
    m_qrLabel = new QLabel(this);
    m_qrLabel->setAlignment(Qt::AlignCenter);
    m_qrLabel->setObjectName("qrCode");
    m_state = new QLabel(servingUrl.isEmpty() ? "Not serving now." : "Serving now at " + servingUrl, this);
    m_state->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_qrLabel);
    layout->addWidget(m_state);
    layout->addWidget(buttons);

    std::string error;
    // Must come before Update(), which puts the token into the address for the QR code. A failure
    // replaces the serving state in the label, but the dialog still opens and the other settings
    // can be changed.
    if (!remote::StoredToken(m_tokenText, error))
        m_state->setText("The access token cannot be had: " + QString::fromStdString(error));
    m_token->setText(QString::fromStdString(m_tokenText));

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(newToken, &QPushButton::clicked, this, [this] { NewToken(); });
    connect(m_showToken, &QCheckBox::toggled, this,
            [this](bool on) { m_token->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    // Connected after the widgets have their starting values, so filling them does not trigger
    // Update(); the call at the end draws the first state.
    connect(m_enabled, &QCheckBox::toggled, this, [this] { Update(); });
    connect(m_address, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(m_port, &QSpinBox::valueChanged, this, [this] { Update(); });
    Update();
}

RemoteViewSettings CRemoteViewDlg::Settings() const {
    RemoteViewSettings s;
    s.enabled = m_enabled->isChecked();
    s.address = m_address->currentData().toString().toStdString();
    s.port = static_cast<std::uint16_t>(m_port->value());
    // A name of blanks alone becomes empty, the state in which the field shows its placeholder.
    s.loggerName = m_logger->text().trimmed().toStdString();
    return s;
}

void CRemoteViewDlg::NewToken() {
    std::string error;
    // On failure the token field, the QR code and m_tokenChanged are left as they were.
    if (!remote::NewStoredToken(m_tokenText, error)) {
        QMessageBox::warning(this, "Remote View", "A new token cannot be stored: " + QString::fromStdString(error));
        return;
    }
    m_tokenChanged = true;
    m_token->setText(QString::fromStdString(m_tokenText));
    m_state->setText("A new token: pages opened with the old one must be opened again with the new address.");
    Update();
}

void CRemoteViewDlg::Update() {
    const RemoteViewSettings s = Settings();
    // This address holds the token and is used for the QR code; the label gets one built with an
    // empty token.
    m_url = QString::fromStdString(CRemoteView::OpeningUrl(s, m_tokenText));
    const bool loopback = remote::IsLoopbackAddress(s.address);
    // The token stays out of the shown text; the QR code carries it to the phone.
    const QString shown = QString::fromStdString(CRemoteView::OpeningUrl(s, {}));
    m_urlLabel->setText(loopback ? shown + "  (this computer only)" : shown + "  (with the token)");
    m_qr = QrCodeImage(m_url, 5);
    // If encoding failed, the null image clears the label, so no code for an earlier address
    // remains.
    m_qrLabel->setPixmap(QPixmap::fromImage(m_qr));
    // Greyed while serving is switched off, though the code still follows the address and port.
    m_qrLabel->setEnabled(s.enabled);
}
