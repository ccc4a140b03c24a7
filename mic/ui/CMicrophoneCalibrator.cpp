/*
 * Stands between the user and a CFieldCalibration object, which does the device access, the
 * measuring and the writing. The constructor builds the fields; Run has OpenDevice create that
 * object and fill the fields from it, and enters the modal loop once this has succeeded.
 * OnCalibrate can then run repeatedly and moves the shown offset, while accept hands the offset
 * and the verified date to Apply. Texts are converted between Windows-1252 and Qt's Unicode
 * strings on the way in and out.
 */
#include "mic/ui/CMicrophoneCalibrator.h"

#include "base/Codepage.h"
#include "base/Prompt.h"
#include "base/ui/GDialogButtons.h"
#include "base/ui/GSpinButtons.h"
#include "mic/MicData.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Device and database texts are Windows-1252.
QString Local8(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }

}  // namespace

// Keeps a reference to `record` and a pointer to the database, so both must outlive the dialog. A
// null database stands for the shared instance.
CMicrophoneCalibrator::CMicrophoneCalibrator(QWidget* parent, SettingsRecord& record, DeviceLinkSettings link,
                                             CMicCalDatabase* database)
    : QDialog(parent), m_record(record), m_link(std::move(link)), m_db(database ? database : &CMicCalDatabase::Instance()) {
    setWindowTitle(QStringLiteral("Microphone Calibrator"));

    m_frequency = new GFloatSpinButton(this);
    m_frequency->SetRange(20.0, 10000.0, 1.0, 1);
    m_frequency->SetValue(1000.0);
    m_level = new GFloatSpinButton(this);
    m_level->SetRange(0.0, 182.0, 0.1, 2);
    m_level->SetValue(94.0);
    auto* settingsBox = new QGroupBox(QStringLiteral("Calibrator Settings"), this);
    auto* settingsForm = new QFormLayout(settingsBox);
    settingsForm->addRow(QStringLiteral("Frequency (Hz)"), m_frequency);
    settingsForm->addRow(QStringLiteral("Sound Level (dB SPL)"), m_level);

    m_calibrate = new QPushButton(QStringLiteral("&Calibrate"), this);
    m_offset = new GFloatSpinButton(this);
    // The limits come from the calibration class, so the field and the calibration cannot drift
    // apart.
    m_offset->SetRange(CFieldCalibration::kMinOffsetDb, CFieldCalibration::kMaxOffsetDb, 0.1, 1);
    m_lastCal = new QLabel(QStringLiteral("?"), this);
    m_measured = new QLabel(this);
    auto* calBox = new QGroupBox(QStringLiteral("Calibration"), this);
    auto* calForm = new QFormLayout(calBox);
    calForm->addRow(m_calibrate);
    calForm->addRow(QStringLiteral("Measured:"), m_measured);
    calForm->addRow(QStringLiteral("Level Offset (dB)"), m_offset);
    calForm->addRow(QStringLiteral("Last calibration:"), m_lastCal);

    m_model = new QLineEdit(this);
    m_model->setReadOnly(true);
    m_serial = new QLineEdit(this);
    m_serial->setReadOnly(true);
    m_class = new QComboBox(this);
    // The position in this list is the class number that OpenDevice sets as the current index (0
    // is unknown), so the order must not change.
    m_class->addItems({QStringLiteral(" Unknown"), QStringLiteral(" 1"), QStringLiteral(" 2")});
    m_class->setEnabled(false);
    m_verified = new QLineEdit(this);
    m_verified->setMaxLength(255);
    auto* micBox = new QGroupBox(QStringLiteral("Microphone Information"), this);
    auto* micForm = new QFormLayout(micBox);
    micForm->addRow(QStringLiteral("Mic model no"), m_model);
    micForm->addRow(QStringLiteral("Mic serial no"), m_serial);
    micForm->addRow(QStringLiteral("Class"), m_class);
    micForm->addRow(QStringLiteral("Last verified date"), m_verified);

    const GOkCancelRow row = MakeOkCancelRow(this);
    m_ok = row.ok;
    // Enter in a number field must not end the dialog.
    m_ok->setDefault(false);
    // A QPushButton inside a QDialog is autoDefault unless told otherwise, and Qt may make such a
    // button the default one. Clearing the default flag alone would not keep Enter away from OK.
    m_ok->setAutoDefault(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(settingsBox);
    column->addWidget(calBox);
    column->addWidget(micBox);
    column->addLayout(row.layout);

    connect(m_calibrate, &QPushButton::clicked, this, &CMicrophoneCalibrator::OnCalibrate);
    connect(m_ok, &QPushButton::clicked, this, &CMicrophoneCalibrator::accept);
    connect(row.cancel, &QPushButton::clicked, this, &CMicrophoneCalibrator::reject);
}

CMicrophoneCalibrator::~CMicrophoneCalibrator() = default;

// Each call replaces the calibration object. It stays in place even when Open fails, so a null
// m_cal means that OpenDevice has not been called; the fields are filled on success alone.
bool CMicrophoneCalibrator::OpenDevice(unsigned micIndex, bool checkSensitivity) {
    m_check = checkSensitivity;
    m_cal = std::make_unique<CFieldCalibration>(m_record, micIndex, *m_db, m_link);
    if (!m_cal->Open())
        return false;
    m_model->setText(Local8(m_cal->ModelNumber()));
    m_serial->setText(Local8(m_cal->SerialNumber()));
    m_verified->setText(Local8(m_cal->VerifiedDate()));
    m_lastCal->setText(Local8(m_cal->LastCalibrationText()));
    m_class->setCurrentIndex(static_cast<int>(m_cal->MicClass()));
    m_offset->SetValue(m_cal->DeviceOffset());
    return true;
}

// False covers both an unreadable device and Cancel; a caller who must tell them apart has to call
// OpenDevice itself.
bool CMicrophoneCalibrator::Run(unsigned micIndex, bool checkSensitivity) {
    if (!OpenDevice(micIndex, checkSensitivity))
        return false;
    return exec() == QDialog::Accepted;
}

void CMicrophoneCalibrator::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_calibrate->setFocus();
}

