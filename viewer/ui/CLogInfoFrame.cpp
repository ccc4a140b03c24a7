/*
 * Shows the log's info block in an editable form and writes the edits back. Text typed into the
 * form stays in the widgets until Apply copies it to the log's default block; a refresh overwrites
 * it with what the log holds. The block is in Celsius and Windows-1252, so values are converted on
 * each way through. Two flags steer the methods: m_editable, set by the refresh, decides whether
 * the page may write, and m_fahrenheit tells in which unit the temperature widget currently
 * counts.
 */
#include "viewer/ui/CLogInfoFrame.h"

#include "base/ui/GSpinButtons.h"
#include "report/ui/GuidelineDialogs.h"
#include "viewer/LogInfoModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace viewer;
using namespace leq;

namespace {

// The block's text fields are Windows-1252; the page shows and takes UTF-8.
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
    return QString::fromStdString(TextFieldUtf8(field));
}

// N is deduced from the array, so each field is stored against its own size. The cut to
// kInfoTextLimit counts UTF-16 units of the typed text and comes before the conversion.
template <std::size_t N>
void StoreField(char (&field)[N], const QLineEdit* edit) {
    SetTextFieldUtf8(field, edit->text().left(int(kInfoTextLimit)).toStdString());
}

}  // namespace

// A null host is replaced by m_nullHost, so later calls through m_host need no check. Every widget
// must exist before the RefreshInfoPage at the end, which fills them all.
CLogInfoFrame::CLogInfoFrame(CLogFrameCore& log, ILogInfoHost* host, QWidget* parent)
    : QWidget(parent), m_log(log), m_host(host ? host : &m_nullHost) {
    m_groupLocalisation = new QGroupBox(this);
    m_groupLocation = new QGroupBox(this);
    m_groupEngineer = new QGroupBox(this);
    m_guidelineLabel = new QLabel(m_groupLocalisation);
    m_guideline = new QComboBox(m_groupLocalisation);
    // Descriptors without a list text get no row, so a row number need not match the position in
    // All(). The id therefore travels as item data, where ChosenGuideline reads it.
    for (const guideline::Descriptor& d : guideline::All())
        if (d.listItem)
            m_guideline->addItem(QString::fromUtf8(d.listItem), d.id);
    {
        auto* l = new QHBoxLayout(m_groupLocalisation);
        l->addWidget(m_guidelineLabel);
        l->addWidget(m_guideline, 1);
    }

    m_eventLabel = new QLabel(m_groupLocation);
    m_placeLabel = new QLabel(m_groupLocation);
    m_temperatureLabel = new QLabel(m_groupLocation);
    m_event = new QLineEdit(m_groupLocation);
    m_place = new QLineEdit(m_groupLocation);
    m_temperature = new GFloatSpinButton(m_groupLocation);
    m_unit = new QComboBox(m_groupLocation);
    // The row order matters: UnitChosen takes row 1 as Fahrenheit.
    m_unit->addItem(QStringLiteral(" °C"), 0);
    m_unit->addItem(QStringLiteral(" °F"), 1);
    {
        auto* g = new QGridLayout(m_groupLocation);
        g->addWidget(m_eventLabel, 0, 0);
        g->addWidget(m_event, 0, 1, 1, 2);
        g->addWidget(m_placeLabel, 1, 0);
        g->addWidget(m_place, 1, 1, 1, 2);
        g->addWidget(m_temperatureLabel, 2, 0);
        g->addWidget(m_temperature, 2, 1);
        g->addWidget(m_unit, 2, 2);
    }

    m_nameLabel = new QLabel(m_groupEngineer);
    m_companyLabel = new QLabel(m_groupEngineer);
    m_addressLabel = new QLabel(m_groupEngineer);
    m_name = new QLineEdit(m_groupEngineer);
    m_company = new QLineEdit(m_groupEngineer);
    {
        auto* g = new QGridLayout(m_groupEngineer);
        g->addWidget(m_nameLabel, 0, 0);
        g->addWidget(m_name, 0, 1);
        g->addWidget(m_companyLabel, 1, 0);
        g->addWidget(m_company, 1, 1);
        g->addWidget(m_addressLabel, 2, 0);
        // The four address lines take grid rows 2 to 5; the label stands beside the first only.
        for (int i = 0; i < 4; ++i) {
            m_address[i] = new QLineEdit(m_groupEngineer);
            g->addWidget(m_address[i], 2 + i, 1);
        }
    }

    m_setup = new QPushButton(this);
    m_restore = new QPushButton(this);
    m_apply = new QPushButton(this);
    m_apply->setDefault(true);
    m_setup->setAutoDefault(false);
    m_restore->setAutoDefault(false);

    auto* gapGroup = new QGroupBox(QStringLiteral("Gaps in the records"), this);
    m_gaps = new QPlainTextEdit(gapGroup);
    m_gaps->setReadOnly(true);
    m_gaps->setMaximumHeight(90);
    (new QVBoxLayout(gapGroup))->addWidget(m_gaps);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_setup);
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(m_apply);
    // The fields keep their height in a low window: the page scrolls instead.
    auto* content = new QWidget;
    auto* top = new QVBoxLayout(content);
    // Adding the groups to this layout moves them from the page to `content`, which is what makes
    // them scroll.
    top->addWidget(m_groupLocalisation);
    top->addWidget(m_groupLocation);
    top->addWidget(m_groupEngineer);
    top->addLayout(buttons);
    top->addWidget(gapGroup);
    top->addStretch();
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of `content`, which was created without a parent.
    m_scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // This signal also fires when code changes the row, hence the m_refreshing test.
    connect(m_guideline, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshing)
            GuidelineChanged();
    });
    // `activated` fires only for a choice by the user, so setCurrentIndex on this box never
    // reaches UnitChosen.
    connect(m_unit, &QComboBox::activated, this, &CLogInfoFrame::UnitChosen);
    connect(m_apply, &QPushButton::clicked, this, &CLogInfoFrame::Apply);
    connect(m_restore, &QPushButton::clicked, this, &CLogInfoFrame::RefreshInfoPage);
    connect(m_setup, &QPushButton::clicked, this, &CLogInfoFrame::SetupAccordingToGuideline);

    // Initialisation: Generic, the unit of the flag, 20 °C in that unit.
    m_guideline->setCurrentIndex(0);
    m_unit->setCurrentIndex(m_fahrenheit ? 1 : 0);
    if (m_fahrenheit)
        m_temperature->SetRange(kFahrenheitMin, kFahrenheitMax, 0.1, 1);
    else
        m_temperature->SetRange(kCelsiusMin, kCelsiusMax, 0.1, 1);
    m_temperature->SetValue(m_fahrenheit ? 68.0 : 20.0);
    RefreshInfoPage();
}

