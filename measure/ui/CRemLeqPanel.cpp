/*
 * Puts a minutes field and a restart button side by side and writes their changes straight into
 * the shared calculator. Refresh copies the calculator's time into the field; edits and clicks go
 * the other way through Configure, which also gets the remaining settings read back unchanged. The
 * calculator's lock is held around these accesses and released before the repaint callback runs.
 */
#include "measure/ui/CRemLeqPanel.h"

#include "base/CThread.h"
#include "base/ui/GSpinButtons.h"
#include "measure/CRemainingLEQ.h"

#include <QHBoxLayout>

CRemLeqPanel::CRemLeqPanel(CRemainingLEQ& calculator, std::function<void()> repaint, QWidget* parent)
    : QWidget(parent), m_calculator(calculator), m_repaint(std::move(repaint)) {
    setObjectName("RemLeqPanel");
    m_minutes = new GIntSpinButton(this);
    m_minutes->SetRange(1, 10080);
    // A value is taken when it is complete (Enter, the arrows, leaving the field), not per keystroke.
    m_minutes->setKeyboardTracking(false);
    m_restart = new QPushButton("&Restart", this);
    m_restart->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_minutes);
    row->addWidget(m_restart);
    Refresh();
    connect(m_minutes, &GIntSpinButton::spinValueChanged, this, [this] { OnMinutesChanged(); });
    connect(m_restart, &QPushButton::clicked, this, [this] { OnRestart(); });
}

void CRemLeqPanel::Refresh() {
    std::uint32_t time;
    {
        CMutexLock lock(m_calculator);
        time = m_calculator.PerformanceTime();
    }
    // Should SetValue signal a change, the flag makes OnMinutesChanged return at once. Otherwise a
    // time of 90 s, shown as 1 minute, would be written back as 60 s.
    m_refreshing = true;
    m_minutes->SetValue(static_cast<int>(time / 60));
    m_refreshing = false;
}

void CRemLeqPanel::OnMinutesChanged() {
    if (m_refreshing)
        return;
    const std::uint32_t time = static_cast<std::uint32_t>(m_minutes->GetValue()) * 60u;
    {
        CMutexLock lock(m_calculator);
        if (time == m_calculator.PerformanceTime())
            return;  // the same time does not restart the count
        m_calculator.Configure(time, m_calculator.TargetLeq(), m_calculator.RestartWhenFinished(),
                               m_calculator.Threshold(), m_calculator.AutoStart());
    }
    if (m_repaint)
        m_repaint();
}

void CRemLeqPanel::OnRestart() {
    {
        CMutexLock lock(m_calculator);
        // Handing the current values back restarts the count without altering a setting.
        m_calculator.Configure(m_calculator.PerformanceTime(), m_calculator.TargetLeq(),
                               m_calculator.RestartWhenFinished(), m_calculator.Threshold(), m_calculator.AutoStart());
        m_calculator.ClearUserPeriod();
    }
    if (m_repaint)
        m_repaint();
}
