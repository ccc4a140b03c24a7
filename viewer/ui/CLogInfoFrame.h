#pragma once
// "Log Information": the information block of the log on display, and while
// no log is recorded or shown the template block the next log starts with.
// Labels follow the chosen guideline (Swedish for SP INFO); the temperature
// unit is shared with the main view's Fahrenheit flag. Also lists the gaps of
// the log's records.

#include "log/CLogFrameCore.h"

#include <QWidget>

#include <cstdint>

class GFloatSpinButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// What the page needs of the main view.
class ILogInfoHost {
public:
    virtual ~ILogInfoHost() = default;
    // The new unit: the main view keeps it (under its statistics lock) and hands it to the graph.
    virtual void TemperatureUnitChanged(bool /*fahrenheit*/) {}
    virtual void ApplyWarningLevels() {}
    // The settings form of the British (2) or Swedish (3) guideline on the
    // settings record and defaultInfo; true on OK. The forms come with the
    // printed reports; until then nothing opens.
    virtual bool RunGuidelineForm(std::uint32_t /*guideline*/) { return false; }
};

class CLogInfoFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageKind = 4;

    explicit CLogInfoFrame(CLogFrameCore& log, ILogInfoHost* host = nullptr, QWidget* parent = nullptr);

    void SetHost(ILogInfoHost* host) { m_host = host ? host : &m_nullHost; }
    // Shows the block of the log object again.
    void RefreshInfoPage();
    void SetTemperatureUnit(bool fahrenheit);
    bool IsFahrenheit() const { return m_fahrenheit; }
    bool IsEditable() const { return m_editable; }

    // "&Apply": the page into defaultInfo.
    void Apply();
    void SetupAccordingToGuideline();

    QComboBox* GuidelineList() const { return m_guideline; }
    QComboBox* UnitList() const { return m_unit; }
    GFloatSpinButton* TemperatureField() const { return m_temperature; }
    QLineEdit* EventField() const { return m_event; }
    QLineEdit* PlaceField() const { return m_place; }
    QLineEdit* NameField() const { return m_name; }
    QLineEdit* CompanyField() const { return m_company; }
    QLineEdit* AddressField(int i) const { return m_address[i]; }
    QPushButton* SetupButton() const { return m_setup; }
    QPushButton* RestoreButton() const { return m_restore; }
    QPushButton* ApplyButton() const { return m_apply; }
    QGroupBox* LocalisationGroup() const { return m_groupLocalisation; }
    QLabel* TemperatureLabel() const { return m_temperatureLabel; }
    QLabel* EventLabel() const { return m_eventLabel; }
    QPlainTextEdit* GapList() const { return m_gaps; }
    QScrollArea* ScrollArea() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void GuidelineChanged();
    void UnitChosen(int index);
    std::uint32_t ChosenGuideline() const;

    CLogFrameCore& m_log;
    ILogInfoHost m_nullHost;
    ILogInfoHost* m_host;
    bool m_fahrenheit = false;
    bool m_editable = true;
    bool m_refreshing = false;
    bool m_shown = false;

    QGroupBox* m_groupLocalisation = nullptr;
    QGroupBox* m_groupLocation = nullptr;
    QGroupBox* m_groupEngineer = nullptr;
    QLabel* m_guidelineLabel = nullptr;
    QLabel* m_eventLabel = nullptr;
    QLabel* m_placeLabel = nullptr;
    QLabel* m_temperatureLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_companyLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QComboBox* m_guideline = nullptr;
    QComboBox* m_unit = nullptr;
    GFloatSpinButton* m_temperature = nullptr;
    QLineEdit* m_event = nullptr;
    QLineEdit* m_place = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_address[4] = {};
    QPushButton* m_setup = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_apply = nullptr;
    QPlainTextEdit* m_gaps = nullptr;
    QScrollArea* m_scroll = nullptr;
};
