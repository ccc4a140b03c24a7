/*
 * Each form is a dialog built on the stack over the parent window, so none of them outlives its
 * call. Values travel through the caller's references, and the bool result tells the core whether
 * to go on. Only the calibration needs the core itself, held as a plain pointer that must stay
 * valid while forms are run.
 */
#include "app/ui/CViewForms.h"

#include "device/ui/CTarnvikDeviceDlg.h"
#include "log/ui/CSPLLog.h"
#include "log/ui/CStartLog.h"
#include "log/ui/CStopLog.h"
#include "mic/ui/CMicrophoneCalibrator.h"

#include <QString>

CViewForms::CViewForms(QWidget* parent, CMainViewCore* core) : m_parent(parent), m_core(core) {}

bool CViewForms::RunStartForm(StartFormData& form) {
    CStartLog dlg(m_parent);
    return dlg.Run(form);
}

bool CViewForms::RunStopForm(const StopEntryCheck& check) {
    CStopLog dlg(m_parent);
    return dlg.Run(check);
}

bool CViewForms::RunSettingsForm(SplLogFormData& form) {
    CSPLLog dlg(m_parent);
    return dlg.Run(form);
}

bool CViewForms::RunDeviceSettings(DeviceFormValues& values) {
    DeviceLinkSettings link = DeviceLinkSettings::Load();
    // Only usable values replace the loaded ones: a port of 0 or 70000 keeps the stored port.
    if (values.port > 0 && values.port <= 65535)
        link.port = values.port;
    if (!values.community.empty())
        link.community = values.community;
    CTarnvikDeviceDlg dlg(m_parent, link);
    if (dlg.EditDevice(values.address, values.serial, values.readingRate, values.slaveMode) != 1)
        return false;
    values.port = dlg.AgentPort();
    values.community = dlg.Community();
    return true;
}

bool CViewForms::AskLogFileToView(std::string& path) {
    QString chosen = QString::fromStdString(path);
    if (!ChooseLogFileToOpen(m_parent, chosen))
        return false;
    path = chosen.toStdString();
    return true;
}

bool CViewForms::RunCalibration(unsigned micIndex, bool checkSensitivity) {
    // The constructor lets the core be null, and without it there are no settings or device link
    // to calibrate with.
    if (!m_core)
        return false;
    CMicrophoneCalibrator dlg(m_parent, m_core->Settings().record, m_core->Device().Link());
    if (!dlg.Run(micIndex, checkSensitivity))
        return false;
    // Around a log (the checking run) only a finished calibration counts; OK alone does not.
    return !checkSensitivity || dlg.Calibration()->Calibrated();
}
