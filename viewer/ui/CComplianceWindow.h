#pragma once
// "View > Compliance…": a log against a regulation profile. The profile and
// class choice (kept in the settings), the verdict table with the coverage and
// its gaps, and a plot of each metric's windows against its limit. Follows the
// log while it grows; for the running log it also shows what may still be
// played, from the live evaluation.

#include "base/CThread.h"
#include "log/CLeqData.h"
#include "profiles/CLiveCompliance.h"
#include "profiles/Compliance.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace viewer {

class CCompliancePlotWidget;

class CComplianceWindow : public QDialog {
    Q_OBJECT
public:
    // `lock` guards `log` while it is written (may be null); `live`, when given,
    // follows the choice made here.
    CComplianceWindow(CLeqData& log, CMutex* lock, compliance::CLiveCompliance* live, QWidget* parent = nullptr);

    // Evaluates the log again (the timer does so when its record count changes).
    void Refresh();

    const compliance::ComplianceResult& Result() const { return m_result; }
    QComboBox* ProfileBox() const { return m_profileBox; }
    QComboBox* ClassBox() const { return m_classBox; }
    QTableWidget* Table() const { return m_table; }
    QLabel* VerdictLabel() const { return m_verdict; }
    QLabel* CoverageLabel() const { return m_coverage; }
    // "May play" of the followed running log and how long it holds, above the table.
    QLabel* MayPlayLabel() const { return m_mayPlay; }
    QWidget* PlotWidget() const;

    // The verdict table's columns.
    enum Column { Metric, Window, Limit, Measurable, Highest, HighestAt, WindowsAbove, SecondsAbove,
                  FirstExceedance, MayPlay, ColumnCount };

private:
    void ProfileChosen();
    void ClassChosen();
    void FillClasses(const std::string& classId);
    void StoreChoice();
    void FillTable();
    void Poll();
    const compliance::Profile* CurrentProfile() const;
    const compliance::ProfileClass* CurrentClass() const;

    CLeqData& m_log;
    CMutex* m_lock;
    compliance::CLiveCompliance* m_live;
    compliance::ComplianceResult m_result;
    bool m_evaluated = false;
    std::size_t m_seenRecords = 0;
    bool m_filling = false;

    QComboBox* m_profileBox;
    QComboBox* m_classBox;
    QLabel* m_verdict;
    QLabel* m_mayPlay;
    QTableWidget* m_table;
    QLabel* m_coverage;
    CCompliancePlotWidget* m_plot;
    QTimer* m_timer;
};

}  // namespace viewer
