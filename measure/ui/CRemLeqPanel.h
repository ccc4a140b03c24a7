#pragma once
// The remaining-Leq controls inside the SPL window: the performance time in
// minutes and "&Restart".

#include <QPushButton>
#include <QWidget>

#include <functional>

class CRemainingLEQ;
class GIntSpinButton;

class CRemLeqPanel : public QWidget {
    Q_OBJECT
public:
    // `repaint` redraws the SPL window after a change.
    CRemLeqPanel(CRemainingLEQ& calculator, std::function<void()> repaint, QWidget* parent = nullptr);

    // The calculator's performance time in whole minutes, rounded down.
    void Refresh();
    GIntSpinButton* MinutesField() const { return m_minutes; }
    QPushButton* RestartButton() const { return m_restart; }

    void OnMinutesChanged();
    void OnRestart();

private:
    CRemainingLEQ& m_calculator;
    std::function<void()> m_repaint;
    GIntSpinButton* m_minutes = nullptr;
    QPushButton* m_restart = nullptr;
    bool m_refreshing = false;
};
