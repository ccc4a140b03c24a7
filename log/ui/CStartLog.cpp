/*
 * Implements the form that collects what a new log needs, and the file dialogs for choosing a .leq
 * file. The widgets themselves hold the entries: Load fills them and Data gathers them into a
 * fresh StartFormData whenever the core has to check, convert or decide something. The one value
 * kept beside them is m_fahrenheit, the unit of the number now in the temperature field. It has to
 * change together with the field's range and value, which Load and UnitChanged take care of.
 */
#include "log/ui/CStartLog.h"
#include "base/ui/GDialogButtons.h"

#include "base/Prompt.h"
#include "base/ui/GSpinButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Limits both the event and the place. It counts characters in the field, so the UTF-8 text that
// Data returns can be longer than 126 bytes.
constexpr int kMaxPlaceText = 126;
constexpr int kMaxFileName = 258;

// Prepares a dialog for either direction; the caller owns it and must delete it. Saving accepts a
// name that does not exist yet, opening insists on an existing file. The default suffix turns a
// typed "run1" into "run1.leq".
QFileDialog* LogFileDialog(QWidget* parent, const QString& path, QFileDialog::AcceptMode mode) {
    auto* dlg = new QFileDialog(parent);
    // RunFileDialog still reads the selection after the dialog has closed and then deletes it
    // itself, so closing must not delete it.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->setAcceptMode(mode);
    dlg->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg->setDefaultSuffix(QStringLiteral("leq"));
    dlg->setNameFilter(QStringLiteral("Logfile (*.leq)"));
    if (!path.isEmpty())
        dlg->selectFile(path);
    return dlg;
}

// Takes ownership of the dialog and deletes it on either outcome. The path changes only when a
// file was chosen; after Cancel it still holds the starting name.
bool RunFileDialog(QFileDialog* dlg, QString& path) {
    const bool ok = dlg->exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty();
    if (ok)
        path = dlg->selectedFiles().front();
    delete dlg;
    return ok;
}

}  // namespace

bool ChooseLogFileToSave(QWidget* parent, QString& path) {
    return RunFileDialog(LogFileDialog(parent, path, QFileDialog::AcceptSave), path);
}

bool ChooseLogFileToOpen(QWidget* parent, QString& path) {
    return RunFileDialog(LogFileDialog(parent, path, QFileDialog::AcceptOpen), path);
}

