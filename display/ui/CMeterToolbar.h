#pragma once
// The meter toolbar: start, stop and reset buttons, the elapsed time, and the
// weighting and integration lists. It keeps no measurement state; the user's
// actions leave through the signals, which the main view connects.

#include "display/DisplayInterfaces.h"
#include "display/ui/CCustomDialogBar.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstdint>

class CHoverToggleButton;

class CMeterToolbar : public CCustomDialogBar, public IMeterToolbar {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_START = 1033,
        IDC_STOP = 1034,
        IDC_ELAPSED = 1035,
        IDC_WEIGHTING = 1014,
        IDC_INTEGRATION = 1070,
        IDC_RESET = 1073,
    };

    explicit CMeterToolbar(QWidget* parent = nullptr);

    // IMeterToolbar
    void SetElapsedText(const std::string& text) override;
    void SetWeightingIndex(std::uint32_t index) override;
    void SetTimeWeighting(bool fast) override;
    void SetLogging(bool logging) override;
    void ShowScheduledStart(int image) override;

    void EnableLists(bool enable);
    // Why the weighting list is greyed, added below its tooltip; empty: no reason shown.
    void SetWeightingLockReason(const QString& reason);
    bool Logging() const { return m_logging; }

    CHoverToggleButton* StartButton() const { return m_start; }
    CHoverToggleButton* StopButton() const { return m_stop; }
    CHoverToggleButton* ResetButton() const { return m_reset; }
    QLineEdit* ElapsedField() const { return m_elapsed; }
    QComboBox* WeightingList() const { return m_weighting; }
    QComboBox* IntegrationList() const { return m_integration; }

signals:
    void startRequested();
    void stopRequested();
    void resetRequested();
    void weightingChosen(std::uint32_t index);
    void timeWeightingChosen(bool fast);

protected:
    void OnInitDialogBar() override;

private:
    void OnStart();
    void OnStop();
    void OnReset();
    void SyncButtons();

    CHoverToggleButton* m_start = nullptr;
    CHoverToggleButton* m_stop = nullptr;
    CHoverToggleButton* m_reset = nullptr;
    QLineEdit* m_elapsed = nullptr;
    QComboBox* m_weighting = nullptr;
    QComboBox* m_integration = nullptr;
    bool m_logging = false;
    int m_lastWeighting = 0;
    int m_lastIntegration = 0;
};
