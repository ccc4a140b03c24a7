/*
 * Keeps a lookup from identifiers to controls and tooltips, and paints the grooves between
 * registered pairs. The string table has to be set before AddControl, which copies each tooltip
 * into its control at that moment. Separator positions are worked out from the current geometry at
 * every paint, so they follow layout changes.
 */
#include "display/ui/CCustomDialogBar.h"

#include <QPainter>

CCustomDialogBar::CCustomDialogBar(QWidget* parent) : QWidget(parent) {}

void CCustomDialogBar::AddControl(int id, QWidget* control) {
    m_controls[id] = control;
    if (const auto it = m_strings.find(id); it != m_strings.end()) control->setToolTip(it->second);
}

QWidget* CCustomDialogBar::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CCustomDialogBar::InitOnce() {
    if (m_initialized) return;
    // Set before the hook runs, so a nested InitOnce returns at once.
    m_initialized = true;
    OnInitDialogBar();
}

int CCustomDialogBar::SeparatorX(int firstId, int secondId) const {
    const QWidget* a = Control(firstId);
    const QWidget* b = Control(secondId);
    if (!a || !b) return -1;
    const int right = a->geometry().x() + a->geometry().width();
    // A control ending at 60 and a neighbour starting at 68 give x = 64.
    return (right + b->geometry().x()) / 2;
}

void CCustomDialogBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const auto& [first, second] : m_separators) {
        const int x = SeparatorX(first, second);
        if (x < 0) continue;
        const int top = 2, bottom = height() - 3;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(x, top, x, bottom);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(x + 1, top, x + 1, bottom);
    }
}

QString CCustomDialogBar::StringFor(int id) const {
    const auto it = m_strings.find(id);
    return it == m_strings.end() ? QString() : it->second;
}
