#pragma once
// "Start Logging": event, place, temperature with its unit, the file name and
// the schedule. A thin form over StartFormData; OK runs the core's check and
// stays open when it fails.

#include "log/LoggingControl.h"

#include <QDialog>

#include <functional>

class GFloatSpinButton;
class GIntSpinButton;
class GIntTextSpinButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CStartLog : public QDialog {
    Q_OBJECT
public:
    explicit CStartLog(QWidget* parent = nullptr);

    // Shows the form on `form`; true on OK, with `form` holding the entries.
    bool Run(StartFormData& form);

    void Load(const StartFormData& form);
    // The entries as they stand.
    StartFormData Data() const;

    // The save-file question behind "&Browse"; replaceable for tests.
    using FileChooser = std::function<bool(QWidget* parent, QString& path)>;
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    QLineEdit* EventField() const { return m_event; }
    QLineEdit* PlaceField() const { return m_place; }
    GFloatSpinButton* TemperatureField() const { return m_temperature; }
    QComboBox* UnitList() const { return m_unit; }
    QLineEdit* FileNameField() const { return m_fileName; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* AppendEventBox() const { return m_appendEvent; }
    QCheckBox* AppendDateBox() const { return m_appendDate; }
    GIntSpinButton* HourField() const { return m_hour; }
    GIntSpinButton* MinuteField() const { return m_minute; }
    GIntTextSpinButton* IntervalField() const { return m_interval; }
    QCheckBox* IntervalBox() const { return m_intervalEnabled; }
    QCheckBox* SchedulerBox() const { return m_scheduler; }
    GIntSpinButton* RestartField() const { return m_restart; }

public slots:
    void accept() override;

private:
    void UnitChanged(int index);
    void Browse();
    void UpdateEnabling();
    void SetTemperatureRange(bool fahrenheit);

    QLineEdit* m_event = nullptr;
    QLineEdit* m_place = nullptr;
    GFloatSpinButton* m_temperature = nullptr;
    QComboBox* m_unit = nullptr;
    QLineEdit* m_fileName = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_appendEvent = nullptr;
    QCheckBox* m_appendDate = nullptr;
    GIntSpinButton* m_hour = nullptr;
    GIntSpinButton* m_minute = nullptr;
    GIntTextSpinButton* m_interval = nullptr;
    QCheckBox* m_intervalEnabled = nullptr;
    QCheckBox* m_scheduler = nullptr;
    GIntSpinButton* m_restart = nullptr;
    bool m_fahrenheit = false;  // the unit the temperature field shows now
    FileChooser m_chooser;
};

// The file dialogs for .leq files ("&Browse" and "View Log").
bool ChooseLogFileToSave(QWidget* parent, QString& path);
bool ChooseLogFileToOpen(QWidget* parent, QString& path);
