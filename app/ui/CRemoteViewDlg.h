#pragma once
// "Setup > Remote View…": whether and where the live view is served, the
// logger's name, the access token with "New token", and the address to open
// as text and as a QR code.

#include "remote/RemoteViewSettings.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The QR code of `text`, `scale` pixels a module, with the quiet zone around it;
// a null image when the text does not fit a QR code.
QImage QrCodeImage(const QString& text, int scale = 6);

// The addresses to listen on: loopback first, then the machine's own.
QStringList ListenAddresses();

class CRemoteViewDlg : public QDialog {
public:
    // `servingUrl`: the address now served ("" when the view is off).
    CRemoteViewDlg(const RemoteViewSettings& settings, const QString& servingUrl, QWidget* parent = nullptr);

    RemoteViewSettings Settings() const;
    // The address the QR code carries, token included where one is needed.
    QString OpeningUrl() const { return m_url; }
    QImage QrImage() const { return m_qr; }
    // "New token" was pressed: the stored token changed, OK or not.
    bool TokenChanged() const { return m_tokenChanged; }

private:
    void Update();
    void NewToken();

    QCheckBox* m_enabled = nullptr;
    QComboBox* m_address = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_logger = nullptr;
    QLineEdit* m_token = nullptr;
    QCheckBox* m_showToken = nullptr;
    QLabel* m_urlLabel = nullptr;
    QLabel* m_qrLabel = nullptr;
    QLabel* m_state = nullptr;
    QString m_url;
    QImage m_qr;
    std::string m_tokenText;
    bool m_tokenChanged = false;
};
