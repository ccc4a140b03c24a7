#pragma once
// The two guideline set-up forms as core logic: what "British Settings" and
// "SP INFO 2004:45 2007 - Inställningar" show, how their fields depend on each
// other, and what OK stores into the settings and the template information
// block. The dialogs only present these.

#include "base/SettingsRecord.h"
#include "log/LeqFormat.h"

#include <cstdint>
#include <string>

// The microphone in use, as the forms show it.
struct FormMicrophone {
    std::string name;  // the microphone's file name; may hold a folder and an extension
    int micClass = 0;  // 0 unknown, 1, 2
};
FormMicrophone MicrophoneInUse(const SettingsRecord& record);

// ---- "British Settings" ------------------------------------------------------

inline constexpr double kBritishMaxLcPeak = 140.0;
inline constexpr double kBritishMaxLaeq = 107.0;

struct BritishFormData {
    int periodMinutes = 15;   // 1 .. 480
    int rollingMinutes = 60;  // 1 .. 480
    FormMicrophone mic;
};

BritishFormData LoadBritishForm(const SettingsRecord& record, const LogInfoBlock& defaultInfo);
// 1.0 dB for a class 1 microphone, 1.5 dB for class 2, otherwise 0.
double BritishUncertainty(int micClass);
std::string BritishMicrophoneText(const FormMicrophone& mic);  // "<None selected>" when none
std::string BritishClassText(int micClass);                    // "1", "2" or "<Unknown>"
// OK: periods, the fixed warning levels and the uncertainty; the template becomes British.
void ApplyBritishForm(const BritishFormData& form, SettingsRecord& record, LogInfoBlock& defaultInfo);

// ---- "SP INFO 2004:45 2007 - Inställningar" ----------------------------------------

struct SpInfoFormData {
    int arrangement = 0;  // 0 .. 3
    int k1Item = 0;       // "K1 - Mikrofon typ"
    int sigma1Item = 0;   // "Sigma 1"
    int audience = 0;     // 0 .. 2; outside that the limits are undefined
    double stayLevel1 = 0, stayLevel2 = 0;        // K3 inputs, 0 .. 200
    double highestLevel = 0, positionLevel = 0;   // K5/K6 inputs, 0 .. 200
    double sigma2 = 1.0;                          // 0.1 .. 1.0
    FormMicrophone mic;
};

// What the form derives from its fields.
struct SpInfoResults {
    double sigma3 = 0;
    double mo = 0;
    double maxLaf = 0, maxLaeq = 0;  // undefined (NaN) without a valid audience
    double k1 = 0, k3 = 0, k5 = 0;
    double lafCorrection = 0, laeqCorrection = 0;
    bool showK3 = true;        // arrangements 0 and 1
    bool showWarning = false;  // the "Varning !!!" group
    const char* levelLabel1 = "";
    const char* levelLabel2 = "";
};

extern const char* const kSpInfoArrangements[4];
extern const char* const kSpInfoAudiences[3];
extern const char* const kSpInfoK1Texts[3];
// The σ1 list for the microphone's class.
const char* SpInfoSigma1Text(int item, int micClass);
double SpInfoSigma1(int item, int micClass);
double SpInfoK1(int item);

// Readies the template before the form opens: a σ2 not above 0 becomes 1.0, kept
// even when the form is cancelled.
void PrepareSpInfoForm(LogInfoBlock& defaultInfo);
// Opening: the stored values, σ2 at its stored value (1.0 when it is not above 0).
SpInfoFormData LoadSpInfoForm(const LogInfoBlock& defaultInfo, const SettingsRecord& record);
SpInfoResults ComputeSpInfo(const SpInfoFormData& form);
// The linking rules of the two microphone lists.
void SpInfoChooseSigma1(SpInfoFormData& form, int item);
void SpInfoChooseK1(SpInfoFormData& form, int item);
std::string SpInfoMicrophoneText(const FormMicrophone& mic);  // "<Ingen vald>" when none
std::string SpInfoClassText(int micClass);                    // "1", "2" or "<Okänt>"
// OK: the block's parameters and the corrections, uncertainty and warning levels
// into the settings; the template becomes Swedish.
void ApplySpInfoForm(const SpInfoFormData& form, SettingsRecord& record, LogInfoBlock& defaultInfo);
