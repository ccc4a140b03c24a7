/*
 * Edits the calculator's settings and two period choices in one dialog. The constructor copies the
 * current values into the fields, RestartChanged keeps two conflicting options apart during
 * editing, and OnOK passes the fields to the calculator, so Cancel leaves its configuration as it
 * was. The period lists carry their lengths in seconds as item data, and FillPeriods and Chosen
 * work on those rather than on list positions.
 */
#include "measure/ui/CRemainingLeqDlg.h"

#include "base/SettingsRecord.h"
#include "base/CThread.h"
#include "base/ui/GSpinButtons.h"
#include "measure/CRemainingLEQ.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A stored length that the list does not offer gives index -1, which clears the selection. With a
// log interval of 20 and 10 s stored, the list starts at 30 seconds and the box stays empty.
void FillPeriods(QComboBox* box, double logInterval, std::uint32_t stored) {
    for (const CRemainingLeqDlg::Period& p : CRemainingLeqDlg::PeriodList(logInterval))
        box->addItem(QString::fromUtf8(p.text), p.seconds);
    box->setCurrentIndex(box->findData(stored));  // no selection when none matches
}

// With nothing selected the stored length is returned, so a period missing from the list survives
// OK instead of turning into 0, the result of toUInt on empty item data.
std::uint32_t Chosen(const QComboBox* box, std::uint32_t stored) {
    return box->currentIndex() >= 0 ? box->currentData().toUInt() : stored;
}

}  // namespace

// Only the two shortest entries depend on the log interval; those from one minute up are offered
// for any interval. An interval of 10.0 keeps both, 10.5 drops 10 seconds, and 31 makes the list
// begin at 1 minute. The texts are string literals, so their pointers stay valid after the return.
std::vector<CRemainingLeqDlg::Period> CRemainingLeqDlg::PeriodList(double logInterval) {
    std::vector<Period> list;
    if (logInterval <= 10.0)
        list.push_back({" 10 seconds", 10});
    if (logInterval <= 30.0)
        list.push_back({" 30 seconds", 30});
    for (const Period& p : {Period{" 1 minute", 60}, Period{" 2 minutes", 120}, Period{" 5 minutes", 300},
                            Period{" 10 minutes", 600}, Period{" 15 minutes", 900}, Period{" 30 minutes", 1800},
                            Period{" 1 hour", 3600}})
        list.push_back(p);
    return list;
}

