/*
 * Shows how a log measures up to a chosen profile and class, as a verdict, a table and a plot. A
 * new choice, or a changed record count noticed by the timer, leads to Refresh, which evaluates
 * the log under its lock into m_result; table, texts and plot then draw on that result. A choice
 * made by the user is also stored and handed to the live evaluation first. That evaluation
 * supplies what may still be played, shown only while it follows the same profile and class. While
 * code fills the boxes, m_filling silences their handlers.
 */
#include "viewer/ui/CComplianceWindow.h"

#include "log/LeqCsv.h"
#include "profiles/ComplianceSettings.h"
#include "profiles/ComplianceText.h"
#include "viewer/ui/CCompliancePlot.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace viewer {

using namespace compliance;

// Paints through the compliance plot's renderer only.
class CCompliancePlotWidget : public QWidget {
public:
    // Only references are kept, so each paint shows whatever result Refresh assigned last, without
    // being handed it again.
    CCompliancePlotWidget(const CLeqData& log, const ComplianceResult& result, QWidget* parent)
        : QWidget(parent), m_log(log), m_result(result) {
        setMinimumSize(400, 240);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        DrawCompliancePlot(p, rect(), m_log, m_result);
    }

private:
    const CLeqData& m_log;
    const ComplianceResult& m_result;
};

namespace {

// RoundTenth settles the rounding; the formatting then only prints one decimal, 95 as "95.0".
QString Db(double v) { return QString::number(RoundTenth(v), 'f', 1); }
QString Time(std::int64_t t) { return QString::fromStdString(IsoLocalTime(t)); }

// The log's lock when it has one.
class MaybeLock {
public:
    // With a null mutex this does nothing. Otherwise the lock is held to the end of the enclosing
    // scope, also when an exception leaves it.
    explicit MaybeLock(CMutex* m) : m_m(m) {
        if (m_m)
            m_m->Lock();
    }
    ~MaybeLock() {
        if (m_m)
            m_m->Unlock();
    }
    // A copy would unlock the same mutex a second time.
    MaybeLock(const MaybeLock&) = delete;
    MaybeLock& operator=(const MaybeLock&) = delete;

private:
    CMutex* m_m;
};

}  // namespace

// Both lock and live may be null. The timer and the handlers go on using them and the log, so all
// three have to outlive the window.
CComplianceWindow::CComplianceWindow(CLeqData& log, CMutex* lock, CLiveCompliance* live, QWidget* parent)
    : QDialog(parent), m_log(log), m_lock(lock), m_live(live) {
    setWindowTitle(QStringLiteral("Compliance"));
    m_profileBox = new QComboBox(this);
    m_classBox = new QComboBox(this);
    // The text is for the reader; the id alone goes along as item data, and the lookups and the
    // stored choice use only that.
    for (const Profile& p : Profiles())
        m_profileBox->addItem(QString::fromStdString(p.id + " - " + p.name), QString::fromStdString(p.id));
    // Chosen, it ends the live evaluation (and its alarms).
    m_profileBox->addItem(QStringLiteral("(none: no live evaluation)"), QString());
    m_verdict = new QLabel(this);
    QFont bold = m_verdict->font();
    bold.setBold(true);
    m_verdict->setFont(bold);
    m_mayPlay = new QLabel(this);
    QFont large = bold;
    large.setPointSizeF(large.pointSizeF() * 1.6);
    m_mayPlay->setFont(large);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({"Metric", "Window", "Limit", "Measurable", "Highest", "Highest window from", "Windows above",
                                        "Seconds above", "First exceedance", "May play"});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_coverage = new QLabel(this);
    m_coverage->setWordWrap(true);
    m_plot = new CCompliancePlotWidget(m_log, m_result, this);

    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("Profile:"), m_profileBox);
    choice->addRow(QStringLiteral("Class:"), m_classBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(m_verdict);
    layout->addWidget(m_mayPlay);
    layout->addWidget(m_table);
    layout->addWidget(m_coverage);
    layout->addWidget(m_plot, 1);
    resize(980, 720);

    // The stored choice; none or an unknown one shows the first profile (stored only once chosen).
    const ComplianceSettings stored = ComplianceSettings::Load();
    m_filling = true;
    // The "none" entry carries an empty id, so an empty stored profile is sorted out before the
    // search could match it. An unknown id gives -1 from findData and ends at the first entry as
    // well.
    const int index = stored.profile.empty() ? -1 : m_profileBox->findData(QString::fromStdString(stored.profile));
    m_profileBox->setCurrentIndex(index >= 0 ? index : 0);
    FillClasses(stored.profileClass);
    m_filling = false;
    // Connected only after the first fill, so that opening the window neither stores a choice nor
    // changes the live evaluation.
    connect(m_profileBox, &QComboBox::currentIndexChanged, this, &CComplianceWindow::ProfileChosen);
    connect(m_classBox, &QComboBox::currentIndexChanged, this, &CComplianceWindow::ClassChosen);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CComplianceWindow::Poll);
    m_timer->start(1000);
    // Evaluates at once instead of waiting for the first tick, and sets the record count that Poll
    // compares with.
    Refresh();
}