void CMicrophoneCalibrator::OnCalibrate() {
    if (!m_cal)
        return;
    using R = CFieldCalibration::Result;
    // Both buttons stay off across the prompt and the measurement, so no click can start a second
    // run or apply an unfinished one.
    m_ok->setEnabled(false);
    m_calibrate->setEnabled(false);
    Prompt().Show("Place the microphone in the calibrator, then press OK.", MsgIcon::Information);
    setCursor(Qt::WaitCursor);
    const R result = m_cal->Calibrate(m_frequency->GetValue(), m_level->GetValue(), m_check);
    unsetCursor();
    // A refused run can still have measured something, and its level and spread tell the user why.
    // A run without a measurement clears the text of the one before.
    m_measured->setText(m_cal->Measured() ? QString::asprintf("%.2f dB, spread %.1f dB", m_cal->MeanLevel(),
                                                              m_cal->SpreadDb())
                                          : QString());
    // Without a new calibration the field keeps its value, including one typed by hand.
    if (m_cal->Calibrated())
        m_offset->SetValue(m_cal->NewOffset());
    // A result without a text needs no prompt. A changed sensitivity is a warning because its
    // offset can still be accepted with OK.
    if (const char* text = CFieldCalibration::ResultText(result))
        Prompt().Show(text, result == R::SensitivityChanged ? MsgIcon::Warning : MsgIcon::Error);
    m_calibrate->setEnabled(true);
    // After an unreadable field calibration or an overload only "&Calibrate" comes back.
    if (result != R::FieldCalibrationUnreadable && result != R::Overload)
        m_ok->setEnabled(true);
}

void CMicrophoneCalibrator::accept() {
    // Before OpenDevice there is nothing to apply, so the dialog just closes.
    if (!m_cal)
        return QDialog::accept();
    const std::string verified = Utf8ToCp1252(m_verified->text().toStdString());
    // Apply gets what the field shows now, so an offset edited after the measurement wins over the
    // measured one.
    if (const char* error = m_cal->Apply(m_offset->GetValue(), verified))
        Prompt().Show(error, MsgIcon::Error);
    // Reached after a failed Apply too: Run's true means that OK was pressed, not that the writing
    // succeeded.
    QDialog::accept();
}
