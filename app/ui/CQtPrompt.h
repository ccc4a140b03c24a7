#pragma once
// Message boxes for the core's prompts: the fixed texts with the icon the core
// asks for (error → critical, warning, question).

#include "base/Prompt.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class CQtPrompt : public IPrompt {
public:
    explicit CQtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons) override;

    static QMessageBox::Icon IconFor(MsgIcon icon);

private:
    QPointer<QWidget> m_parent;
};