CRemainingLeqDlg::CRemainingLeqDlg(CRemainingLEQ& calculator, SettingsRecord& settings,
                                   std::function<void()> resetPeaks, QWidget* parent)
    : QDialog(parent), m_calculator(calculator), m_settings(settings), m_resetPeaks(std::move(resetPeaks)) {
    setWindowTitle("Remaining Leq");
    std::uint32_t time;
    double target, threshold;
    bool restart, autoStart;
    {
        // One lock spans the five reads, so the values belong to the same configuration. The
        // widgets are filled from the local copies after it is released.
        CMutexLock lock(m_calculator);
        time = m_calculator.PerformanceTime();
        target = m_calculator.TargetLeq();
        threshold = m_calculator.Threshold();
        restart = m_calculator.RestartWhenFinished();
        autoStart = m_calculator.AutoStart();
    }

    m_minutes = new GIntSpinButton(this);
    m_minutes->SetRange(1, 10080);
    m_minutes->SetValue(static_cast<int>(time / 60));
    m_target = new GFloatSpinButton(this);
    m_target->SetRange(0.0, 200.0, 1.0, 1);
    m_target->SetValue(target);
    m_copyMax = new QPushButton("Copy Max &Leq", this);
    m_restart = new QCheckBox("Restart when &finished", this);
    m_restart->setChecked(restart);
    m_thresholdLabel = new QLabel("LSlow Threshold (dB)", this);
    m_threshold = new GFloatSpinButton(this);
    m_threshold->SetRange(0.0, 200.0, 1.0, 1);
    m_threshold->SetValue(threshold);
    m_autoStart = new QCheckBox("Enable auto start", this);
    m_autoStart->setChecked(autoStart);

    // A user period shorter than a log interval cannot be filled.
    const double interval = std::max(0.0, std::floor(m_settings.logInterval));
    if (m_settings.userPeriod < interval)
        m_settings.userPeriod = static_cast<std::uint32_t>(interval);
    m_userPeriod = new QComboBox(this);
    m_peakPeriod = new QComboBox(this);
    FillPeriods(m_userPeriod, m_settings.logInterval, m_settings.userPeriod);
    FillPeriods(m_peakPeriod, m_settings.logInterval, m_settings.peakCountPeriod);

    auto* grid = new QGridLayout;
    // The row number advances with the last widget of a row, which is why the target field leaves
    // it alone and the copy button beside it moves on.
    int row = 0;
    grid->addWidget(new QLabel("Performance time (min)", this), row, 0);
    grid->addWidget(m_minutes, row++, 1);
    grid->addWidget(new QLabel("Target Leq (dB)", this), row, 0);
    grid->addWidget(m_target, row, 1);
    grid->addWidget(m_copyMax, row++, 2);
    grid->addWidget(m_restart, row++, 0, 1, 3);
    grid->addWidget(m_thresholdLabel, row, 0);
    grid->addWidget(m_threshold, row++, 1);
    grid->addWidget(m_autoStart, row++, 0, 1, 3);
    grid->addWidget(new QLabel("User Period Leq", this), row, 0);
    grid->addWidget(m_userPeriod, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Period Peak Count", this), row, 0);
    grid->addWidget(m_peakPeriod, row++, 1, 1, 2);

    auto* ok = new QPushButton("&OK/Restart", this);
    auto* cancel = new QPushButton("&Cancel", this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    // Fills the field only; the calculator gets the value with OK.
    connect(m_copyMax, &QPushButton::clicked, this, [this] { m_target->SetValue(m_settings.leqWarningLevel); });
    connect(m_restart, &QCheckBox::toggled, this, [this] { RestartChanged(); });
    connect(ok, &QPushButton::clicked, this, &CRemainingLeqDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The box was set before its signal was connected, so the enabled states have to be brought in
    // line once by hand.
    RestartChanged();
}

// Ticking restart clears auto start, and unticking it enables the box again without bringing the
// tick back. The threshold keeps its number while disabled, and OnOK still passes it on.
void CRemainingLeqDlg::RestartChanged() {
    // Restarting when finished and waiting for a threshold exclude each other.
    const bool restart = m_restart->isChecked();
    if (restart)
        m_autoStart->setChecked(false);
    m_thresholdLabel->setEnabled(!restart);
    m_threshold->Enable(!restart);
    m_autoStart->setEnabled(!restart);
}

// Configure is called even if no field was changed. The period part runs only when one of the two
// lengths differs from the stored one, so the peaks are not reset by an OK that leaves both alone.
void CRemainingLeqDlg::OnOK() {
    m_calculator.Configure(static_cast<std::uint32_t>(m_minutes->GetValue()) * 60u, m_target->GetValue(),
                           m_restart->isChecked(), m_threshold->GetValue(), m_autoStart->isChecked());
    const std::uint32_t user = Chosen(m_userPeriod, m_settings.userPeriod);
    const std::uint32_t peak = Chosen(m_peakPeriod, m_settings.peakCountPeriod);
    if (user != m_settings.userPeriod || peak != m_settings.peakCountPeriod) {
        // Both lengths are stored before the callback, so code it reaches that reads the settings
        // record finds the new values.
        m_settings.userPeriod = user;
        m_settings.peakCountPeriod = peak;
        m_calculator.SetUserPeriod(user);
        if (m_resetPeaks)
            m_resetPeaks();
    }
    accept();
}
