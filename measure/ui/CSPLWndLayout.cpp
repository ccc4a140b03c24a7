/*
 * Lets the user choose what each slot of the window shows, working on a private copy of the
 * layout. A choice in a slot list goes through ChooseItem into the copy at once, and ShowCopy then
 * sets the controls from it. The ruler and the check boxes are read later by Gather, when OK or
 * Apply is pressed. OK writes the copy to the caller's layout and closes, while Apply hands it to
 * the callback and leaves the dialog open.
 */
#include "measure/ui/CSPLWndLayout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The code travels as item data, so lookups do not depend on the order of the list.
void Fill(QComboBox* box, const spl::ListEntry* begin, const spl::ListEntry* end) {
    for (const spl::ListEntry* e = begin; e != end; ++e)
        box->addItem(QString::fromUtf8(e->text), e->code);
}

// Shows the entry of `code`, or " <None>" when the list does not hold it.
void Select(QComboBox* box, int code) {
    const int i = box->findData(code);
    box->setCurrentIndex(i >= 0 ? i : box->findData(spl::kNone));
}

}  // namespace

CSPLWndLayout::CSPLWndLayout(spl::Layout& layout, std::function<void(const spl::Layout&)> apply, QWidget* parent)
    : QDialog(parent), m_layout(layout), m_copy(layout), m_applyTo(std::move(apply)) {
    setWindowTitle("SPL Window Layout");
    auto* grid = new QGridLayout;
    // The order is that of the slots: name i labels the list that edits item[i] of the copy.
    const char* names[spl::Layout::kSlots] = {"Upper Left", "Upper Right", "Line 1", "Line 2", "Line 3",
                                              "Line 4",     "Line 5",      "Line 6", "Line 7"};
    for (int i = 0; i < spl::Layout::kSlots; ++i) {
        m_lists[i] = new QComboBox(this);
        m_lists[i]->setObjectName(QStringLiteral("slot%1").arg(i));
        // Filled before the signal is connected: the first item added to an empty box becomes
        // current, and the handler would take that for a user's choice.
        Fill(m_lists[i], std::begin(spl::kItemList), std::end(spl::kItemList));
        grid->addWidget(new QLabel(names[i], this), i, 0);
        grid->addWidget(m_lists[i], i, 1);
        connect(m_lists[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (m_updating || index < 0)
                return;
            spl::ChooseItem(m_copy, i, m_lists[i]->itemData(index).toInt());
            ShowCopy();
        });
    }
    m_leqInterval = new QCheckBox("Show Leq Integration time", this);
    m_elapsed = new QCheckBox("Show elapsed time", this);
    m_ruler = new QComboBox(this);
    Fill(m_ruler, std::begin(spl::kRulerList), std::end(spl::kRulerList));
    m_remainingRuler = new QCheckBox("Show Remaining Leq ruler instead when it is visible", this);
    int row = spl::Layout::kSlots;
    grid->addWidget(m_leqInterval, row++, 0, 1, 2);
    grid->addWidget(m_elapsed, row++, 0, 1, 2);
    grid->addWidget(new QLabel("Ruler meter", this), row, 0);
    grid->addWidget(m_ruler, row++, 1);
    grid->addWidget(m_remainingRuler, row++, 0, 1, 2);

    auto* ok = new QPushButton("&OK", this);
    auto* cancel = new QPushButton("&Cancel", this);
    m_apply = new QPushButton("&Apply", this);
    ok->setDefault(true);
    // Without a callback the button stays disabled; OnApply tests it again because it is public
    // and can be called directly.
    m_apply->setEnabled(static_cast<bool>(m_applyTo));
    connect(ok, &QPushButton::clicked, this, &CSPLWndLayout::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &CSPLWndLayout::OnApply);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    ShowCopy();
}

void CSPLWndLayout::ShowCopy() {
    // Setting an index emits currentIndexChanged. The flag keeps the handler from treating that as
    // a choice and calling ShowCopy again from within itself.
    m_updating = true;
    for (int i = 0; i < spl::Layout::kSlots; ++i)
        Select(m_lists[i], m_copy.item[i]);
    Select(m_ruler, m_copy.ruler);
    m_leqInterval->setChecked(m_copy.showLeqInterval);
    m_elapsed->setChecked(m_copy.showElapsed);
    m_remainingRuler->setChecked(m_copy.remainingRuler);
    m_updating = false;
}

// These four controls have no change handler, so this must run before the copy is passed on.
void CSPLWndLayout::Gather() {
    // The nine lists are kept in the copy as they change.
    m_copy.ruler = m_ruler->currentData().toInt();
    m_copy.showLeqInterval = m_leqInterval->isChecked();
    m_copy.showElapsed = m_elapsed->isChecked();
    m_copy.remainingRuler = m_remainingRuler->isChecked();
}

void CSPLWndLayout::OnOK() {
    Gather();
    // The only write to the caller's layout, which must therefore outlive the dialog.
    m_layout = m_copy;
    accept();
}

void CSPLWndLayout::OnApply() {
    Gather();
    if (m_applyTo)
        m_applyTo(m_copy);
}
