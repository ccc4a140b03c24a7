#pragma once
// "SMTP Authentication": the user name and the (masked) password of the mail
// server. The password is wiped from the field and from every copy the dialog makes.

#include <QDialog>

#include <cstddef>

class QLineEdit;

class CSMTPAuthenticationDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kFieldSize = 128;  // 127 characters and the zero

    explicit CSMTPAuthenticationDlg(QWidget* parent = nullptr);
    ~CSMTPAuthenticationDlg() override;

    // 1 when the dialog ended with OK (both texts copied back, Windows-1252),
    // 2 when it was cancelled (nothing changes).
    int EditCredentials(char (&user)[kFieldSize], char (&password)[kFieldSize]);

    QLineEdit* UserField() const { return m_user; }
    QLineEdit* PasswordField() const { return m_password; }

public slots:
    void accept() override;

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    char (*m_outUser)[kFieldSize] = nullptr;
    char (*m_outPassword)[kFieldSize] = nullptr;
};
