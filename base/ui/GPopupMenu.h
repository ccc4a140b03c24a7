#pragma once
// A context menu for an owner widget. The owner is told just before the menu
// opens (to set check marks); the menu pops up without blocking.

#include <QMenu>
#include <QPointer>

#include <functional>

class GPopupMenu {
public:
    // build fills the menu once, where a menu resource would be loaded.
    GPopupMenu(QWidget* owner, const std::function<void(QMenu&)>& build);
    ~GPopupMenu();
    GPopupMenu(const GPopupMenu&) = delete;
    GPopupMenu& operator=(const GPopupMenu&) = delete;

    void SetAboutToOpen(std::function<void(QMenu&)> handler) { m_aboutToOpen = std::move(handler); }
    // pos is in the owner's coordinates.
    void Show(const QPoint& pos);
    QMenu* Menu() { return m_menu; }

private:
    QPointer<QWidget> m_owner;
    QPointer<QMenu> m_menu;
    std::function<void(QMenu&)> m_aboutToOpen;
};
