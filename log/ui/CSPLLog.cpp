/*
 * Builds the form for the level meter and log settings and keeps its fields in step with one
 * SplLogFormData, m_form. Field signals write edits into m_form; the coupled values go through the
 * core's functions, after which the affected fields are redrawn from m_form with their signals
 * blocked. Run loads the caller's data, shows the dialog and copies m_form back only on OK. The
 * password fields stay out of this live flow: accept reads them when OK is pressed, and Run wipes
 * both m_form's copies and the fields before it returns.
 */
#include "log/ui/CSPLLog.h"
#include "base/PasswordHash.h"
#include "base/ui/GDialogButtons.h"

#include "base/Prompt.h"
#include "base/ui/GSpinButtons.h"
#include "log/ui/CStopLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// Counts the characters a QLineEdit holds, not bytes: 62 times "å" becomes 124 bytes in UTF-8. The
// field in CStopLog has the same limit, so a password that fits here can also be typed there.
constexpr int kMaxPassword = 62;

GFloatSpinButton* NumberField(QWidget* parent, double lo, double hi) {
    auto* f = new GFloatSpinButton(parent);
    f->SetRange(lo, hi, 0.1, 1);
    return f;
}

// Refreshes a field from m_form without firing valueChanged. Unblocked, redrawing one coupled
// level would run its handler and apply the coupling again in the middle of a refresh.
void Show(GFloatSpinButton* field, double value) {
    const QSignalBlocker block(field);
    field->SetValue(value);
}

QLineEdit* PasswordEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    MaskField(e);
    e->setMaxLength(kMaxPassword);
    return e;
}

// Converts through a named QByteArray so that the intermediate UTF-8 buffer can be wiped; a
// temporary would leave its bytes in freed memory. The returned string is still plain text, and
// wiping it is up to the caller.
std::string Utf8Entry(const QLineEdit* field) {
    QByteArray bytes = field->text().toUtf8();
    std::string s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return s;
}

}  // namespace

