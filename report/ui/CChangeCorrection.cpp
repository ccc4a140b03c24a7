/*
 * Builds and runs the form for the two corrections, with the uncertainty shown beside them. Load
 * fills both the fields and a set of plain copies; changes in the fields update the copies through
 * TakeValues, and EditCorrections hands the copies back after OK. The Leq field drives the level
 * field, never the other way round.
 */
#include "report/ui/CChangeCorrection.h"
#include "base/ui/GDialogButtons.h"

#include "base/ui/GSpinButtons.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CChangeCorrection::CChangeCorrection(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Correction"));
    auto* group = new QGroupBox(QStringLiteral("Correction"), this);
    auto* grid = new QGridLayout(group);
    m_leqField = new GFloatSpinButton(group);
    m_leqField->SetRange(-100.0, 100.0, 0.1, 1);
    m_levelField = new GFloatSpinButton(group);
    m_levelField->SetRange(-100.0, 100.0, 0.1, 1);
    m_uncertaintyField = new GFloatSpinButton(group);
    m_uncertaintyField->SetRange(0.0, 20.0, 0.1, 1);
    auto* leqLabel = new QLabel(QStringLiteral("Leq correction (dB)"), group);
    leqLabel->setBuddy(m_leqField);
    auto* levelLabel = new QLabel(QStringLiteral("L/Lmax correction (dB)"), group);
    levelLabel->setBuddy(m_levelField);
    m_uncertaintyLabel = new QLabel(QStringLiteral("Measurement uncertainty (±dB)"), group);
    m_uncertaintyLabel->setBuddy(m_uncertaintyField);
    // The uncertainty is for display only: its field is disabled, nothing reads it, and the value
    // passed in comes back unchanged.
    m_uncertaintyField->Enable(false);
    m_uncertaintyLabel->setEnabled(false);
    grid->addWidget(leqLabel, 0, 0);
    grid->addWidget(m_leqField, 0, 1);
    grid->addWidget(levelLabel, 1, 0);
    grid->addWidget(m_levelField, 1, 1);
    grid->addWidget(m_uncertaintyLabel, 2, 0);
    grid->addWidget(m_uncertaintyField, 2, 1);

    const GOkCancelRow okCancel = MakeOkCancelRow(this);
    QPushButton* ok = okCancel.ok;
    QPushButton* cancel = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.layout;
    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addLayout(buttons);

    connect(m_leqField, &GFloatSpinButton::spinValueChanged, this, [this] {
        // Without the blocker, setting the level field would run its own handler too. TakeValues
        // below then picks up both fields at once. With Leq going from 1.5 to 2.0 and a level of
        // -0.5, both end at 2.0.
        const QSignalBlocker block(m_levelField);
        m_levelField->SetValue(m_leqField->GetValue());
        TakeValues();
    });
    connect(m_levelField, &GFloatSpinButton::spinValueChanged, this, &CChangeCorrection::TakeValues);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Takes up a number still being typed, so that it is not lost when the dialog closes.
        m_leqField->interpretText();
        m_levelField->interpretText();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &CChangeCorrection::reject);
}

void CChangeCorrection::Load(double leqCorrection, double levelCorrection, double uncertainty) {
    // Without the blockers, setting Leq would copy it over the level and TakeValues would replace
    // the copies. The uncertainty field has no handler and needs none.
    const QSignalBlocker b1(m_leqField), b2(m_levelField);
    m_leqField->SetValue(leqCorrection);
    m_levelField->SetValue(levelCorrection);
    m_uncertaintyField->SetValue(uncertainty);
    // Taken from the arguments and not from the fields, which show one decimal: 1.234 stays 1.234
    // until a correction is changed.
    m_leq = leqCorrection;
    m_level = levelCorrection;
    m_uncertainty = uncertainty;
}

void CChangeCorrection::TakeValues() {
    m_leq = m_leqField->GetValue();
    m_level = m_levelField->GetValue();
}

int CChangeCorrection::EditCorrections(double& leqCorrection, double& levelCorrection, double& uncertainty) {
    Load(leqCorrection, levelCorrection, uncertainty);
    if (exec() != QDialog::Accepted)
        return kCancel;
    // Written only after OK, so Cancel leaves the caller's three values untouched.
    leqCorrection = m_leq;
    levelCorrection = m_level;
    uncertainty = m_uncertainty;
    return kOk;
}