// Gives 0 when no row is selected.
std::uint32_t CLogInfoFrame::ChosenGuideline() const {
    return m_guideline->currentIndex() >= 0 ? m_guideline->currentData().toUInt() : 0;
}

// Copies the block and the gap text under the lock, then fills the widgets after releasing it. The
// Restore button comes here too, so unapplied edits are dropped.
void CLogInfoFrame::RefreshInfoPage() {
    LogInfoBlock block;
    QString gaps;
    {
        // The page reads the block the way the log's own operations leave it;
        // the lock keeps a record being appended out of the gap list.
        CMutexLock lock(m_log);
        const InfoPageState s = ChooseInfoState(m_log, m_log.IsRecording());
        m_editable = s.editable;
        block = s.showsDefault ? m_log.defaultInfo : m_log.info;
        gaps = m_log.records.empty() ? QString() : QString::fromStdString(GapSummaryText(m_log));
    }
    // Keeps the row change from running GuidelineChanged halfway through. The call at the end does
    // it once, and also covers an unchanged row, which sends no signal.
    m_refreshing = true;
    m_guideline->setCurrentIndex(GuidelineItemIndex(block.guideline));
    m_refreshing = false;
    m_guideline->setEnabled(m_editable);
    // A stored 21.5 °C appears as 70.7 when the page counts in Fahrenheit.
    m_temperature->SetValue(m_fahrenheit ? ToFahrenheit(block.temperature) : block.temperature);
    m_temperature->setEnabled(m_editable);
    m_event->setText(FieldText(block.event));
    m_place->setText(FieldText(block.place));
    m_name->setText(FieldText(block.engineer));
    m_company->setText(FieldText(block.company));
    for (int i = 0; i < 4; ++i)
        m_address[i]->setText(FieldText(block.address[i]));
    for (QLineEdit* e : {m_event, m_place, m_name, m_company, m_address[0], m_address[1], m_address[2], m_address[3]}) {
        e->setEnabled(m_editable);
        // setText leaves the cursor at the end; moving it back shows the start of a long text.
        e->setCursorPosition(0);
    }
    m_apply->setEnabled(m_editable);
    m_restore->setEnabled(m_editable);
    m_gaps->setPlainText(gaps);
    GuidelineChanged();
}