// Creates the widgets, sets their ranges and connects the handlers last, so that a value moved by
// SetRange (0 to the 0.1 minimum of the Lmax time, say) does not reach m_form. Fields and m_form
// agree only after Load, which Run calls first.
CSPLLog::CSPLLog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Level Meter & Log"));

    auto* logBox = new QGroupBox(this);
    auto* logForm = new QFormLayout(logBox);
    m_logInterval = new QComboBox(logBox);
    m_logInterval->addItem(QStringLiteral(" 10 seconds"), 10);
    m_reportInterval = new QComboBox(logBox);
    // Rows keep the order of kReportIntervals, because Load selects a row by the index
    // ReportIntervalIndex returns. The seconds travel as item data, so the visible text is never
    // parsed.
    for (const ReportIntervalEntry& e : kReportIntervals)
        m_reportInterval->addItem(QString::fromUtf8(e.text), static_cast<unsigned>(e.seconds));
    m_lmaxTime = NumberField(logBox, 0.1, 10.0);
    logForm->addRow(QStringLiteral("Log Interval"), m_logInterval);
    logForm->addRow(QStringLiteral("Report Interval"), m_reportInterval);
    logForm->addRow(QStringLiteral("Lmax reading time (s)"), m_lmaxTime);

    auto* warnBox = new QGroupBox(this);
    auto* warnForm = new QFormLayout(warnBox);
    m_leqWarning = NumberField(warnBox, 0, 200);
    m_lmaxWarning = NumberField(warnBox, 0, 200);
    m_lcPeakWarning = NumberField(warnBox, 0, 200);
    // The two coupled levels follow each other once a value is complete, not
    // at every keystroke (typing "140" would pass through 1 and 14).
    m_lmaxWarning->setKeyboardTracking(false);
    m_lcPeakWarning->setKeyboardTracking(false);
    warnForm->addRow(QStringLiteral("Leq warning level (dB)"), m_leqWarning);
    warnForm->addRow(QStringLiteral("Lmax warning level (dB)"), m_lmaxWarning);
    warnForm->addRow(QStringLiteral("LCpeak warning level (dB)"), m_lcPeakWarning);

    auto* corrBox = new QGroupBox(this);
    auto* corrForm = new QFormLayout(corrBox);
    m_leqCorrection = NumberField(corrBox, -100, 100);
    m_levelCorrection = NumberField(corrBox, -100, 100);
    m_uncertainty = NumberField(corrBox, 0, 20);
    m_subtract = new QPushButton(QStringLiteral("<- Subtract MU"), corrBox);
    // Qt makes push buttons in a dialog auto-default, so without this Return in a field could
    // trigger the subtraction.
    m_subtract->setAutoDefault(false);
    m_showCorrected = new QCheckBox(QStringLiteral("Show corrected reading"), corrBox);
    auto* muRow = new QHBoxLayout;
    muRow->addWidget(m_uncertainty);
    muRow->addWidget(m_subtract);
    corrForm->addRow(QStringLiteral("Leq correction (dB)"), m_leqCorrection);
    corrForm->addRow(QStringLiteral("L/Lmax correction (dB)"), m_levelCorrection);
    corrForm->addRow(QStringLiteral("Measurement uncertainty (±dB)"), muRow);
    corrForm->addRow(m_showCorrected);

    auto* passBox = new QGroupBox(this);
    auto* passForm = new QFormLayout(passBox);
    m_requirePassword = new QCheckBox(QStringLiteral("Require password when log is stopped"), passBox);
    m_password = PasswordEdit(passBox);
    m_password2 = PasswordEdit(passBox);
    m_requireCalibration = new QCheckBox(QStringLiteral("Require mic calibration before/after log."), passBox);
    passForm->addRow(m_requirePassword);
    passForm->addRow(QStringLiteral("Enter password"), m_password);
    passForm->addRow(QStringLiteral("Re-enter password"), m_password2);
    passForm->addRow(m_requireCalibration);

    auto* left = new QVBoxLayout;
    left->addWidget(logBox);
    left->addWidget(warnBox);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(corrBox);
    right->addWidget(passBox);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    const GOkCancelRow okCancel = MakeOkCancelRow(this);
    QPushButton* ok = okCancel.ok;
    QPushButton* cancel = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.layout;
    auto* column = new QVBoxLayout(this);
    column->addLayout(columns);
    column->addLayout(buttons);

    // The index is -1 when nothing is selected; the guard keeps an invalid item from being stored
    // as 0.
    connect(m_logInterval, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_form.logInterval = m_logInterval->itemData(i).toDouble();
    });
    connect(m_reportInterval, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_form.reportInterval = m_reportInterval->itemData(i).toUInt();
    });
    connect(m_lmaxTime, &GFloatSpinButton::valueChanged, this, [this](double v) { m_form.lmaxReadingTime = v; });
    connect(m_leqWarning, &GFloatSpinButton::valueChanged, this, [this](double v) { m_form.leqWarningLevel = v; });
    // The core may move the other level too, so the levels are redrawn from m_form. With LCpeak
    // below 140, setting Lmax to 140 lifts LCpeak to 140; setting LCpeak to 110 afterwards brings
    // Lmax down to 110.
    connect(m_lmaxWarning, &GFloatSpinButton::valueChanged, this, [this](double v) {
        SplLogLmaxWarningChanged(m_form, v);
        ShowLevels();
    });
    connect(m_lcPeakWarning, &GFloatSpinButton::valueChanged, this, [this](double v) {
        SplLogLcPeakWarningChanged(m_form, v);
        ShowLevels();
    });
    connect(m_subtract, &QPushButton::clicked, this, [this] {
        SplLogSubtractUncertainty(m_form);
        ShowLevels();
    });
    // The coupling runs one way: a new Leq correction also sets the L/Lmax correction, while an
    // edit of the latter leaves Leq alone and can therefore differ from it.
    connect(m_leqCorrection, &GFloatSpinButton::valueChanged, this, [this](double v) {
        SplLogLeqCorrectionChanged(m_form, v);
        Show(m_levelCorrection, m_form.levelCorrection);
    });
    connect(m_levelCorrection, &GFloatSpinButton::valueChanged, this,
            [this](double v) { m_form.levelCorrection = v; });
    connect(m_uncertainty, &GFloatSpinButton::valueChanged, this, [this](double v) { m_form.uncertainty = v; });
    connect(m_requirePassword, &QCheckBox::toggled, this, [this](bool on) {
        m_form.requirePassword = on;
        EnablePasswords();
    });
    connect(m_requireCalibration, &QCheckBox::toggled, this, [this](bool on) { m_form.requireCalibration = on; });
    connect(m_showCorrected, &QCheckBox::toggled, this, [this](bool on) { m_form.showCorrected = on; });
    connect(ok, &QPushButton::clicked, this, &CSPLLog::accept);
    connect(cancel, &QPushButton::clicked, this, &CSPLLog::reject);
    // No toggled signal has fired yet, so the initial state of the password fields has to be set
    // by hand.
    EnablePasswords();
}

