#pragma once
// Answers the next modal dialog from inside its loop: `act` gets the dialog
// once it is shown. A guard closes any modal dialog still open after a few
// seconds, so a test that misses its dialog fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

inline void WhenModal(std::function<void(QDialog&)> act) {
    QTimer::singleShot(0, [act] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            act(*dlg);
    });
    QTimer::singleShot(5000, [] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dlg->done(QDialog::Rejected);
    });
}

// The dialog's push button with exactly this text.
inline QPushButton* Button(QWidget& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline void Click(QWidget& dialog, const QString& text) {
    QPushButton* b = Button(dialog, text);
    if (b)
        QTest::mouseClick(b, Qt::LeftButton);
}
