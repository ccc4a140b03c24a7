#pragma once
// The logging session's forms as core logic: what the "Start Logging", "Stop
// Logging" and "Level Meter & Log" forms show, the checks their OK runs, what
// OK stores, and the working log file name. The widgets only present these.

#include "base/Prompt.h"
#include "base/SettingsRecord.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

struct LogInfoBlock;

// ---- "Start Logging" ----------------------------------------------------------

struct StartFormData {
    std::string event;  // UTF-8
    std::string place;
    double temperature = 20.0;  // in the unit shown
    bool fahrenheit = false;    // the unit list; not kept after the form closes
    std::string fileName;
    bool appendEvent = false;
    bool appendStartDate = false;
    int startHour = 12;
    int startMinute = 0;
    int intervalMinutes = 15;  // 0 shows "Off"
    bool intervalEnabled = true;
    bool schedulerEnabled = false;
    int restartHours = 24;
};

StartFormData LoadStartForm(const SettingsRecord& record, const LogInfoBlock& defaultInfo, bool fahrenheit);
// Switching the unit list converts the shown temperature and its range.
void SetStartFormUnit(StartFormData& form, bool fahrenheit);
// OK: false with "You must select a filename!" when no file name is given.
bool CheckStartForm(const StartFormData& form, IPrompt& prompt);
// What OK stores; kept even when the log does not start.
void ApplyStartForm(const StartFormData& form, SettingsRecord& record, LogInfoBlock& defaultInfo);

struct StartFormEnabling {
    bool startTime;        // hour and minute
    bool intervalEnabled;  // the "Enable interval" box
    bool interval;         // the interval field
};
StartFormEnabling StartFormEnablingFor(const StartFormData& form);

// ---- "Level Meter & Log" ------------------------------------------------------

struct SplLogFormData {
    double logInterval = 10.0;
    std::uint32_t reportInterval = 0;
    double lmaxReadingTime = 1.0;
    double leqWarningLevel = 100.0;
    double lmaxWarningLevel = 115.0;
    double lcPeakWarningLevel = 135.0;
    std::string password;  // "Enter password"; empty at opening
    std::string password2;  // "Re-enter password"
    bool requirePassword = false;
    bool requireCalibration = false;
    double leqCorrection = 0.0;
    double levelCorrection = 0.0;
    double uncertainty = 0.0;
    bool showCorrected = true;
    bool passwordStored = false;  // leaving both entries empty keeps the stored password
};

struct ReportIntervalEntry {
    const char* text;
    std::uint32_t seconds;
};
extern const ReportIntervalEntry kReportIntervals[10];
// Index of the entry with that value; 0 ("Same as") for a value not offered.
int ReportIntervalIndex(std::uint32_t seconds);

SplLogFormData LoadSplLogForm(const SettingsRecord& record);
// The couplings while the form is open.
void SplLogLeqCorrectionChanged(SplLogFormData& form, double value);
void SplLogLmaxWarningChanged(SplLogFormData& form, double value);
void SplLogLcPeakWarningChanged(SplLogFormData& form, double value);
void SplLogSubtractUncertainty(SplLogFormData& form);  // "<- Subtract MU"
// OK: the password rules; false with the message when the form must stay open.
bool CheckSplLogForm(const SplLogFormData& form, IPrompt& prompt);
// Stores the form into the record; false when the password could not be hashed (record unchanged).
bool ApplySplLogForm(const SplLogFormData& form, SettingsRecord& record);
// Overwrites the password entries in memory.
void ClearPasswordEntries(SplLogFormData& form);

// ---- file name ----------------------------------------------------------------

using FileExists = std::function<bool(const std::string&)>;
bool FileExistsOnDisk(const std::string& path);

// Forms the working log file name from the chosen one (appending event and date
// when asked) and numbers it "(1)", "(2)", ... so an existing file is never
// overwritten. False when the name is too long.
bool BuildLogFileName(SettingsRecord& record, const LogInfoBlock& defaultInfo, const std::tm& today,
                      const FileExists& exists, std::string& name);

// ---- guideline weighting rule --------------------------------------------------

// The refusal text for a British or Swedish log in slave mode without A
// weighting, or nullptr when the log may start.
const char* GuidelineWeightingRefusal(std::uint32_t guideline, bool slaveMode, int weightingIndex);
// Whether the guideline makes the meter A-weighted and Fast.
bool GuidelineNeedsAWeighting(std::uint32_t guideline);

namespace LogText {
inline constexpr const char* NoDevice = "There is no device selected!";
inline constexpr const char* NameTooLong = "The filename is to long, please change to a shorter filename!";
inline constexpr const char* ScheduledFailed = "Failed to start scheduled log!";
inline constexpr const char* StopQuestion = "Do you want to stop the log operation?";
inline constexpr const char* WrongPassword = "Wrong password!";
inline constexpr const char* NoData = "The logfile contained no data!";
inline constexpr const char* OpenFailed = "Failed to open the logfile!";
inline constexpr const char* InProgress = "Log is in progress, please stop the log before you quit.";
inline constexpr const char* SelectFilename = "You must select a filename!";
inline constexpr const char* PasswordsDiffer = "Both passwords must be the same!";
inline constexpr const char* PasswordTooShort = "You must enter a password with at least 4 characters!";
// Our own texts, for cases the forms leave open.
inline constexpr const char* CreateFailed = "Failed to create the logfile!";
inline constexpr const char* CalibrationCancelledOnStart =
    "The microphone was not calibrated, the log is not started.";
inline constexpr const char* CalibrationCancelledOnStop =
    "The calibration was cancelled, the log is still running.";
inline constexpr const char* PasswordNotStored = "Failed to store the password!";
}  // namespace LogText