// Covers a form used through Load and accept without Run, where an accepted password would
// otherwise stay in m_form and in the fields.
CSPLLog::~CSPLLog() {
    ClearPasswordEntries(m_form);
    WipeField(m_password);
    WipeField(m_password2);
}

void CSPLLog::ShowLevels() {
    Show(m_leqWarning, m_form.leqWarningLevel);
    Show(m_lmaxWarning, m_form.lmaxWarningLevel);
    Show(m_lcPeakWarning, m_form.lcPeakWarningLevel);
}

// Disabling does not empty the fields. Text left in them still reaches m_form in accept, and the
// form check gets it together with requirePassword.
void CSPLLog::EnablePasswords() {
    m_password->setEnabled(m_form.requirePassword);
    m_password2->setEnabled(m_form.requirePassword);
}

// Takes over the values, shows them, then reads the numbers and lists back, so that m_form never
// holds something the user can't see: a warning level of 250 is shown, and kept, as 200.
void CSPLLog::Load(const SplLogFormData& f) {
    m_form = f;
    ClearPasswordEntries(m_form);  // the fields start empty
    WipeField(m_password);
    WipeField(m_password2);
    // The blockers last until the end of the function, so no handler writes to m_form during the
    // load. That also silences the password box, hence the explicit EnablePasswords at the end.
    const QSignalBlocker b1(m_logInterval), b2(m_reportInterval), b3(m_requirePassword),
        b4(m_requireCalibration), b5(m_showCorrected);
    m_logInterval->setCurrentIndex(0);  // the only interval offered
    // A stored interval that is not in the list, such as 45 seconds, selects the "Same as" row,
    // and the read-back below replaces 45 with that row's value.
    m_reportInterval->setCurrentIndex(ReportIntervalIndex(f.reportInterval));
    Show(m_lmaxTime, f.lmaxReadingTime);
    ShowLevels();
    Show(m_leqCorrection, f.leqCorrection);
    Show(m_levelCorrection, f.levelCorrection);
    Show(m_uncertainty, f.uncertainty);
    m_requirePassword->setChecked(f.requirePassword);
    m_requireCalibration->setChecked(f.requireCalibration);
    m_showCorrected->setChecked(f.showCorrected);
    // What the fields show, after their ranges and one decimal.
    m_form.logInterval = m_logInterval->currentData().toDouble();
    m_form.reportInterval = m_reportInterval->currentData().toUInt();
    m_form.lmaxReadingTime = m_lmaxTime->GetValue();
    m_form.leqWarningLevel = m_leqWarning->GetValue();
    m_form.lmaxWarningLevel = m_lmaxWarning->GetValue();
    m_form.lcPeakWarningLevel = m_lcPeakWarning->GetValue();
    m_form.leqCorrection = m_leqCorrection->GetValue();
    m_form.levelCorrection = m_levelCorrection->GetValue();
    m_form.uncertainty = m_uncertainty->GetValue();
    EnablePasswords();
}

// Validates before closing: QDialog::accept is reached only if the core's check passes, so a
// refusal leaves the dialog open with its fields as typed.
void CSPLLog::accept() {
    // Interpreting the text fires valueChanged where the value changes, and the handlers bring it
    // into m_form. The Lmax and LCpeak fields depend on this, since without keyboard tracking
    // their typed text has not been reported yet.
    for (GFloatSpinButton* f : {m_lmaxTime, m_leqWarning, m_lmaxWarning, m_lcPeakWarning, m_leqCorrection,
                                m_levelCorrection, m_uncertainty})
        f->interpretText();  // a value still being typed counts
    m_form.password = Utf8Entry(m_password);
    m_form.password2 = Utf8Entry(m_password2);
    const bool ok = CheckSplLogForm(m_form, Prompt());
    if (!ok) {
        // Only the copies in m_form go; the fields keep their text so the user can correct it.
        ClearPasswordEntries(m_form);
        return;
    }
    QDialog::accept();
}

// On Cancel the caller's form is untouched. The copy must come before the wipe, or the caller
// would receive empty passwords.
bool CSPLLog::Run(SplLogFormData& form) {
    Load(form);
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        form = m_form;  // the caller hashes and wipes the entries
    ClearPasswordEntries(m_form);
    WipeField(m_password);
    WipeField(m_password2);
    return ok;
}
