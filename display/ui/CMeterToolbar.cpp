/*
 * Builds the toolbar's row of controls and translates between them and the rest of the program.
 * User actions go out as signals; state comes back through the IMeterToolbar setters, which update
 * the controls without emitting those signals. m_logging decides how the start and stop buttons
 * look, and SyncButtons restores that look after each click, because the buttons flip themselves.
 * The last chosen row of each list is remembered to filter out repeated choices.
 */
#include "display/ui/CMeterToolbar.h"

#include "display/ui/CHoverToggleButton.h"
#include "res/ui/Bitmaps.h"

#include <QHBoxLayout>
#include <QLabel>

CMeterToolbar::CMeterToolbar(QWidget* parent) : CCustomDialogBar(parent) {
    // Must come before the controls are created, because AddControl takes each tooltip from this
    // table.
    SetStringTable({
        {IDC_START, "Start log (When flashing is logging scheduled)"},
        {IDC_STOP, "Stop log"},
        {IDC_RESET, "Reset Leq"},
        {IDC_ELAPSED, "Elapsed time since Leq calculation started"},
        {IDC_WEIGHTING, "The weighting choice for L/Lmax and Leq"},
        {IDC_INTEGRATION, "Integration time for the meter"},
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(3);

    auto button = [&](int id, const char* text) {
        auto* b = new CHoverToggleButton(this);
        b->setText(text);  // the accessible name; the bitmap is what shows
        b->setFixedSize(24, 24);
        b->setFocusPolicy(Qt::NoFocus);  // tool bar buttons: the view keeps the focus
        AddControl(id, b);
        row->addWidget(b);
        return b;
    };
    auto label = [&](const char* text) {
        auto* l = new QLabel(text, this);
        row->addSpacing(6);
        row->addWidget(l);
    };
    auto list = [&](int id) {
        auto* c = new QComboBox(this);
        c->setFixedWidth(52);
        AddControl(id, c);
        row->addWidget(c);
        return c;
    };

    m_start = button(IDC_START, ">");
    m_stop = button(IDC_STOP, "#");
    row->addSpacing(8);  // room for the etched separator
    m_reset = button(IDC_RESET, "R");
    label("Elapsed Time");
    m_elapsed = new QLineEdit(this);
    m_elapsed->setReadOnly(true);
    m_elapsed->setFocusPolicy(Qt::NoFocus);
    m_elapsed->setFixedWidth(fontMetrics().horizontalAdvance("00d00h00m00s") + 12);
    AddControl(IDC_ELAPSED, m_elapsed);
    row->addWidget(m_elapsed);
    label("Weighting");
    m_weighting = list(IDC_WEIGHTING);
    label("Integration");
    m_integration = list(IDC_INTEGRATION);
    row->addStretch(1);

    connect(m_start, &QAbstractButton::clicked, this, &CMeterToolbar::OnStart);
    connect(m_stop, &QAbstractButton::clicked, this, &CMeterToolbar::OnStop);
    connect(m_reset, &QAbstractButton::clicked, this, &CMeterToolbar::OnReset);
    // activated fires only for a user's choice, even when the same row is picked again, and not
    // for setCurrentIndex. The setters below therefore cause no signal.
    connect(m_weighting, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index == m_lastWeighting) return;  // only a real change resets the statistics
        m_lastWeighting = index;
        // The signal carries the item's data, not its row: the second row, C, sends 2.
        emit weightingChosen(m_weighting->itemData(index).toUInt());
    });
    connect(m_integration, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index == m_lastIntegration) return;
        m_lastIntegration = index;
        // The data is 0 for F and 1 for S, so F sends true.
        emit timeWeightingChosen(m_integration->itemData(index).toInt() == 0);
    });

    // The widgets exist now, so the one-time set-up need not wait for a posted message.
    InitOnce();
}

