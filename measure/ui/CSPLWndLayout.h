#pragma once
// "SPL Window Layout": what the window shows where. Edits a copy of the
// layout record; an item chosen in one of the nine lists leaves the others.

#include "measure/SplLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <functional>

class CSPLWndLayout : public QDialog {
    Q_OBJECT
public:
    // `apply`, when given, takes the copy on "&Apply" (the window repaints).
    CSPLWndLayout(spl::Layout& layout, std::function<void(const spl::Layout&)> apply, QWidget* parent = nullptr);

    QComboBox* ItemList(int slot) const { return m_lists[slot]; }  // 0 upper left, 1 upper right, 2..8 lines
    QComboBox* RulerList() const { return m_ruler; }
    QCheckBox* LeqIntervalBox() const { return m_leqInterval; }
    QCheckBox* ElapsedBox() const { return m_elapsed; }
    QCheckBox* RemainingRulerBox() const { return m_remainingRuler; }
    QPushButton* ApplyButton() const { return m_apply; }
    const spl::Layout& Copy() const { return m_copy; }

    void OnOK();
    void OnApply();

private:
    void Gather();
    void ShowCopy();

    spl::Layout& m_layout;
    spl::Layout m_copy;
    std::function<void(const spl::Layout&)> m_applyTo;
    QComboBox* m_lists[spl::Layout::kSlots] = {};
    QComboBox* m_ruler = nullptr;
    QCheckBox* m_leqInterval = nullptr;
    QCheckBox* m_elapsed = nullptr;
    QCheckBox* m_remainingRuler = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_updating = false;
};
