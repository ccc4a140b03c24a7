/*
 * The menu is a child of the owner and both are held by QPointer, so once Qt has deleted them,
 * Show and the destructor do nothing.
 */
#include "base/ui/GPopupMenu.h"

GPopupMenu::GPopupMenu(QWidget* owner, const std::function<void(QMenu&)>& build)
    : m_owner(owner), m_menu(new QMenu(owner)) {
    if (build) build(*m_menu);
}

GPopupMenu::~GPopupMenu() { delete m_menu; }

void GPopupMenu::Show(const QPoint& pos) {
    if (!m_menu || !m_owner) return;
    if (m_aboutToOpen) m_aboutToOpen(*m_menu);
    m_menu->popup(m_owner->mapToGlobal(pos));
}
