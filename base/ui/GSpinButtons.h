#pragma once
// Number fields with an up-down control (the edit field and its arrows are one
// widget, so they are enabled together). Every change of value, by arrow, key
// or typing, is reported through spinValueChanged(edit, spin). Values outside
// the range are clamped, whether set or typed.

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>

class GIntSpinButton : public QSpinBox {
    Q_OBJECT
public:
    explicit GIntSpinButton(QWidget* parent = nullptr);
    void SetRange(int minimum, int maximum) { setRange(minimum, maximum); }
    void SetValue(int value) { setValue(value); }
    int GetValue() const { return value(); }
    void Enable(bool enable) { setEnabled(enable); }
    QLineEdit* Edit() const { return lineEdit(); }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void spinValueChanged(QLineEdit* edit, QAbstractSpinBox* spin);

protected:
    virtual const char* AcceptedChars() const;
};

// A whole number where one special value shows a fixed text.
class GIntTextSpinButton : public GIntSpinButton {
    Q_OBJECT
public:
    explicit GIntTextSpinButton(QWidget* parent = nullptr);
    void SetSpecial(int value, const QString& text);

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    const char* AcceptedChars() const override { return "0123456789"; }
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;

private:
    bool m_hasSpecial = false;
    int m_special = 0;
    QString m_specialText;
};

class GFloatSpinButton : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit GFloatSpinButton(QWidget* parent = nullptr);
    // A step of zero or less means 0.1; negative decimals are derived from the step.
    void SetRange(double minimum, double maximum, double step = 0.1, int decimals = -1);
    void SetValue(double value) { setValue(value); }
    double GetValue() const { return value(); }
    void Enable(bool enable) { setEnabled(enable); }
    QLineEdit* Edit() const { return lineEdit(); }

    // Accepts a comma as the decimal separator; C notation otherwise.
    static bool ParseNumber(const QString& text, double& out);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;

signals:
    void spinValueChanged(QLineEdit* edit, QAbstractSpinBox* spin);
};
