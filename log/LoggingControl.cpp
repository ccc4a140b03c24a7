/*
 * Moves the logging settings between the stored record and two forms, and composes the name of the
 * log file to write. Each form is loaded, edited, checked and applied; loading and applying clamp
 * numbers to the same ranges, so an out-of-range value is corrected in both directions. The check
 * functions only judge and show a message, while the apply functions write. ApplyStartForm must
 * run before BuildLogFileName for a new choice to count, because the name is built from what the
 * record and information block hold. The caller supplies the prompt and the file-exists test.
 */
#include "log/LoggingControl.h"
#include "log/Guidelines.h"

#include "base/FileIO.h"
#include "base/PasswordHash.h"
#include "base/TextFormat.h"
#include "log/LeqFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kFahrenheitFactor = 0.5555555555555556;
constexpr std::size_t kMaxComposedName = 256;
constexpr std::size_t kMaxFormFileName = 258;
// The start form's ranges, the same both ways.
constexpr int kMaxIntervalMinutes = 60;
constexpr int kMinRestartHours = 1, kMaxRestartHours = 48;

double ToFahrenheit(double c) { return c * 1.8 + 32.0; }
double ToCelsius(double f) { return (f - 32.0) * kFahrenheitFactor; }

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Both ranges are the same span: -50 °C is -58 °F and 100 °C is 212 °F, so a value valid in one
// unit is valid in the other.
double ClampTemperature(double t, bool fahrenheit) {
    return fahrenheit ? Clamp(t, -58.0, 212.0) : Clamp(t, -50.0, 100.0);
}

// Cuts the text to one byte less than the field so that a terminating zero remains, and clears the
// field first so that no tail of a longer old text stays behind.
void CopyText(char (&field)[SettingsRecord::kTextSize], const std::string& text) {
    const std::size_t n = std::min(text.size(), sizeof field - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), n);
}

std::string RecordText(const char (&field)[SettingsRecord::kTextSize]) {
    return std::string(field, strnlen(field, sizeof field));
}

// Characters, not bytes: entries arrive as UTF-8.
std::size_t CharacterCount(const std::string& s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte "é" counts
    // once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Position of the extension's "." in the file name part only; npos when none.
std::size_t ExtensionDot(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return dot;
    // A dot before the last slash belongs to a folder: "logs.v1/show" has no extension.
    const std::size_t slash = path.find_last_of("/\\");
    return slash != std::string::npos && slash > dot ? std::string::npos : dot;
}

}  // namespace

// ---- start form ---------------------------------------------------------------

StartFormData LoadStartForm(const SettingsRecord& r, const LogInfoBlock& info, bool fahrenheit) {
    StartFormData f;
    f.event = TextFieldUtf8(info.event);
    f.place = TextFieldUtf8(info.place);
    f.fahrenheit = fahrenheit;
    f.temperature = ClampTemperature(fahrenheit ? ToFahrenheit(info.temperature) : info.temperature, fahrenheit);
    f.fileName = RecordText(r.logFileName);
    f.appendEvent = r.appendEvent;
    f.appendStartDate = r.appendStartDate;
    const std::uint32_t start = r.scheduledStartTime % 86400;
    f.startHour = static_cast<int>(start / 3600);
    f.startMinute = static_cast<int>((start % 3600) / 60);
    // Whole minutes only: 90 s loads as 1 and is stored as 60 on OK.
    f.intervalMinutes = static_cast<int>(std::min<std::uint32_t>(r.repeatInterval / 60, kMaxIntervalMinutes));
    f.intervalEnabled = r.repeatSchedule();
    f.schedulerEnabled = r.scheduleArmed;
    f.restartHours = static_cast<int>(Clamp(std::floor(r.logRestartPeriod / 3600.0), kMinRestartHours, kMaxRestartHours));
    return f;
}

void SetStartFormUnit(StartFormData& f, bool fahrenheit) {
    // Without this return, choosing the same unit again would convert the number a second time.
    if (f.fahrenheit == fahrenheit)
        return;
    f.temperature = fahrenheit ? ToFahrenheit(f.temperature) : ToCelsius(f.temperature);
    f.fahrenheit = fahrenheit;
    f.temperature = ClampTemperature(f.temperature, fahrenheit);
}

