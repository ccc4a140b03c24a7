#pragma once
// "Level Meter & Log": the measurement and logging settings. Edits a
// SplLogFormData; the couplings and OK's password rules are the core's.

#include "log/LoggingControl.h"

#include <QDialog>

class GFloatSpinButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CSPLLog : public QDialog {
    Q_OBJECT
public:
    explicit CSPLLog(QWidget* parent = nullptr);
    ~CSPLLog() override;

    // Shows the form on `form`; true on OK with `form` holding the entries
    // (the password entries too: the caller wipes them).
    bool Run(SplLogFormData& form);

    void Load(const SplLogFormData& form);
    // The form's values; the password entries are left empty.
    const SplLogFormData& Data() const { return m_form; }

    QComboBox* LogIntervalList() const { return m_logInterval; }
    QComboBox* ReportIntervalList() const { return m_reportInterval; }
    GFloatSpinButton* LmaxTimeField() const { return m_lmaxTime; }
    GFloatSpinButton* LeqWarningField() const { return m_leqWarning; }
    GFloatSpinButton* LmaxWarningField() const { return m_lmaxWarning; }
    GFloatSpinButton* LcPeakWarningField() const { return m_lcPeakWarning; }
    QPushButton* SubtractButton() const { return m_subtract; }
    QLineEdit* PasswordField() const { return m_password; }
    QLineEdit* Password2Field() const { return m_password2; }
    QCheckBox* RequirePasswordBox() const { return m_requirePassword; }
    QCheckBox* RequireCalibrationBox() const { return m_requireCalibration; }
    GFloatSpinButton* LeqCorrectionField() const { return m_leqCorrection; }
    GFloatSpinButton* LevelCorrectionField() const { return m_levelCorrection; }
    GFloatSpinButton* UncertaintyField() const { return m_uncertainty; }
    QCheckBox* ShowCorrectedBox() const { return m_showCorrected; }

public slots:
    void accept() override;

private:
    void ShowLevels();
    void EnablePasswords();

    SplLogFormData m_form;
    QComboBox* m_logInterval = nullptr;
    QComboBox* m_reportInterval = nullptr;
    GFloatSpinButton* m_lmaxTime = nullptr;
    GFloatSpinButton* m_leqWarning = nullptr;
    GFloatSpinButton* m_lmaxWarning = nullptr;
    GFloatSpinButton* m_lcPeakWarning = nullptr;
    QPushButton* m_subtract = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_password2 = nullptr;
    QCheckBox* m_requirePassword = nullptr;
    QCheckBox* m_requireCalibration = nullptr;
    GFloatSpinButton* m_leqCorrection = nullptr;
    GFloatSpinButton* m_levelCorrection = nullptr;
    GFloatSpinButton* m_uncertainty = nullptr;
    QCheckBox* m_showCorrected = nullptr;
};
