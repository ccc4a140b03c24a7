/*
 * Holds the forms for the printout comment, the British settings and the SP INFO settings. Each
 * one follows the same path: the edit method loads the form, runs it modally, and writes to the
 * caller's objects only after OK. The British form reads its fields when Form() is called, while
 * the SP INFO form keeps m_form up to date with each change and recalculates its results from it.
 * Load and the result methods can also be used without running a dialog.
 */
#include "report/ui/CGuidelineDialogs.h"

#include "base/ui/GDialogButtons.h"
#include "base/ui/GSpinButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// NaN gives an empty text, so a result that has no value leaves its field blank.
QString Fixed(double v, int decimals) {
    if (std::isnan(v))
        return QString();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*lf", decimals, v);
    return QString::fromLatin1(buf);
}

// A read-only field made wide enough for the whole of its text (a microphone
// name is longer than the field's usual width).
void ShowWhole(QLineEdit* field, const QString& text) {
    field->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text so that its beginning
    // is hidden.
    field->setCursorPosition(0);
    const QFontMetrics fm = field->fontMetrics();
    // Qt sizes a line edit for 17 letters x plus frame and margins, so subtracting the letters
    // leaves what surrounds the text. With a hint of 140 and an x of 7 pixels that is 21, and a
    // text of 200 pixels gets a field of 221. A style with a smaller hint must not make the result
    // narrower than the text.
    const int around = field->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    field->setMinimumWidth(fm.horizontalAdvance(text) + std::max(around, 0));
}

QLineEdit* ReadOnly(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    // Keeps the field out of the Tab order, so Tab moves only between what can be edited.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

}  // namespace

// ---- "Printout Comment" -------------------------------------------------------------

CPrintoutComment::CPrintoutComment(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Printout Comment"));
    m_field = new QPlainTextEdit(this);
    // Tab leaves the field instead of being typed into the comment.
    m_field->setTabChangesFocus(true);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    // Otherwise Return could press Clear while a button has the focus.
    m_clear->setAutoDefault(false);
    const GOkCancelRow row = MakeOkCancelRow(this);
    row.ok->setDefault(false);  // Return makes a new line in the comment
    row.ok->setAutoDefault(false);
    row.layout->insertWidget(0, m_clear);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_field);
    column->addLayout(row.layout);
    // Empties the field only; the caller's comment stays until OK is pressed.
    connect(m_clear, &QPushButton::clicked, m_field, &QPlainTextEdit::clear);
    connect(row.ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 320);
}

void CPrintoutComment::Load(const std::string& comment) { m_field->setPlainText(Q(comment)); }

// The field itself sets no limit; a longer comment is cut here. The limit counts QString's UTF-16
// units, so the UTF-8 result can have more bytes: "ä" is one unit but two bytes.
std::string CPrintoutComment::Result() const { return m_field->toPlainText().left(kMaxCharacters).toStdString(); }

bool CPrintoutComment::EditComment(std::string& comment) {
    Load(comment);
    if (exec() != QDialog::Accepted)
        return false;
    comment = Result();
    return true;
}

// ---- "British Settings" ---------------------------------------------------------------

