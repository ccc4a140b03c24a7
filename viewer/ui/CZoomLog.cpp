/*
 * Keeps the fields of the form and the zoom model in step. Open builds the model from the log's
 * limits, the current span and the stored settings; EditZoom adds the modal loop and hands the
 * span back on OK. An edit goes from the field to the model and then through Show back into the
 * fields, with m_showing set so that the signals this raises go no further. Apply and the jumps
 * send the span to the target while the form stays open.
 */
#include "viewer/ui/CZoomLog.h"

#include "display/ui/GSpinButtons.h"
#include "viewer/LogGraphMath.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using viewer::ZoomLogModel;
using Jump = viewer::ZoomLogModel::Jump;

namespace {

QDateTime Local(std::uint32_t t) { return QDateTime::fromSecsSinceEpoch(qint64(t)); }
// A time before the epoch becomes 0; the bare cast would wrap it to a huge unsigned value.
std::uint32_t Seconds(const QDateTime& d) { return static_cast<std::uint32_t>(std::max<qint64>(0, d.toSecsSinceEpoch())); }

// Drops the time zone part of the long format: "HH:mm:ss t" becomes "HH:mm:ss".
QString TimeFormat() { return QLocale().timeFormat(QLocale::LongFormat).remove(QStringLiteral(" t")).trimmed(); }

QDateTimeEdit* MakePicker(QWidget* parent) {
    auto* e = new QDateTimeEdit(parent);
    // The time of day in the user's format; a log over more than one day shows the date too (Open).
    e->setDisplayFormat(TimeFormat());
    e->setCalendarPopup(false);
    e->setTimeSpec(Qt::LocalTime);
    return e;
}

}  // namespace

CZoomLog::CZoomLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zoom"));
    auto* group = new QGroupBox(QStringLiteral("Zoom Properties"), this);
    auto* grid = new QGridLayout(group);
    m_start = MakePicker(group);
    m_stop = MakePicker(group);
    m_stopMode = new QRadioButton(QStringLiteral("&Stop time:"), group);
    m_durationMode = new QRadioButton(QStringLiteral("&Duration (min):"), group);
    m_duration = new GIntSpinButton(group);
    m_jumpLabel = new QLabel(QStringLiteral("Jump:"), group);
    const char* const jumpTexts[] = {"&|<", "&<", "&>", ">|"};
    auto* jumps = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_jump[i] = new QPushButton(QString::fromLatin1(jumpTexts[i]), group);
        // An auto-default button in a dialog takes over Enter when it has the focus; switched off
        // here, Enter stays with OK.
        m_jump[i]->setAutoDefault(false);
        jumps->addWidget(m_jump[i]);
        // The index is cast to Jump, so the order of jumpTexts must match the order of the enum;
        // JumpButton indexes the array the same way.
        connect(m_jump[i], &QPushButton::clicked, this, [this, i] { OnJump(Jump(i)); });
    }
    grid->addWidget(new QLabel(QStringLiteral("Start time:"), group), 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(m_stopMode, 1, 0);
    grid->addWidget(m_stop, 1, 1);
    grid->addWidget(m_durationMode, 2, 0);
    grid->addWidget(m_duration, 2, 1);
    grid->addWidget(m_jumpLabel, 3, 0);
    grid->addLayout(jumps, 3, 1);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    m_apply->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CZoomLog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CZoomLog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_model && m_target)
            m_target->SetZoom(m_model->From(), m_model->To());
    });
    // clicked comes from the user and not from setChecked, so ShowMode can set the radio buttons
    // without a check of m_showing here.
    connect(m_stopMode, &QRadioButton::clicked, this, [this] {
        if (!m_model)
            return;
        m_model->EnterStopMode();
        Show();
    });
    connect(m_durationMode, &QRadioButton::clicked, this, [this] {
        if (!m_model)
            return;
        m_model->EnterDurationMode();
        Show();
    });
    // Without the m_showing test the value written by Show would come back as a pick and start
    // Show again.
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (m_showing || !m_model)
            return;
        m_model->StartPicked(Seconds(d));
        Show();
    });
    connect(m_stop, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (m_showing || !m_model)
            return;
        m_model->StopPicked(Seconds(d));
        Show();
    });
    connect(m_duration, &GIntSpinButton::spinValueChanged, this, [this] {
        if (m_showing || !m_model)
            return;
        m_model->DurationChanged(static_cast<std::uint32_t>(std::max(1, m_duration->GetValue())));
        Show();
    });
}

