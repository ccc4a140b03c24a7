#pragma once
// The main view's modal forms: runs each dialog over the values the core
// hands in. The core runs its own checks on the result.

#include "app/CMainViewCore.h"

class QWidget;

class CViewForms : public IViewForms {
public:
    explicit CViewForms(QWidget* parent);

    bool RunStartForm(StartFormData& form) override;
    bool RunStopForm(const StopEntryCheck& check) override;
    bool RunSettingsForm(SplLogFormData& form) override;
    bool RunDeviceSettings(DeviceFormValues& values) override;
    bool AskLogFileToView(std::string& path) override;
    // Calibration comes later: RunCalibration keeps the base's "not confirmed".

private:
    QWidget* m_parent;
};
