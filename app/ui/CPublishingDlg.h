#pragma once
// "Setup > Publishing…": the MQTT broker the desktop publishes each log to,
// with the same choices as kalvora-cli record --mqtt.

#include "remote/PublishingSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class CPublishingDlg : public QDialog {
    Q_OBJECT
public:
    CPublishingDlg(QWidget* parent, const remote::PublishingSettings& settings);
    remote::PublishingSettings Result() const;

    void accept() override;  // refuses a broker or prefix that cannot be used

    QCheckBox* m_enabled;
    QLineEdit *m_host, *m_prefix, *m_user, *m_password, *m_ca, *m_cert, *m_key, *m_clientId;
    QSpinBox* m_port;

private:
    QLineEdit* FileField(const QString& caption);
};