CZoomLog::~CZoomLog() = default;

void CZoomLog::Open(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t from, std::uint32_t to,
                    IZoomLogCallback* target) {
    viewer::ZoomSettings stored;
    stored.Load();
    m_model.emplace(logStart, logEnd, from, to, stored);
    m_target = target;
    // A new range can move a picker's old value and raise dateTimeChanged; the flag keeps that
    // from reaching the new model as a user's pick.
    m_showing = true;
    const QString format = viewer::CrossesMidnight(logStart, logEnd)
                               ? QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + TimeFormat()
                               : TimeFormat();
    m_start->setDisplayFormat(format);
    m_stop->setDisplayFormat(format);
    // The ranges must be set before Show writes the values, as a picker bounds a value to the
    // range it has, here perhaps that of the log opened before.
    m_start->setDateTimeRange(Local(m_model->StartMin()), Local(m_model->StartMax()));
    m_stop->setDateTimeRange(Local(m_model->StopMin()), Local(m_model->StopMax()));
    m_duration->SetRange(1, static_cast<int>(m_model->DurationMax()));
    m_showing = false;
    m_apply->setEnabled(target != nullptr);
    Show();
}

int CZoomLog::EditZoom(std::uint32_t logStart, std::uint32_t logEnd, std::uint32_t& from, std::uint32_t& to,
                       IZoomLogCallback* target) {
    Open(logStart, logEnd, from, to, target);
    const int result = exec();
    // On Cancel from and to stay as passed in, but a span that Apply or a jump has already sent to
    // the target is not taken back.
    if (result == QDialog::Accepted) {
        from = m_model->From();
        to = m_model->To();
    }
    return result;
}

// Needs a model, so Open comes first. The flag is a plain bool, cleared at the end, so a caller
// that still needs the guard must set it again.
void CZoomLog::Show() {
    m_showing = true;
    m_start->setDateTime(Local(m_model->From()));
    m_stop->setDateTime(Local(m_model->To()));
    m_duration->SetValue(static_cast<int>(m_model->Duration()));
    ShowMode();
    m_showing = false;
}

// The mode decides which field takes input: the stop time in one, the duration and the jump
// buttons in the other. The disabled field still shows its value.
void CZoomLog::ShowMode() {
    const bool d = m_model->DurationMode();
    m_durationMode->setChecked(d);
    m_stopMode->setChecked(!d);
    m_stop->setEnabled(!d);
    m_duration->setEnabled(d);
    m_jumpLabel->setEnabled(d);
    for (QPushButton* b : m_jump)
        b->setEnabled(d);
}

void CZoomLog::OnJump(Jump j) {
    // When the model refuses the jump, neither the fields nor the target hear of it. A jump that
    // succeeds goes to the target at once, without Apply.
    if (!m_model || !m_model->JumpTo(j))
        return;
    Show();
    if (m_target)
        m_target->SetZoom(m_model->From(), m_model->To());
}

void CZoomLog::accept() {
    if (m_model) {
        // Confirm runs before QDialog::accept ends the modal loop, so EditZoom reads the span as
        // the model holds it afterwards. The settings are saved here only, not by Apply or Cancel.
        const viewer::ZoomSettings s = m_model->Confirm(static_cast<std::uint32_t>(std::max(1, m_duration->GetValue())));
        s.Save();
    }
    QDialog::accept();
}
