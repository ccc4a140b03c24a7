#pragma once
// A tab bar that knows which controls belong to each page: choosing a tab
// shows and enables that page's controls, hides the others and tells the owner.

#include <QTabBar>

#include <map>
#include <vector>

class CSTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CSTabCtrl(QWidget* parent = nullptr);

    void AddControl(int page, QWidget* control);
    const std::vector<QWidget*>& Controls(int page) const;
    // Re-applies the visibility of the current page (after controls were added).
    void ShowPage(int page);

signals:
    void pageChanged(int page);

private:
    std::map<int, std::vector<QWidget*>> m_pages;
};
