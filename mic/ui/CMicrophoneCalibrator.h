#pragma once
// "Microphone Calibrator": presents the field calibration of the device's
// microphone (mic/CFieldCalibration) and forwards the user's actions to it.

#include "mic/CFieldCalibration.h"

#include <QDialog>

#include <memory>

class GFloatSpinButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CMicrophoneCalibrator : public QDialog {
    Q_OBJECT
public:
    // Edits `record` (the settings' microphone and, on OK, sensitivity and class).
    CMicrophoneCalibrator(QWidget* parent, SettingsRecord& record, DeviceLinkSettings link,
                          CMicCalDatabase* database = nullptr);
    ~CMicrophoneCalibrator() override;

    // The modal run: true for OK. A device that cannot be read closes the
    // dialog at once, as if cancelled.
    bool Run(unsigned micIndex, bool checkSensitivity);

    // The opening alone (Run does it first); false when the device cannot be read.
    bool OpenDevice(unsigned micIndex, bool checkSensitivity);
    CFieldCalibration* Calibration() { return m_cal.get(); }

    GFloatSpinButton* FrequencyField() const { return m_frequency; }
    GFloatSpinButton* LevelField() const { return m_level; }
    GFloatSpinButton* OffsetField() const { return m_offset; }
    QPushButton* CalibrateButton() const { return m_calibrate; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* LastCalibrationText() const { return m_lastCal; }
    // The last run's mean level and spread, empty before one.
    QLabel* MeasuredText() const { return m_measured; }
    QLineEdit* ModelField() const { return m_model; }
    QLineEdit* SerialField() const { return m_serial; }
    QComboBox* ClassList() const { return m_class; }
    QLineEdit* VerifiedField() const { return m_verified; }

public slots:
    void OnCalibrate();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsRecord& m_record;
    DeviceLinkSettings m_link;
    CMicCalDatabase* m_db;
    std::unique_ptr<CFieldCalibration> m_cal;
    bool m_check = false;

    GFloatSpinButton* m_frequency = nullptr;
    GFloatSpinButton* m_level = nullptr;
    GFloatSpinButton* m_offset = nullptr;
    QPushButton* m_calibrate = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_lastCal = nullptr;
    QLabel* m_measured = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_serial = nullptr;
    QComboBox* m_class = nullptr;
    QLineEdit* m_verified = nullptr;
};