CBritishGuide::CBritishGuide(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("British Settings"));
    auto* periodic = new QGroupBox(QStringLiteral("Periodic LAeq"), this);
    auto* pf = new QFormLayout(periodic);
    m_period = new GIntSpinButton(periodic);
    // In minutes, and starting at 1, so no period of zero length can be entered here.
    m_period->SetRange(1, 480);
    m_rolling = new GIntSpinButton(periodic);
    m_rolling->SetRange(1, 480);
    pf->addRow(QStringLiteral("Period LAeq (min)"), m_period);
    pf->addRow(QStringLiteral("Rolling LAeq (min)"), m_rolling);

    auto* information = new QGroupBox(QStringLiteral("Information"), this);
    auto* inf = new QFormLayout(information);
    m_mu = ReadOnly(information);
    auto* lcpeak = ReadOnly(information);
    // The two limits are constants and are filled in once; Load leaves them alone.
    lcpeak->setText(Fixed(kBritishMaxLcPeak, 0));
    auto* laeq = ReadOnly(information);
    laeq->setText(Fixed(kBritishMaxLaeq, 0));
    m_mic = ReadOnly(information);
    m_class = ReadOnly(information);
    inf->addRow(QStringLiteral("MU (±dB)"), m_mu);
    inf->addRow(QStringLiteral("Max LCpeak (dBC)"), lcpeak);
    inf->addRow(QStringLiteral("Max LAeq (dBA)"), laeq);
    inf->addRow(QStringLiteral("Microphone"), m_mic);
    inf->addRow(QStringLiteral("Class"), m_class);

    const GOkCancelRow row = MakeOkCancelRow(this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(periodic);
    column->addWidget(information);
    column->addLayout(row.layout);
    connect(row.ok, &QPushButton::clicked, this, [this] {
        // Form() reads the fields after the dialog has closed, so a number still being typed must
        // be taken up first.
        m_period->interpretText();
        m_rolling->interpretText();
        accept();
    });
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CBritishGuide::Load(const BritishFormData& form) {
    // The whole form is kept, as only two of its members have a field to edit them.
    m_form = form;
    m_period->SetValue(form.periodMinutes);
    m_rolling->SetValue(form.rollingMinutes);
    m_mu->setText(Fixed(BritishUncertainty(form.mic.micClass), 1));
    ShowWhole(m_mic, Q(BritishMicrophoneText(form.mic)));
    m_class->setText(Q(BritishClassText(form.mic.micClass)));
}

BritishFormData CBritishGuide::Form() const {
    // Starts from the loaded form, so the microphone and whatever else has no field comes back as
    // it was.
    BritishFormData f = m_form;
    f.periodMinutes = m_period->GetValue();
    f.rollingMinutes = m_rolling->GetValue();
    return f;
}

bool CBritishGuide::Edit(SettingsRecord& record, LogInfoBlock& defaultInfo) {
    // Load must come first: the form is built from both the settings and the default log
    // information, and after OK goes back to both.
    Load(LoadBritishForm(record, defaultInfo));
    if (exec() != QDialog::Accepted)
        return false;
    ApplyBritishForm(Form(), record, defaultInfo);
    return true;
}

// ---- SP INFO ------------------------------------------------------------------------------

CSPINFO2007Dlg::CSPINFO2007Dlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SP INFO 2004:45 2007 - Inställningar"));
    auto* grid = new QGridLayout;
    int rowIndex = 0;
    // Rows appear in the order of the calls, as each call takes the next index. The helpers
    // capture local variables by reference and must not outlive the constructor.
    const auto addRow = [&](QLabel* label, QWidget* field) {
        grid->addWidget(label, rowIndex, 0);
        grid->addWidget(field, rowIndex, 1);
        ++rowIndex;
    };
    const auto list = [&](const QString& label, QComboBox*& box) {
        box = new QComboBox(this);
        addRow(new QLabel(label, this), box);
    };
    // Hands the label out as well as the field, because Refresh renames or hides some of them
    // later.
    const auto spin = [&](QLabel*& label, const QString& text, GFloatSpinButton*& field, double lo, double hi,
                          double step, int decimals) {
        field = new GFloatSpinButton(this);
        field->SetRange(lo, hi, step, decimals);
        label = new QLabel(text, this);
        addRow(label, field);
    };
    const auto output = [&](const QString& text, QLineEdit*& field) {
        field = ReadOnly(this);
        addRow(new QLabel(text, this), field);
    };

    list(QStringLiteral("Typ av Arrangemang"), m_arrangement);
    for (int i = 0; i < 4; ++i)
        m_arrangement->addItem(QString::fromUtf8(kSpInfoArrangements[i]), i);
    list(QStringLiteral("Publikens ålder"), m_audience);
    for (int i = 0; i < 3; ++i)
        m_audience->addItem(QString::fromUtf8(kSpInfoAudiences[i]), i);
    list(QStringLiteral("K1 - Mikrofon typ"), m_k1);
    for (int i = 0; i < 3; ++i)
        m_k1->addItem(QString::fromUtf8(kSpInfoK1Texts[i]), i);
    // Stays empty here: its texts depend on the microphone's class and are filled in by Load.
    list(QStringLiteral("Sigma 1"), m_sigma1);
    spin(m_stayLabel1, QStringLiteral("K3-Persons vistelse: Pos 1[dansgolv] (dB)"), m_stay1, 0, 200, 1, 1);
    spin(m_stayLabel2, QStringLiteral("K3-Persons vistelse: Pos 2[bar] (dB)"), m_stay2, 0, 200, 1, 1);
    // This label and the next have no text yet; Refresh takes it from the calculated results.
    spin(m_highestLabel, QString(), m_highest, 0, 200, 1, 1);
    spin(m_positionLabel, QString(), m_position, 0, 200, 1, 1);
    QLabel* sigma2Label = nullptr;
    spin(sigma2Label, QStringLiteral("Sigma 2 - Repeterbarhet (dB)"), m_sigma2, 0.1, 1.0, 0.1, 1);
    output(QStringLiteral("LAF korrektion (dB)"), m_laf);
    output(QStringLiteral("LAeq Korrektion (dB)"), m_laeq);
    output(QStringLiteral("Sigma 3 - Avstånds korrektion (dB)"), m_sigma3);
    output(QStringLiteral("MO (±dB)"), m_mo);
    output(QStringLiteral("Max LAF (dB)"), m_maxLaf);
    output(QStringLiteral("Max LAeq (dB)"), m_maxLaeq);
    output(QStringLiteral("Mikrofon"), m_mic);
    output(QStringLiteral("Klass"), m_class);

    m_warning = new QGroupBox(QStringLiteral("Varning !!!"), this);
    auto* wl = new QVBoxLayout(m_warning);
    for (const char* line : {"Skillnaden får", "inte vara större", "än 5dB för K5."})
        wl->addWidget(new QLabel(QString::fromUtf8(line), m_warning));

    const GOkCancelRow row = MakeOkCancelRow(this);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(m_warning);
    column->addLayout(row.layout);

    // Connected after the lists are filled, since adding the first item already changes the
    // current index. The handlers also ignore changes made while m_loading is set, so only the
    // user's choices reach m_form.
    connect(m_arrangement, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading) {
            m_form.arrangement = i;
            Refresh();
        }
    });
    connect(m_audience, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading) {
            m_form.audience = i;
            Refresh();
        }
    });
    connect(m_k1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading) {
            // Goes through a function on the form rather than a plain assignment; Refresh then
            // shows both microphone lists as the form has them.
            SpInfoChooseK1(m_form, i);
            Refresh();
        }
    });
    connect(m_sigma1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading) {
            SpInfoChooseSigma1(m_form, i);
            Refresh();
        }
    });
    // The five number fields share one handler that reads them together, so it does not matter
    // which one changed.
    for (GFloatSpinButton* f : {m_stay1, m_stay2, m_highest, m_position, m_sigma2})
        connect(f, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_loading) {
                TakeFields();
                Refresh();
            }
        });
    connect(row.ok, &QPushButton::clicked, this, [this] {
        for (GFloatSpinButton* f : {m_stay1, m_stay2, m_highest, m_position, m_sigma2})
            f->interpretText();
        // Edit passes on m_form and not the fields, so it must hold their final values before the
        // dialog closes.
        TakeFields();
        accept();
    });
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies the five fields together, so it may run only when each of them holds a current value.
// During Load it would put old numbers from fields not yet set into the new form.
void CSPINFO2007Dlg::TakeFields() {
    m_form.stayLevel1 = m_stay1->GetValue();
    m_form.stayLevel2 = m_stay2->GetValue();
    m_form.highestLevel = m_highest->GetValue();
    m_form.positionLevel = m_position->GetValue();
    m_form.sigma2 = m_sigma2->GetValue();
}

