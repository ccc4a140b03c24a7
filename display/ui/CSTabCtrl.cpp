/*
 * Shows the controls filed under the selected tab and hides and disables those of the others. A
 * tab change runs ShowPage before pageChanged goes out, so a listener already finds the new page's
 * controls in place.
 */
#include "display/ui/CSTabCtrl.h"

CSTabCtrl::CSTabCtrl(QWidget* parent) : QTabBar(parent) {
    connect(this, &QTabBar::currentChanged, this, [this](int page) {
        ShowPage(page);
        emit pageChanged(page);
    });
}

void CSTabCtrl::AddControl(int page, QWidget* control) {
    if (!control) return;
    m_pages[page].push_back(control);
    // currentIndex() is -1 while the bar has no tabs, so a control added that early starts hidden.
    const bool current = page == currentIndex();
    control->setVisible(current);
    control->setEnabled(current);
}

const std::vector<QWidget*>& CSTabCtrl::Controls(int page) const {
    static const std::vector<QWidget*> none;
    const auto it = m_pages.find(page);
    return it == m_pages.end() ? none : it->second;
}

void CSTabCtrl::ShowPage(int page) {
    // Hide first so a control listed on two pages ends up shown.
    for (auto& [index, controls] : m_pages)
        if (index != page)
            for (QWidget* w : controls) {
                w->setVisible(false);
                w->setEnabled(false);
            }
    for (QWidget* w : Controls(page)) {
        w->setEnabled(true);
        w->setVisible(true);
    }
}
