#pragma once
// "Change Correction": edits the running log's Leq and level corrections and
// shows its measurement uncertainty. A change of the Leq correction is copied
// into the L/Lmax correction, so set the Leq one first.

#include <QDialog>

class GFloatSpinButton;
class QLabel;

class CChangeCorrection : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    explicit CChangeCorrection(QWidget* parent = nullptr);

    // kOk with all three written back, kCancel with nothing written.
    int EditCorrections(double& leqCorrection, double& levelCorrection, double& uncertainty);

    // EditCorrections' opening and result, for driving the form without a modal loop.
    void Load(double leqCorrection, double levelCorrection, double uncertainty);
    double LeqCorrection() const { return m_leq; }
    double LevelCorrection() const { return m_level; }
    double Uncertainty() const { return m_uncertainty; }

    GFloatSpinButton* LeqField() const { return m_leqField; }
    GFloatSpinButton* LevelField() const { return m_levelField; }
    GFloatSpinButton* UncertaintyField() const { return m_uncertaintyField; }
    QLabel* UncertaintyLabel() const { return m_uncertaintyLabel; }

private:
    void TakeValues();

    double m_leq = 0, m_level = 0, m_uncertainty = 0;
    GFloatSpinButton* m_leqField = nullptr;
    GFloatSpinButton* m_levelField = nullptr;
    GFloatSpinButton* m_uncertaintyField = nullptr;
    QLabel* m_uncertaintyLabel = nullptr;
};