CStartLog::CStartLog(QWidget* parent) : QDialog(parent), m_chooser(ChooseLogFileToSave) {
    setWindowTitle(QStringLiteral("Start Logging"));

    m_event = new QLineEdit(this);
    m_event->setMaxLength(kMaxPlaceText);
    m_place = new QLineEdit(this);
    m_place->setMaxLength(kMaxPlaceText);
    m_temperature = new GFloatSpinButton(this);
    m_unit = new QComboBox(this);
    m_unit->addItem(QStringLiteral(" °C"));
    m_unit->addItem(QStringLiteral(" °F"));
    SetTemperatureRange(false);
    m_fileName = new QLineEdit(this);
    m_fileName->setMaxLength(kMaxFileName);
    m_fileName->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    m_browse = new QPushButton(QStringLiteral("&Browse"), this);
    m_browse->setAutoDefault(false);
    m_appendEvent = new QCheckBox(QStringLiteral("Append event above to the filename."), this);
    m_appendDate = new QCheckBox(QStringLiteral("Append start date to the filename."), this);

    auto* top = new QGridLayout;
    int row = 0;
    // Adds one labelled row and advances the shared row counter. Without an extra widget the field
    // spans columns 1 and 2, which lines it up with the Filename row, where Browse takes column 2.
    const auto addRow = [&](const char* label, QWidget* field, QWidget* extra = nullptr) {
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(field);
        top->addWidget(l, row, 0);
        top->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            top->addWidget(extra, row, 2);
        ++row;
    };
    addRow("Event", m_event);
    addRow("Place", m_place);
    // The number and its unit share one container because addRow places a single widget per field.
    auto* temperature = new QWidget(this);
    auto* temperatureRow = new QHBoxLayout(temperature);
    temperatureRow->setContentsMargins(0, 0, 0, 0);
    temperatureRow->addWidget(m_temperature);
    temperatureRow->addWidget(m_unit);
    temperatureRow->addStretch();
    addRow("Temperature", temperature);
    addRow("Filename", m_fileName, m_browse);
    top->addWidget(m_appendEvent, row++, 1, 1, 2);
    top->addWidget(m_appendDate, row++, 1, 1, 2);

    auto* schedule = new QGroupBox(this);
    auto* grid = new QGridLayout(schedule);
    m_scheduler = new QCheckBox(QStringLiteral("&Enable Scheduler"), schedule);
    m_hour = new GIntSpinButton(schedule);
    m_hour->SetRange(0, 23);
    m_minute = new GIntSpinButton(schedule);
    m_minute->SetRange(0, 59);
    m_interval = new GIntTextSpinButton(schedule);
    m_interval->SetRange(0, 60);
    // Zero is a valid entry in the 0 to 60 range and is displayed as a word instead of a number.
    m_interval->SetSpecial(0, QStringLiteral("Off"));
    m_intervalEnabled = new QCheckBox(QStringLiteral("Enable interval"), schedule);
    m_restart = new GIntSpinButton(schedule);
    m_restart->SetRange(1, 48);
    auto* startLabel = new QLabel(QStringLiteral("Start (hh:mm)"), schedule);
    startLabel->setBuddy(m_hour);
    auto* intervalLabel = new QLabel(QStringLiteral("Start Interval (min)"), schedule);
    intervalLabel->setBuddy(m_interval);
    auto* restartLabel = new QLabel(QStringLiteral("Restart every (hours)"), schedule);
    restartLabel->setBuddy(m_restart);
    auto* time = new QHBoxLayout;
    time->addWidget(m_hour);
    time->addWidget(new QLabel(QStringLiteral(":"), schedule));
    time->addWidget(m_minute);
    time->addStretch();
    grid->addWidget(m_scheduler, 0, 0, 1, 2);
    grid->addWidget(startLabel, 1, 0);
    grid->addLayout(time, 1, 1);
    grid->addWidget(intervalLabel, 2, 0);
    grid->addWidget(m_interval, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_intervalEnabled, 2, 2);
    grid->addWidget(restartLabel, 3, 0);
    grid->addWidget(m_restart, 3, 1, Qt::AlignLeft);
    // Column 3 is empty and takes the spare width, which keeps the schedule fields together on the
    // left.
    grid->setColumnStretch(3, 1);

    const GOkCancelRow okCancel = MakeOkCancelRow(this);
    QPushButton* ok = okCancel.ok;
    QPushButton* cancel = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.layout;

    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(schedule);
    column->addLayout(buttons);

    // Connected only now because adding the first unit moves the index from -1 to 0. UnitChanged
    // would then call Data, which reads widgets that did not exist at that point.
    connect(m_unit, &QComboBox::currentIndexChanged, this, &CStartLog::UnitChanged);
    connect(m_browse, &QPushButton::clicked, this, &CStartLog::Browse);
    connect(m_scheduler, &QCheckBox::toggled, this, &CStartLog::UpdateEnabling);
    connect(m_intervalEnabled, &QCheckBox::toggled, this, &CStartLog::UpdateEnabling);
    connect(ok, &QPushButton::clicked, this, &CStartLog::accept);
    connect(cancel, &QPushButton::clicked, this, &CStartLog::reject);
    UpdateEnabling();
}

// Both ranges cover the same temperatures: -50 °C is -50 × 9/5 + 32 = -58 °F, and 100 °C is 212
// °F.
void CStartLog::SetTemperatureRange(bool fahrenheit) {
    if (fahrenheit)
        m_temperature->SetRange(-58.0, 212.0, 0.1, 1);
    else
        m_temperature->SetRange(-50.0, 100.0, 0.1, 1);
}

