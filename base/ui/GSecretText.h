#pragma once
// Wiping secrets that pass through the forms: passwords typed into masked
// fields and the strings they are handed over in.

#include <QLineEdit>
#include <QString>

#include "base/PasswordHash.h"

#include <string>

// Overwrites the bytes, then empties the string.
inline void WipeString(std::string& s) {
    if (!s.empty())
        SecureWipe(s.data(), s.size());
    s.clear();
}

// Clears a password field, overwriting what Qt lets us reach of its text first.
inline void WipeField(QLineEdit* field) {
    // Qt keeps its own copies (undo history among them); replacing the text
    // with filler of the same length and then clearing drops what we can reach.
    const qsizetype n = field->text().size();
    field->setText(QString(n, QLatin1Char(' ')));
    field->clear();
    field->setModified(false);
}

// Makes a field masked, with no input-method history of what was typed.
inline void MaskField(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}