// Only the captions and the setup button follow the chosen guideline here; the log keeps its old
// id until Apply or an accepted setup form.
void CLogInfoFrame::GuidelineChanged() {
    const std::uint32_t g = ChosenGuideline();
    m_setup->setEnabled(SetupEnabled(m_editable, g));
    const InfoLabels& t = LabelsFor(g);
    m_groupLocalisation->setTitle(QString::fromUtf8(t.localisation));
    m_guidelineLabel->setText(QString::fromUtf8(t.guideline));
    m_groupLocation->setTitle(QString::fromUtf8(t.location));
    m_eventLabel->setText(QString::fromUtf8(t.event));
    m_placeLabel->setText(QString::fromUtf8(t.place));
    m_temperatureLabel->setText(QString::fromUtf8(t.temperature));
    m_groupEngineer->setTitle(QString::fromUtf8(t.engineerGroup));
    m_nameLabel->setText(QString::fromUtf8(t.name));
    m_companyLabel->setText(QString::fromUtf8(t.company));
    m_addressLabel->setText(QString::fromUtf8(t.address));
    m_setup->setText(QString::fromUtf8(t.setupButton));
    m_restore->setText(QString::fromUtf8(t.restoreButton));
    m_apply->setText(QString::fromUtf8(t.applyButton));
}

void CLogInfoFrame::SetTemperatureUnit(bool fahrenheit) {
    m_unit->setCurrentIndex(fahrenheit ? 1 : 0);
    // Called directly because setting the row in code does not emit `activated`.
    UnitChosen(fahrenheit ? 1 : 0);
}

void CLogInfoFrame::UnitChosen(int index) {
    const bool wantF = index == 1;
    if (wantF == m_fahrenheit)
        return;
    // Read while the widget still has the old unit's range; 20 °C then becomes 68 °F.
    const double v = m_temperature->GetValue();
    if (wantF) {
        m_temperature->SetRange(kFahrenheitMin, kFahrenheitMax, 0.1, 1);
        m_temperature->SetValue(ToFahrenheit(v));
    } else {
        m_temperature->SetRange(kCelsiusMin, kCelsiusMax, 0.1, 1);
        m_temperature->SetValue(ToCelsius(v));
    }
    // Set before the host is told, so a host that answers with SetTemperatureUnit for the same
    // unit ends at the early return.
    m_fahrenheit = wantF;
    m_host->TemperatureUnitChanged(wantF);
}

// Enter calls this even while the Apply button is disabled, so the editable test is needed here as
// well.
void CLogInfoFrame::Apply() {
    if (!m_editable)
        return;
    LogInfoBlock& d = m_log.defaultInfo;
    d.guideline = ChosenGuideline();
    StoreField(d.event, m_event);
    StoreField(d.place, m_place);
    const double v = m_temperature->GetValue();
    // Always stored in Celsius: 68 on a Fahrenheit page is saved as 20.
    d.temperature = m_fahrenheit ? ToCelsius(v) : v;
    StoreField(d.engineer, m_name);
    StoreField(d.company, m_company);
    for (int i = 0; i < 4; ++i)
        StoreField(d.address[i], m_address[i]);
}

void CLogInfoFrame::SetupAccordingToGuideline() {
    const std::uint32_t g = ChosenGuideline();
    if (!SetupEnabled(m_editable, g))
        return;
    PrepareGuidelineDialog(g, m_log.defaultInfo);
    // When the host returns false, the warning levels are not applied and the guideline id is not
    // stored.
    if (!m_host->RunGuidelineForm(g))
        return;
    m_host->ApplyWarningLevels();
    // Only the id is taken from the page; its other fields still wait for Apply.
    m_log.defaultInfo.guideline = g;
}

void CLogInfoFrame::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Picks up changes made to the log since construction. Later showings do not refresh, so text
    // typed but not applied survives hiding the page.
    if (!m_shown) {
        m_shown = true;
        RefreshInfoPage();  // the first showing
    }
}

void CLogInfoFrame::keyPressEvent(QKeyEvent* e) {
    // Enter applies; Escape does nothing on a page.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Apply();
        return;
    }
    // Returning without the base call leaves the event accepted, so Escape does not travel on to a
    // parent window.
    if (e->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(e);
}
