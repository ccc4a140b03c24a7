#pragma once
// The report's forms: the print comment, "British Settings" and the SP INFO
// settings. Each works on a copy and writes back only on OK; the rules live in
// report/GuidelineForms.

#include "report/GuidelineForms.h"

#include <QDialog>
#include <QString>

class GFloatSpinButton;
class GIntSpinButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Printout Comment": the main view's comment, at most 4095 characters.
class CPrintoutComment : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxCharacters = 4095;
    explicit CPrintoutComment(QWidget* parent = nullptr);
    // True on OK with `comment` replaced; Cancel leaves it as it was.
    bool EditComment(std::string& comment);

    void Load(const std::string& comment);
    std::string Result() const;  // what OK stores
    QPlainTextEdit* Field() const { return m_field; }
    QPushButton* ClearButton() const { return m_clear; }

private:
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_clear = nullptr;
};

// "British Settings".
class CBritishGuide : public QDialog {
    Q_OBJECT
public:
    explicit CBritishGuide(QWidget* parent = nullptr);
    // True on OK with both written; Cancel writes nothing.
    bool Edit(SettingsRecord& record, LogInfoBlock& defaultInfo);

    void Load(const BritishFormData& form);
    BritishFormData Form() const;
    GIntSpinButton* PeriodField() const { return m_period; }
    GIntSpinButton* RollingField() const { return m_rolling; }
    QLineEdit* UncertaintyField() const { return m_mu; }
    QLineEdit* MicrophoneField() const { return m_mic; }
    QLineEdit* ClassField() const { return m_class; }

private:
    BritishFormData m_form;
    GIntSpinButton* m_period = nullptr;
    GIntSpinButton* m_rolling = nullptr;
    QLineEdit* m_mu = nullptr;
    QLineEdit* m_mic = nullptr;
    QLineEdit* m_class = nullptr;
};

// "SP INFO 2004:45 2007 - Inställningar".
class CSPINFO2007Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CSPINFO2007Dlg(QWidget* parent = nullptr);
    // True on OK with both written; Cancel writes nothing.
    bool Edit(SettingsRecord& record, LogInfoBlock& defaultInfo);

    void Load(const SpInfoFormData& form);
    const SpInfoFormData& Form() const { return m_form; }

    QComboBox* ArrangementList() const { return m_arrangement; }
    QComboBox* K1List() const { return m_k1; }
    QComboBox* Sigma1List() const { return m_sigma1; }
    QComboBox* AudienceList() const { return m_audience; }
    GFloatSpinButton* StayField1() const { return m_stay1; }
    GFloatSpinButton* StayField2() const { return m_stay2; }
    GFloatSpinButton* HighestField() const { return m_highest; }
    GFloatSpinButton* PositionField() const { return m_position; }
    GFloatSpinButton* Sigma2Field() const { return m_sigma2; }
    QLabel* HighestLabel() const { return m_highestLabel; }
    QLabel* PositionLabel() const { return m_positionLabel; }
    QGroupBox* WarningGroup() const { return m_warning; }
    QLineEdit* Output(const char* name) const;

private:
    void TakeFields();
    void Refresh();

    SpInfoFormData m_form;
    bool m_loading = false;
    QComboBox* m_arrangement = nullptr;
    QComboBox* m_k1 = nullptr;
    QComboBox* m_sigma1 = nullptr;
    QComboBox* m_audience = nullptr;
    GFloatSpinButton* m_stay1 = nullptr;
    GFloatSpinButton* m_stay2 = nullptr;
    GFloatSpinButton* m_highest = nullptr;
    GFloatSpinButton* m_position = nullptr;
    GFloatSpinButton* m_sigma2 = nullptr;
    QLabel* m_stayLabel1 = nullptr;
    QLabel* m_stayLabel2 = nullptr;
    QLabel* m_highestLabel = nullptr;
    QLabel* m_positionLabel = nullptr;
    QGroupBox* m_warning = nullptr;
    QLineEdit* m_laf = nullptr;
    QLineEdit* m_laeq = nullptr;
    QLineEdit* m_sigma3 = nullptr;
    QLineEdit* m_mo = nullptr;
    QLineEdit* m_maxLaf = nullptr;
    QLineEdit* m_maxLaeq = nullptr;
    QLineEdit* m_mic = nullptr;
    QLineEdit* m_class = nullptr;
};
