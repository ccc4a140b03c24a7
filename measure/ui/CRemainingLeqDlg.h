#pragma once
// "Remaining Leq": all settings of the remaining-Leq calculator and the two
// period choices of the user-period Leq and the period peak count.
// "&OK/Restart" configures the calculator, which restarts its count.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <vector>

class CRemainingLEQ;
class GFloatSpinButton;
class GIntSpinButton;
struct SettingsRecord;

class CRemainingLeqDlg : public QDialog {
    Q_OBJECT
public:
    // `resetPeaks` asks the main view to reset the peaks with the period peak counts.
    CRemainingLeqDlg(CRemainingLEQ& calculator, SettingsRecord& settings, std::function<void()> resetPeaks,
                     QWidget* parent = nullptr);

    // The period lists' entries for a log interval, with their lengths in seconds.
    struct Period {
        const char* text;
        std::uint32_t seconds;
    };
    static std::vector<Period> PeriodList(double logInterval);

    GIntSpinButton* MinutesField() const { return m_minutes; }
    GFloatSpinButton* TargetField() const { return m_target; }
    GFloatSpinButton* ThresholdField() const { return m_threshold; }
    QLabel* ThresholdLabel() const { return m_thresholdLabel; }
    QCheckBox* RestartBox() const { return m_restart; }
    QCheckBox* AutoStartBox() const { return m_autoStart; }
    QComboBox* UserPeriodList() const { return m_userPeriod; }
    QComboBox* PeakPeriodList() const { return m_peakPeriod; }
    QPushButton* CopyMaxLeqButton() const { return m_copyMax; }

    void OnOK();

private:
    void RestartChanged();

    CRemainingLEQ& m_calculator;
    SettingsRecord& m_settings;
    std::function<void()> m_resetPeaks;
    GIntSpinButton* m_minutes = nullptr;
    GFloatSpinButton* m_target = nullptr;
    GFloatSpinButton* m_threshold = nullptr;
    QLabel* m_thresholdLabel = nullptr;
    QCheckBox* m_restart = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QComboBox* m_userPeriod = nullptr;
    QComboBox* m_peakPeriod = nullptr;
    QPushButton* m_copyMax = nullptr;
};
