/*
 * Shows the core's prompts as modal message boxes: Show() picks the icon and buttons, blocks until
 * the box closes and returns a MsgAnswer. The parent is held by a guarded pointer, so if that
 * widget has been destroyed the box opens without a parent.
 */
#include "app/ui/CQtPrompt.h"

#include <QApplication>

QMessageBox::Icon CQtPrompt::IconFor(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    // Reached just for a value outside the four named icons.
    return QMessageBox::NoIcon;
}

MsgAnswer CQtPrompt::Show(const std::string& text, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(IconFor(icon), QStringLiteral("Kalvora"), QString::fromStdString(text), QMessageBox::NoButton,
                    m_parent.data());
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // A wait cursor left over from the caller must not hide the question.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow is pushed over the caller's cursor and popped after
    // exec(), which brings that cursor back. Both steps test the same flag, so pushes and pops
    // stay paired.
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
}