bool CheckStartForm(const StartFormData& f, IPrompt& prompt) {
    if (f.fileName.empty()) {
        prompt.Show(LogText::SelectFilename, MsgIcon::Error);
        return false;
    }
    return true;
}

void ApplyStartForm(const StartFormData& f, SettingsRecord& r, LogInfoBlock& info) {
    SetTextFieldUtf8(info.event, f.event);
    SetTextFieldUtf8(info.place, f.place);
    // The clamp works in the shown unit, then the value is stored in Celsius whatever the form
    // showed: 68 °F is kept as 20.
    const double shown = ClampTemperature(f.temperature, f.fahrenheit);
    info.temperature = f.fahrenheit ? ToCelsius(shown) : shown;
    r.appendEvent = f.appendEvent;
    r.appendStartDate = f.appendStartDate;
    const int hour = std::clamp(f.startHour, 0, 23), minute = std::clamp(f.startMinute, 0, 59);
    r.scheduledStartTime = static_cast<std::uint32_t>((hour * 60 + minute) * 60);
    r.setRepeatSchedule(f.intervalEnabled);
    r.repeatInterval = static_cast<std::uint32_t>(std::clamp(f.intervalMinutes, 0, kMaxIntervalMinutes) * 60);
    r.scheduleArmed = f.schedulerEnabled;
    r.logRestartPeriod = static_cast<std::uint32_t>(std::clamp(f.restartHours, kMinRestartHours, kMaxRestartHours) * 3600);
    const std::string name = f.fileName.substr(0, kMaxFormFileName);
    CopyText(r.logFileName, name);
    // The working name starts as a copy of the chosen one; BuildLogFileName changes it when it
    // appends or numbers, and leaves logFileName as chosen.
    CopyText(r.workingLogFileName, name);
}

// The interval field needs both the scheduler and its own box; the other two follow the scheduler
// alone.
StartFormEnabling StartFormEnablingFor(const StartFormData& f) {
    return {f.schedulerEnabled, f.schedulerEnabled, f.schedulerEnabled && f.intervalEnabled};
}

// ---- settings form ------------------------------------------------------------

const ReportIntervalEntry kReportIntervals[10] = {
    {" Same as \"Log Interval\"", 0}, {" 10 seconds", 10}, {" 30 seconds", 30},  {" 1 minute", 60},
    {" 2 minutes", 120},               {" 5 minutes", 300}, {" 10 minutes", 600}, {" 15 minutes", 900},
    {" 30 minutes", 1800},             {" 1 hour", 3600},
};

// An unlisted value such as 45 falls back to entry 0, whose seconds are 0, so loading the form and
// pressing OK stores 0.
int ReportIntervalIndex(std::uint32_t seconds) {
    for (int i = 0; i < 10; ++i)
        if (kReportIntervals[i].seconds == seconds)
            return i;
    return 0;
}

namespace {

constexpr double kLevelMin = 0, kLevelMax = 200;
constexpr double kCorrectionMin = -100, kCorrectionMax = 100;

// The form's numbers and the ranges they keep, the same both ways.
struct RangedField {
    // Member pointers pair a record field with its form field, so LoadSplLogForm and
    // ApplySplLogForm share one table and a further number needs just one more row.
    double SettingsRecord::*record;
    double SplLogFormData::*form;
    double min, max;
};
constexpr RangedField kRangedFields[] = {
    {&SettingsRecord::lmaxReadingTime, &SplLogFormData::lmaxReadingTime, 0.1, 10.0},
    {&SettingsRecord::leqWarningLevel, &SplLogFormData::leqWarningLevel, kLevelMin, kLevelMax},
    {&SettingsRecord::lmaxWarningLevel, &SplLogFormData::lmaxWarningLevel, kLevelMin, kLevelMax},
    {&SettingsRecord::lcPeakWarningLevel, &SplLogFormData::lcPeakWarningLevel, kLevelMin, kLevelMax},
    {&SettingsRecord::leqCorrection, &SplLogFormData::leqCorrection, kCorrectionMin, kCorrectionMax},
    {&SettingsRecord::levelCorrection, &SplLogFormData::levelCorrection, kCorrectionMin, kCorrectionMax},
    {&SettingsRecord::uncertainty, &SplLogFormData::uncertainty, 0, 20},
};

}  // namespace

