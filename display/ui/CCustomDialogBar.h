#pragma once
// A bar of controls laid out like a dialog: each control has an identifier,
// tooltips come from a string table keyed by those identifiers, and etched
// separators are drawn between registered pairs of controls.

#include <QString>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

class CCustomDialogBar : public QWidget {
    Q_OBJECT
public:
    explicit CCustomDialogBar(QWidget* parent = nullptr);

    void SetStringTable(std::map<int, QString> strings) { m_strings = std::move(strings); }
    // Gives the control its identifier and its tooltip from the string table.
    void AddControl(int id, QWidget* control);
    QWidget* Control(int id) const;
    // The control's tooltip from the string table; empty when it has none.
    QString StringFor(int id) const;
    void AddSeparator(int firstId, int secondId) { m_separators.emplace_back(firstId, secondId); }
    // x of the separator between a pair; -1 when either control is missing.
    int SeparatorX(int firstId, int secondId) const;
    bool Initialized() const { return m_initialized; }

protected:
    // Runs once; derived bars fill their controls here.
    virtual void OnInitDialogBar() {}
    void InitOnce();
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<int, QString> m_strings;
    std::map<int, QWidget*> m_controls;
    std::vector<std::pair<int, int>> m_separators;
    bool m_initialized = false;
};