// Reached through InitOnce at the end of the constructor. By then the object is already a
// CMeterToolbar, so this override runs and all the controls it fills exist.
void CMeterToolbar::OnInitDialogBar() {
    m_start->SetBitmaps(res::IDB_START, res::IDB_START_DISABLED);
    m_stop->SetBitmaps(res::IDB_STOP, res::IDB_STOP_DISABLED);
    m_reset->SetBitmaps(res::IDB_RESET, res::IDB_RESET);

    // The data values are the indexes that WeightingLetters uses: 0 for A, 2 for C and 6 for Z.
    m_weighting->addItem(" A", 0u);
    m_weighting->addItem(" C", 2u);
    m_weighting->addItem(" Z", 6u);
    m_integration->addItem(" F", 0);
    m_integration->addItem(" S", 1);
    m_weighting->setCurrentIndex(0);
    m_integration->setCurrentIndex(0);

    AddSeparator(IDC_STOP, IDC_RESET);
    m_elapsed->clear();
    // Needs the bitmaps and lists set up above; it leaves stop pressed and start ready to click.
    SetLogging(false);
}

void CMeterToolbar::SetElapsedText(const std::string& text) { m_elapsed->setText(QString::fromStdString(text)); }

void CMeterToolbar::SetWeightingIndex(std::uint32_t index) {
    int row = m_weighting->findData(index);
    // A weighting that is not in the list, such as 1, falls back to the first row, A.
    if (row < 0) row = 0;
    m_weighting->setCurrentIndex(row);
    // Keeps the filter in step with the shown row; otherwise the user's next choice could be
    // dropped as a repeat.
    m_lastWeighting = row;
}

void CMeterToolbar::SetTimeWeighting(bool fast) {
    const int row = m_integration->findData(fast ? 0 : 1);
    m_integration->setCurrentIndex(row < 0 ? 0 : row);
    // Read back from the list, so the fallback to row 0 is remembered too.
    m_lastIntegration = m_integration->currentIndex();
}

void CMeterToolbar::SetLogging(bool logging) {
    m_logging = logging;
    // Cleared only when logging starts; after a stop the last elapsed time stays readable.
    if (logging) m_elapsed->clear();
    // Puts the normal image back in case the flashing one was showing when the state changed.
    m_start->SetBitmaps(res::IDB_START, res::IDB_START_DISABLED);
    SyncButtons();
    // The weighting and integration cannot be changed from the lists while logging runs.
    EnableLists(!logging);
}

void CMeterToolbar::SyncButtons() {
    // Exactly one of the two buttons is enabled, and the other is held down: while logging, start
    // is pressed and only stop reacts.
    m_start->Enable(!m_logging);
    m_start->SetPressed(m_logging);
    m_stop->Enable(m_logging);
    m_stop->SetPressed(!m_logging);
}

void CMeterToolbar::ShowScheduledStart(int image) {
    m_start->SetBitmaps(image == 0 ? res::IDB_START : res::IDB_START_FLASH, res::IDB_START_DISABLED);
}

void CMeterToolbar::EnableLists(bool enable) {
    m_weighting->setEnabled(enable);
    m_integration->setEnabled(enable);
}

// After a command the buttons show the logging state again, so a start that
// was refused or cancelled does not leave the start button down.
void CMeterToolbar::OnStart() {
    emit startRequested();
    // Directly connected slots have returned by now, so a SetLogging call made in them is already
    // reflected in m_logging.
    SyncButtons();
}

void CMeterToolbar::OnStop() {
    emit stopRequested();
    SyncButtons();
}

void CMeterToolbar::OnReset() {
    emit resetRequested();
    // Reset has no lasting state. The click left it down, and without this the next click would
    // flip it up.
    m_reset->SetPressed(false);
}

void CMeterToolbar::SetWeightingLockReason(const QString& reason) {
    const QString tip = StringFor(IDC_WEIGHTING);
    // Built from the table's text each time, so successive reasons replace each other instead of
    // piling up.
    m_weighting->setToolTip(reason.isEmpty() ? tip : tip + QLatin1Char('\n') + reason);
}