void CSPINFO2007Dlg::Load(const SpInfoFormData& form) {
    // Clearing and refilling the Sigma 1 list and setting the numbers send change signals. Without
    // the flag, clearing would pass -1 as a chosen item, and the first number set would overwrite
    // the other four in m_form.
    m_loading = true;
    m_form = form;
    m_sigma1->clear();
    // Rebuilt on each load, because the same item reads differently for another microphone class.
    for (int i = 0; i < 3; ++i)
        m_sigma1->addItem(QString::fromUtf8(SpInfoSigma1Text(i, form.mic.micClass)), i);
    m_stay1->SetValue(form.stayLevel1);
    m_stay2->SetValue(form.stayLevel2);
    m_highest->SetValue(form.highestLevel);
    m_position->SetValue(form.positionLevel);
    m_sigma2->SetValue(form.sigma2);
    ShowWhole(m_mic, Q(SpInfoMicrophoneText(form.mic)));
    m_class->setText(Q(SpInfoClassText(form.mic.micClass)));
    m_loading = false;
    // Comes last because Refresh clears m_loading itself. It selects the list items and fills in
    // the labels and results, which have not been set up to this point.
    Refresh();
}

// Shows m_form and everything calculated from it. Called after each change, it never reads the
// number fields, so TakeFields must have run before.
void CSPINFO2007Dlg::Refresh() {
    // Setting a list's index sends the same signal as a choice by the user; the flag keeps that
    // from changing the form and calling Refresh again.
    m_loading = true;
    m_arrangement->setCurrentIndex(m_form.arrangement);
    // A stored audience outside the list leaves it without a selection.
    m_audience->setCurrentIndex(m_form.audience >= 0 && m_form.audience <= 2 ? m_form.audience : -1);
    m_k1->setCurrentIndex(m_form.k1Item);
    m_sigma1->setCurrentIndex(m_form.sigma1Item);
    m_loading = false;

    const SpInfoResults r = ComputeSpInfo(m_form);
    m_highestLabel->setText(QString::fromUtf8(r.levelLabel1));
    m_positionLabel->setText(QString::fromUtf8(r.levelLabel2));
    // The labels are hidden together with their fields, or they would be left standing alone in
    // the grid.
    for (QWidget* w : std::initializer_list<QWidget*>{m_stay1, m_stay2, m_stayLabel1, m_stayLabel2})
        w->setVisible(r.showK3);
    m_warning->setVisible(r.showWarning);
    // Fixed leaves the field blank when a result is NaN.
    m_sigma3->setText(Fixed(r.sigma3, 1));
    m_mo->setText(Fixed(r.mo, 1));
    m_maxLaf->setText(Fixed(r.maxLaf, 0));
    m_maxLaeq->setText(Fixed(r.maxLaeq, 0));
    m_laf->setText(Fixed(r.lafCorrection, 1));
    m_laeq->setText(Fixed(r.laeqCorrection, 1));
}

// Finds a result field by its short name, with case counting; an unknown name gives nullptr. The
// name itself must not be null, as it is made into a std::string.
QLineEdit* CSPINFO2007Dlg::Output(const char* name) const {
    const std::string n = name;
    if (n == "laf") return m_laf;
    if (n == "laeq") return m_laeq;
    if (n == "sigma3") return m_sigma3;
    if (n == "mo") return m_mo;
    if (n == "maxLaf") return m_maxLaf;
    if (n == "maxLaeq") return m_maxLaeq;
    if (n == "mic") return m_mic;
    if (n == "class") return m_class;
    return nullptr;
}

bool CSPINFO2007Dlg::Edit(SettingsRecord& record, LogInfoBlock& defaultInfo) {
    Load(LoadSpInfoForm(defaultInfo, record));
    if (exec() != QDialog::Accepted)
        return false;
    // m_form is current here, because the OK button took over the fields before accepting.
    ApplySpInfoForm(m_form, record, defaultInfo);
    return true;
}
