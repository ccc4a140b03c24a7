#pragma once
// The main view's modal forms: runs each dialog over the values the core
// hands in. The core runs its own checks on the result.

#include "app/CMainViewCore.h"

class QWidget;

class CViewForms : public IViewForms {
public:
    // The calibration edits the core's settings and reaches its device.
    explicit CViewForms(QWidget* parent, CMainViewCore* core = nullptr);

    bool RunStartForm(StartFormData& form) override;
    bool RunStopForm(const StopEntryCheck& check) override;
    bool RunSettingsForm(SplLogFormData& form) override;
    bool RunDeviceSettings(DeviceFormValues& values) override;
    bool AskLogFileToView(std::string& path) override;
    bool RunCalibration(unsigned micIndex, bool checkSensitivity) override;

private:
    QWidget* m_parent;
    CMainViewCore* m_core;
};