// Fills the widgets from the form. The temperature depends on order: unit first, then range, then
// value, since 200 °F set under the Celsius range would not fit below its maximum of 100.
void CStartLog::Load(const StartFormData& f) {
    m_event->setText(QString::fromStdString(f.event));
    m_place->setText(QString::fromStdString(f.place));
    m_fahrenheit = f.fahrenheit;
    {
        // The loaded temperature is already in the loaded unit; without the block, UnitChanged
        // would treat the selection as a switch by the user.
        const QSignalBlocker block(m_unit);
        m_unit->setCurrentIndex(f.fahrenheit ? 1 : 0);
    }
    SetTemperatureRange(f.fahrenheit);
    m_temperature->SetValue(f.temperature);
    m_fileName->setText(QString::fromStdString(f.fileName));
    m_appendEvent->setChecked(f.appendEvent);
    m_appendDate->setChecked(f.appendStartDate);
    m_hour->SetValue(f.startHour);
    m_minute->SetValue(f.startMinute);
    m_interval->SetValue(f.intervalMinutes);
    m_intervalEnabled->setChecked(f.intervalEnabled);
    m_scheduler->setChecked(f.schedulerEnabled);
    m_restart->SetValue(f.restartHours);
    // Needed even though the boxes are connected: toggled fires only on a change, so loading the
    // same ticks again would not update the fields.
    UpdateEnabling();
}

StartFormData CStartLog::Data() const {
    StartFormData f;
    f.event = m_event->text().toStdString();
    f.place = m_place->text().toStdString();
    f.temperature = m_temperature->GetValue();
    // Taken from m_fahrenheit and not from the list, because during UnitChanged the list already
    // shows the new unit while the number is still in the old one.
    f.fahrenheit = m_fahrenheit;
    f.fileName = m_fileName->text().toStdString();
    f.appendEvent = m_appendEvent->isChecked();
    f.appendStartDate = m_appendDate->isChecked();
    f.startHour = m_hour->GetValue();
    f.startMinute = m_minute->GetValue();
    f.intervalMinutes = m_interval->GetValue();
    f.intervalEnabled = m_intervalEnabled->isChecked();
    f.schedulerEnabled = m_scheduler->isChecked();
    f.restartHours = m_restart->GetValue();
    return f;
}

// The caller's form is replaced as a whole on OK and left alone on Cancel.
bool CStartLog::Run(StartFormData& form) {
    Load(form);
    m_event->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    form = Data();
    return true;
}

// Commits a temperature still being typed before Data reads it, then closes only if the core
// accepts the entries.
void CStartLog::accept() {
    m_temperature->interpretText();
    if (CheckStartForm(Data(), Prompt()))
        QDialog::accept();
}

// Data must come first, while the number and m_fahrenheit still describe the old unit.
// SetStartFormUnit gets both with the wanted unit, and the result goes back into the field after
// the range has changed; 212 would not fit the Celsius range.
void CStartLog::UnitChanged(int index) {
    StartFormData f = Data();
    SetStartFormUnit(f, index == 1);
    m_fahrenheit = f.fahrenheit;
    SetTemperatureRange(f.fahrenheit);
    m_temperature->SetValue(f.temperature);
}

// Works on a copy of the name, so the field changes only when the chooser reports success. With an
// empty chooser the button does nothing.
void CStartLog::Browse() {
    QString path = m_fileName->text();
    if (m_chooser && m_chooser(this, path))
        m_fileName->setText(path);
}

// Leaves the rules to the core and applies its answer. The interval box is both input and output:
// its tick is part of Data, and the answer says whether the box itself and the minutes beside it
// can be used.
void CStartLog::UpdateEnabling() {
    const StartFormEnabling e = StartFormEnablingFor(Data());
    m_hour->Enable(e.startTime);
    m_minute->Enable(e.startTime);
    m_intervalEnabled->setEnabled(e.intervalEnabled);
    m_interval->Enable(e.interval);
}