QWidget* CComplianceWindow::PlotWidget() const { return m_plot; }

const Profile* CComplianceWindow::CurrentProfile() const {
    return FindProfile(m_profileBox->currentData().toString().toStdString());
}

// Null without a profile or without a matching class; Refresh then evaluates nothing.
const ProfileClass* CComplianceWindow::CurrentClass() const {
    const Profile* p = CurrentProfile();
    return p ? FindClass(*p, m_classBox->currentData().toString().toStdString()) : nullptr;
}

// Clearing and adding items changes the current index and so emits signals; callers set m_filling
// first, or ClassChosen would store a half-filled choice. Without a profile the box stays empty,
// and an unknown class id selects the first class.
void CComplianceWindow::FillClasses(const std::string& classId) {
    m_classBox->clear();
    const Profile* p = CurrentProfile();
    if (!p)
        return;
    for (const ProfileClass& c : p->classes)
        m_classBox->addItem(QString::fromStdString(c.id + " - " + c.label), QString::fromStdString(c.id));
    const int index = m_classBox->findData(QString::fromStdString(classId));
    m_classBox->setCurrentIndex(index >= 0 ? index : 0);
}

void CComplianceWindow::ProfileChosen() {
    if (m_filling)
        return;
    m_filling = true;
    // Classes belong to their profile, so a new profile starts at its first class. This has to
    // come before StoreChoice, which reads the class from the box.
    FillClasses({});
    m_filling = false;
    StoreChoice();
    Refresh();
}

void CComplianceWindow::ClassChosen() {
    if (m_filling)
        return;
    StoreChoice();
    Refresh();
}

void CComplianceWindow::StoreChoice() {
    // Loaded first, so that saving changes only the two fields set here.
    ComplianceSettings s = ComplianceSettings::Load();
    s.profile = m_profileBox->currentData().toString().toStdString();
    s.profileClass = m_classBox->currentData().toString().toStdString();
    s.Save();
    if (m_live)
        m_live->Select(s.profile, s.profileClass);
}

// Compares the record count only, with "not equal" so that a log that got shorter is noticed too.
// The lock is held just for the count and released before Refresh, which takes it itself.
void CComplianceWindow::Poll() {
    std::size_t count = 0;
    {
        MaybeLock lock(m_lock);
        count = m_log.records.size();
    }
    if (count != m_seenRecords)
        Refresh();
}

void CComplianceWindow::Refresh() {
    const Profile* profile = CurrentProfile();
    const ProfileClass* cls = CurrentClass();
    {
        MaybeLock lock(m_lock);
        // Taken under the same lock as the evaluation: a record added later is missing from both
        // the count and the result, so the next Poll sees the difference.
        m_seenRecords = m_log.records.size();
        m_evaluated = profile && cls && !m_log.records.empty();
        // Without an evaluation the result is reset, which empties the table and the plot instead
        // of leaving the former choice's values.
        m_result = m_evaluated ? EvaluateLog(m_log, *profile, *cls, true) : ComplianceResult{};
    }
    // Works on m_result and not on the log, so the lock is already released.
    FillTable();
    m_plot->update();
}