SplLogFormData LoadSplLogForm(const SettingsRecord& r) {
    SplLogFormData f;
    f.logInterval = 10.0;  // the only interval offered
    f.reportInterval = kReportIntervals[ReportIntervalIndex(r.reportInterval)].seconds;
    for (const RangedField& field : kRangedFields)
        f.*field.form = Clamp(r.*field.record, field.min, field.max);
    f.requirePassword = r.requirePassword;
    f.requireCalibration = r.requireCalibration;
    f.showCorrected = r.showCorrected();
    f.passwordStored = r.stopPasswordHash[0] != '\0';
    return f;
}

// Sets both corrections, so a level correction entered earlier is replaced; to differ, it has to
// be set afterwards.
void SplLogLeqCorrectionChanged(SplLogFormData& f, double value) {
    f.leqCorrection = Clamp(value, kCorrectionMin, kCorrectionMax);
    f.levelCorrection = f.leqCorrection;
}

// Keeps the Lmax limit at or below the peak limit by raising the latter: 140 against a peak of 135
// moves the peak to 140. SplLogLcPeakWarningChanged does the reverse and lowers Lmax.
void SplLogLmaxWarningChanged(SplLogFormData& f, double value) {
    f.lmaxWarningLevel = Clamp(value, kLevelMin, kLevelMax);
    if (f.lmaxWarningLevel > f.lcPeakWarningLevel)
        f.lcPeakWarningLevel = f.lmaxWarningLevel;
}

void SplLogLcPeakWarningChanged(SplLogFormData& f, double value) {
    f.lcPeakWarningLevel = Clamp(value, kLevelMin, kLevelMax);
    if (f.lcPeakWarningLevel < f.lmaxWarningLevel)
        f.lmaxWarningLevel = f.lcPeakWarningLevel;
}

// Each call subtracts again, since the uncertainty stays in the form: 100, 115 and 135 less 2 give
// 98, 113 and 133. Taking the same amount from all three keeps Lmax at or below the peak.
void SplLogSubtractUncertainty(SplLogFormData& f) {
    for (double SplLogFormData::*level :
         {&SplLogFormData::leqWarningLevel, &SplLogFormData::lmaxWarningLevel, &SplLogFormData::lcPeakWarningLevel})
        f.*level = Clamp(f.*level - f.uncertainty, kLevelMin, kLevelMax);
}

namespace {
bool KeepsStoredPassword(const SplLogFormData& f) {
    return f.passwordStored && f.password.empty() && f.password2.empty();
}
}  // namespace

bool CheckSplLogForm(const SplLogFormData& f, IPrompt& prompt) {
    if (!f.requirePassword || KeepsStoredPassword(f))
        return true;
    // Two empty entries without a stored password pass this test and are stopped by the length
    // test below.
    if (f.password != f.password2) {
        prompt.Show(LogText::PasswordsDiffer, MsgIcon::Error);
        return false;
    }
    if (CharacterCount(f.password) < 4) {
        prompt.Show(LogText::PasswordTooShort, MsgIcon::Error);
        return false;
    }
    return true;
}

bool ApplySplLogForm(const SplLogFormData& f, SettingsRecord& r) {
    // The password comes first because a failed hash ends the function before the other fields are
    // written.
    if (!f.requirePassword) {
        SetStopPassword(r, "");
    } else if (!KeepsStoredPassword(f)) {
        if (!SetStopPassword(r, f.password))
            return false;
    }
    r.logInterval = f.logInterval;
    r.reportInterval = f.reportInterval;
    for (const RangedField& field : kRangedFields)
        r.*field.record = Clamp(f.*field.form, field.min, field.max);
    r.requirePassword = f.requirePassword;
    r.requireCalibration = f.requireCalibration;
    r.hideCorrected = !f.showCorrected;
    return true;
}

