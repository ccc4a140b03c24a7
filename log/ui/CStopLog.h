#pragma once
// "Stop Logging": one masked "Enter password" field. The form only collects
// the entry; the core compares its hash with the stored one.

#include "display/ui/GSecretText.h"

#include <QDialog>

#include <string>

class QLineEdit;

class CStopLog : public QDialog {
    Q_OBJECT
public:
    explicit CStopLog(QWidget* parent = nullptr);
    ~CStopLog() override;

    // True on OK with the entry in `entry`; the field is cleared either way.
    bool Run(std::string& entry);
    // Moves the field's text into `entry` and clears the field.
    void TakeEntry(std::string& entry);

    QLineEdit* PasswordField() const { return m_password; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_password = nullptr;
};