void CComplianceWindow::FillTable() {
    // What may still be played comes from the live evaluation of the running log.
    CLiveCompliance::Status live;
    if (m_live && m_live->IsActive())
        live = m_live->Snapshot();
    // Live values are matched to the rows by index, which holds only when both evaluations use the
    // same profile and class.
    const bool liveHere = live.active && live.profile == m_result.profile && live.profileClass == m_result.profileClass;

    m_table->setRowCount(int(m_result.metrics.size()));
    // As tall as its rows, so the plot gets the room.
    const int rows = std::max(1, m_table->rowCount());
    // Header, rows, scroll bar and the frame on both sides: 24 + 3 * 30 + 14 + 2 * 1 = 130. An
    // empty table keeps the height of one row.
    m_table->setFixedHeight(m_table->horizontalHeader()->height() + rows * m_table->verticalHeader()->defaultSectionSize() +
                            m_table->horizontalScrollBar()->sizeHint().height() + 2 * m_table->frameWidth());
    for (int row = 0; row < int(m_result.metrics.size()); ++row) {
        const MetricResult& m = m_result.metrics[std::size_t(row)];
        const bool measurable = m.measurable();
        QString mayPlay = QStringLiteral("-");
        // The live evaluation may have fewer metrics than the table has rows, or no valid value
        // yet; the dash then stays.
        if (liveHere && std::size_t(row) < live.metrics.size() && live.metrics[std::size_t(row)].live.valid) {
            const double a = live.metrics[std::size_t(row)].live.allowance;
            mayPlay = std::isfinite(a) ? Db(a) + QStringLiteral(" dB") : QStringLiteral("nothing");
        }
        // The order has to match the column enum and the header labels set in the constructor. A
        // metric that is not measurable gives the reason in place of "yes" and dashes for its
        // figures, but its first exceedance and live allowance still appear when present.
        const QString cells[ColumnCount] = {
            QString::fromStdString(m.metric),
            QString::fromStdString(m.window),
            Db(m.limit) + QStringLiteral(" dB"),
            measurable ? QStringLiteral("yes") : QString::fromUtf8(MeasurabilityText(m.measurability)),
            measurable && m.hasHighest ? Db(m.highest) + QStringLiteral(" dB") : QStringLiteral("-"),
            measurable && m.hasHighest ? Time(m.highestAt) : QStringLiteral("-"),
            measurable ? QString::number(m.windowsAbove) : QStringLiteral("-"),
            measurable ? QString::number(std::llround(m.secondsAbove)) : QStringLiteral("-"),
            m.firstExceedance ? Time(*m.firstExceedance) : QStringLiteral("-"),
            mayPlay,
        };
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == Highest && m.exceeded())
                item->setForeground(QColor(220, 0, 0));
            // The table takes ownership of the item and deletes the one it replaces, so refilling
            // does not pile them up.
            m_table->setItem(row, c, item);
        }
    }

    // At the desk: what the most binding metric still allows, without scrolling.
    m_mayPlay->setVisible(liveHere);
    if (liveHere) {
        const CLiveCompliance::Foh f = m_live->FrontOfHouse();
        QString text = QStringLiteral("May play: -");
        // Stays the normal text colour without a valid value or with enough headroom. With an
        // alarm headroom of 3, a headroom of -1 turns red, 2 dark yellow and 4 stays normal. The
        // test for red is a negated "at least 0", so that a value that is not a number also turns
        // red.
        QColor colour = palette().color(QPalette::WindowText);
        if (f.valid) {
            text = QStringLiteral("May play: ") +
                   (std::isfinite(f.allowance) ? Db(f.allowance) + QStringLiteral(" dB") + f.letters : QStringLiteral("nothing"));
            if (f.windowLeft) {
                // Limited to 0 up to 366 days before the cast, as a negative rest would otherwise
                // wrap to a huge unsigned number: -5 becomes 0.
                const auto left = std::uint32_t(std::clamp<std::int64_t>(*f.windowLeft, 0, 366 * 86400));
                text += QStringLiteral(" for ") + QString::fromStdString(CLeqData::FormatDuration(left));
            }
            text += QStringLiteral("   (") + QString::fromStdString(f.metric) + QStringLiteral(")");
            // Red without headroom, dark yellow below the alarm's.
            if (!(f.Headroom() >= 0))
                colour = QColor(220, 0, 0);
            else if (f.Headroom() < f.alarmHeadroom)
                colour = QColor(190, 140, 0);
        }
        m_mayPlay->setText(text);
        // Changes a copy of the label's own palette, so no other text takes the colour.
        QPalette pal = m_mayPlay->palette();
        pal.setColor(QPalette::WindowText, colour);
        m_mayPlay->setPalette(pal);
    }

    // Whether the running log is followed, and by which choice.
    QString liveText;
    if (m_live)
        liveText = live.active ? QStringLiteral("   (live evaluation: %1, class %2)")
                                     .arg(QString::fromStdString(live.profile), QString::fromStdString(live.profileClass))
                               : QStringLiteral("   (live evaluation: off)");
    // Tells a missing profile from a log that gives nothing to evaluate, and drops the coverage
    // text, which would describe an earlier result.
    if (!m_evaluated) {
        m_verdict->setText((CurrentProfile() ? QStringLiteral("No log to evaluate") : QStringLiteral("No profile chosen")) +
                           liveText);
        m_coverage->clear();
        return;
    }
    m_verdict->setText(QStringLiteral("Verdict: ") + QString::fromUtf8(VerdictText(m_result.verdict)) + liveText);
    const Coverage& c = m_result.coverage;
    // The share is a fraction, so 0.985 reads 98.5. The two times fill %1 and %2 in one call,
    // which leaves %3 as the lowest marker for the share.
    QString text = QStringLiteral("Coverage: %1 to %2, %3 % covered")
                       .arg(Time(c.start), Time(c.end))
                       .arg(c.CoveredShare() * 100.0, 0, 'f', 1);
    if (c.gaps.empty())
        text += QStringLiteral(", no gaps");
    for (const GapSpan& g : c.gaps)
        text += QStringLiteral("; gap from %1 for %2 s").arg(Time(g.start)).arg(std::llround(g.Seconds()));
    if (c.damagedRecords > 0)
        text += QStringLiteral("; %1 damaged records left out").arg(c.damagedRecords);
    // Replaces the whole text built above, since a covered period says nothing when no record
    // counts.
    if (c.usableRecords == 0)
        text = QStringLiteral("No usable record (%1 damaged)").arg(c.damagedRecords);
    m_coverage->setText(text);
}

}  // namespace viewer