void ClearPasswordEntries(SplLogFormData& f) {
    // Wiping has to come before clear(), after which size() is 0 and nothing would be overwritten.
    // Call this only after ApplySplLogForm, which takes empty entries as a wish to keep a stored
    // password.
    SecureWipe(f.password.data(), f.password.size());
    SecureWipe(f.password2.data(), f.password2.size());
    f.password.clear();
    f.password2.clear();
}

// ---- file name ----------------------------------------------------------------

bool FileExistsOnDisk(const std::string& path) { return fileio::Exists(path); }

bool BuildLogFileName(SettingsRecord& r, const LogInfoBlock& info, const std::tm& today, const FileExists& exists,
                      std::string& name) {
    if (r.appendEvent || r.appendStartDate) {
        // Starting from the chosen name, not the working one, keeps event and date from being
        // appended twice on a later call. Only a ".leq" ending is removed: "show.txt" with the
        // event "Gig" becomes "show.txt - Gig.leq".
        std::string base = RecordText(r.logFileName);
        const std::size_t dot = ExtensionDot(base);
        if (dot != std::string::npos && EqualsIgnoringCase(base.substr(dot), ".leq"))
            base.resize(dot);
        if (r.appendEvent)
            base += " - " + TextFieldUtf8(info.event);
        if (r.appendStartDate) {
            char date[48];
            const unsigned year = static_cast<unsigned>(today.tm_year + 1900);
            const unsigned month = static_cast<unsigned>(std::clamp(today.tm_mon, 0, 11));
            if (guideline::IsSwedishText(info.guideline))
                std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month + 1, static_cast<unsigned>(today.tm_mday));
            else
                std::snprintf(date, sizeof date, "%s %u %u", text::MonthAbbr(static_cast<int>(month)), static_cast<unsigned>(today.tm_mday), year);
            base += " - ";
            base += date;
        }
        base += ".leq";
        if (base.size() > kMaxComposedName)
            return false;
        CopyText(r.workingLogFileName, base);
    }

    std::string working = RecordText(r.workingLogFileName);
    if (!working.empty() && exists(working)) {
        std::string stem = working;
        if (const std::size_t dot = ExtensionDot(stem); dot != std::string::npos)
            stem.resize(dot);
        // An earlier number is dropped, so an existing "show(3).leq" leads to "show(1).leq" as the
        // first try, not "show(3)(1).leq". Brackets holding a dot or slash stay: "show(1.5).leq"
        // becomes "show(1.5)(1).leq".
        if (!stem.empty() && stem.back() == ')') {
            const std::size_t open = stem.rfind('(');
            if (open != std::string::npos && ExtensionDot(stem.substr(open)) == std::string::npos &&
                stem.find_first_of("/\\", open) == std::string::npos)
                stem.resize(open);
        }
        bool found = false;
        for (int n = 1; n < 1000000 && !found; ++n) {
            working = stem + "(" + std::to_string(n) + ").leq";
            found = !exists(working);
        }
        // A name that does not fit is refused, as CopyText would cut it, perhaps back to that of
        // an existing file.
        if (!found || working.size() >= SettingsRecord::kTextSize)
            return false;
        CopyText(r.workingLogFileName, working);
    }
    name = working;
    return true;
}

// ---- guideline rule --------------------------------------------------------------

bool GuidelineNeedsAWeighting(std::uint32_t guideline) { return guideline::Of(guideline).weightingRefusal != nullptr; }

// Index 0 is the A weighting. Outside slave mode the log may start with any index, whatever the
// guideline.
const char* GuidelineWeightingRefusal(std::uint32_t guideline, bool slaveMode, int weightingIndex) {
    if (!GuidelineNeedsAWeighting(guideline) || !slaveMode || weightingIndex == 0)
        return nullptr;
    return guideline::Of(guideline).weightingRefusal;
}
