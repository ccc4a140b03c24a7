#pragma once
// "Stop Logging": one masked "Enter password" field. The form only collects
// the entry; the core compares its hash with the stored one and the form stays
// open while the entry is wrong.

#include "base/ui/GSecretText.h"

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

class CStopLog : public QDialog {
    Q_OBJECT
public:
    explicit CStopLog(QWidget* parent = nullptr);
    ~CStopLog() override;

    // Each OK hands the entry to `check`; a refused entry keeps the form open
    // with the field cleared. True once `check` takes one, false on Cancel. The
    // field and the entry are wiped either way.
    bool Run(const std::function<bool(const std::string&)>& check);
    // Moves the field's text into `entry` and clears the field.
    void TakeEntry(std::string& entry);

    QLineEdit* PasswordField() const { return m_password; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLineEdit* m_password = nullptr;
    const std::function<bool(const std::string&)>* m_check = nullptr;
};
