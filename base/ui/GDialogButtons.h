#pragma once
// The OK / Cancel row at the foot of the program's forms.

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

struct GOkCancelRow {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* layout;  // right-aligned, for the caller's layout to take
};

inline GOkCancelRow MakeOkCancelRow(QWidget* parent) {
    GOkCancelRow row{new QPushButton(QStringLiteral("OK"), parent), new QPushButton(QStringLiteral("Cancel"), parent),
                     new QHBoxLayout};
    row.ok->setDefault(true);
    row.cancel->setAutoDefault(false);
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    return row;
}
