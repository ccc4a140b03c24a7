/*
 * Turns stored settings into the fields of the British and SP INFO set-up forms, derives the
 * dependent values, and writes the accepted fields back. Each form has a load step and an apply
 * step that work on two targets, the settings record and the template information block. For SP
 * INFO, ComputeSpInfo is the single source of the derived values: the apply step calls it again,
 * so what is stored follows from the fields alone. The two choose functions keep the microphone
 * lists consistent in between.
 */
#include "report/GuidelineForms.h"

#include "report/ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

FormMicrophone MicrophoneInUse(const SettingsRecord& record) {
    FormMicrophone mic;
    // Bound by reference so that sizeof below gives the size of the array; strnlen then copes with
    // a title that fills it without a terminator.
    const auto& title = record.channelTitle[0];
    mic.name.assign(title, strnlen(title, sizeof title));
    mic.micClass = record.micClass[0];
    return mic;
}

// ---- British ------------------------------------------------------------------------

namespace {

// Drops part minutes and keeps the result in the form's range: 930 seconds give 15, while 0 or 59
// give 1.
int Minutes(std::uint32_t seconds) { return std::clamp(static_cast<int>(seconds / 60), 1, 480); }

}  // namespace

BritishFormData LoadBritishForm(const SettingsRecord& record, const LogInfoBlock& defaultInfo) {
    BritishFormData f;
    f.periodMinutes = Minutes(record.periodLength);
    // The rolling length comes from the template block, unlike the period length, which comes from
    // the settings.
    f.rollingMinutes = Minutes(GetBritishParams(defaultInfo).rollingLength);
    f.mic = MicrophoneInUse(record);
    return f;
}

double BritishUncertainty(int micClass) { return micClass == 1 ? 1.0 : micClass == 2 ? 1.5 : 0.0; }

std::string BritishMicrophoneText(const FormMicrophone& mic) {
    const std::string name = report::MicDisplayName(mic.name);
    return name.empty() ? "<None selected>" : name;
}

std::string BritishClassText(int micClass) { return micClass == 1 ? "1" : micClass == 2 ? "2" : "<Unknown>"; }

void ApplyBritishForm(const BritishFormData& form, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    // Clamping before the multiplication keeps the stored length between 60 and 28800 seconds,
    // whatever the field held.
    const auto period = static_cast<std::uint32_t>(std::clamp(form.periodMinutes, 1, 480) * 60);
    const auto rolling = static_cast<std::uint32_t>(std::clamp(form.rollingMinutes, 1, 480) * 60);
    record.periodLength = period;
    // Reads the stored parameters first so that those the form does not show, such as the period
    // offset, survive the write.
    BritishParams bp = GetBritishParams(defaultInfo);
    bp.periodLength = period;
    bp.rollingLength = rolling;
    SetBritishParams(defaultInfo, bp);
    record.lcPeakWarningLevel = kBritishMaxLcPeak;
    record.leqWarningLevel = kBritishMaxLaeq;
    record.uncertainty = BritishUncertainty(form.mic.micClass);
    defaultInfo.guideline = leq::kGuidelineBritish;
}

// ---- SP INFO ------------------------------------------------------------------------

const char* const kSpInfoArrangements[4] = {
    " Rörlig publik inomhus (typ klubb/disco)", " Rörlig publik utomhus (typ klubb/disco)",
    " Stilla sittande publik inomhus (typ konsert)", " Stilla sittande publik utomhus (typ konsert)"};
const char* const kSpInfoAudiences[3] = {" Publik utan barn (ålder >= 13år)", " Publik med barn (barnens ålder < 13år)",
                                         " Publik med små barn (Knattedisco)"};
const char* const kSpInfoK1Texts[3] = {" Mikrofonstativ (0 dB)", " Personburen mik. ljud från 1 riktning (-2.5dB)",
                                       " Personburen mik. ljud från alla riktningar (-1dB)"};

namespace {

const char* const kSigma1Class1[3] = {" Fristående mikrofon (0.5dB)", " Personburen mikrofon ficka (1.2dB)",
                                      " Personburen mikrofon krage (1.5dB)"};
const char* const kSigma1Other[3] = {" Fristående mikrofon (0.75dB)", " Personburen mikrofon ficka (1.3dB)",
                                     " Personburen mikrofon krage (1.6dB)"};
constexpr double kSigma1Class1Values[3] = {0.5, 1.2, 1.5};
constexpr double kSigma1OtherValues[3] = {0.75, 1.3, 1.6};
// Same order as kSpInfoK1Texts. LoadSpInfoForm finds the item again by comparing with these
// values, so a change here must be made there too.
constexpr double kK1Values[3] = {0.0, -2.5, -1.0};
constexpr double kLafLimits[3] = {115.0, 110.0, 110.0};
constexpr double kLaeqLimits[3] = {100.0, 97.0, 90.0};

// Keeps table lookups in bounds: -1 reads row 0 and 7 reads row 2.
int Item(int item) { return std::clamp(item, 0, 2); }

}  // namespace

const char* SpInfoSigma1Text(int item, int micClass) {
    return (micClass == 1 ? kSigma1Class1 : kSigma1Other)[Item(item)];
}
double SpInfoSigma1(int item, int micClass) {
    return (micClass == 1 ? kSigma1Class1Values : kSigma1OtherValues)[Item(item)];
}
double SpInfoK1(int item) { return kK1Values[Item(item)]; }

void PrepareSpInfoForm(LogInfoBlock& defaultInfo) {
    SwedishParams p = GetSwedishParams(defaultInfo);
    if (p.sigma2 <= 0) {
        p.sigma2 = 1.0;
        SetSwedishParams(defaultInfo, p);
    }
}

SpInfoFormData LoadSpInfoForm(const LogInfoBlock& defaultInfo, const SettingsRecord& record) {
    const SwedishParams p = GetSwedishParams(defaultInfo);
    SpInfoFormData f;
    f.arrangement = static_cast<int>(std::min<std::uint32_t>(defaultInfo.guideSelector, 3));
    f.audience = p.audience;
    // Exact comparison works because -2.5 and -1.0 have exact binary forms; any other stored value
    // selects item 0.
    f.k1Item = p.k1 == -2.5 ? 1 : p.k1 == -1.0 ? 2 : 0;
    // The block stores the dB value, not the item. The thresholds fit both class tables: 0.5 and
    // 0.75 give item 0, 1.2 and 1.3 item 1, 1.5 and 1.6 item 2.
    f.sigma1Item = p.sigma1 < 0.8 ? 0 : p.sigma1 < 1.4 ? 1 : 2;
    f.stayLevel1 = p.stayLevel1;
    f.stayLevel2 = p.stayLevel2;
    f.highestLevel = p.highestLevel;
    f.positionLevel = p.positionLevel;
    f.sigma2 = p.sigma2 > 0.0 ? p.sigma2 : 1.0;
    f.mic = MicrophoneInUse(record);
    return f;
}

SpInfoResults ComputeSpInfo(const SpInfoFormData& f) {
    SpInfoResults r;
    const bool moving = f.arrangement == 0 || f.arrangement == 1;
    r.showK3 = moving;
    r.levelLabel1 = moving ? "K6-Positionskorrektion: Rätt position (dB)" : "K5-Avståndskorrektion: Högsta nivå (dB)";
    r.levelLabel2 = moving ? "K6-Positionskorrektion: Mätposition (dB)" : "K5-Avståndskorrektion: Mixplats (dB)";
    // Uses the signed difference, so a measuring position louder than the highest level does not
    // warn, although sigma3 below counts it.
    r.showWarning = moving && f.highestLevel - f.positionLevel > 5.0;

    const double sigma1 = SpInfoSigma1(f.sigma1Item, f.mic.micClass);
    r.sigma3 = std::fabs(f.highestLevel - f.positionLevel);
    const double k = (f.arrangement == 1 || f.arrangement == 3) ? 10.0 : 5.0;
    // With arrangement 0, levels 100 and 97, sigma1 0.5 and sigma2 1.0, the sum is 3 / 5 + 0.25 +
    // 1 = 1.85. That makes mo about 2.72, and audience 0 gets a LAeq limit of about 97.28.
    const double s = r.sigma3 / k + sigma1 * sigma1 + f.sigma2;
    // A sum near zero or negative gets a tiny fixed value, so the square root never sees a
    // negative number.
    r.mo = s < 1e-87 ? 2.0 * 1e-38 : 2.0 * std::sqrt(s);
    if (f.audience >= 0 && f.audience <= 2) {
        r.maxLaf = kLafLimits[f.audience] - r.mo;
        r.maxLaeq = kLaeqLimits[f.audience] - r.mo;
    } else {
        r.maxLaf = r.maxLaeq = std::numeric_limits<double>::quiet_NaN();
    }
    r.k1 = SpInfoK1(f.k1Item);
    r.k5 = f.highestLevel - f.positionLevel;
    const double d = f.stayLevel1 - f.stayLevel2;
    // Upper bounds are inclusive and tested in rising order: a difference of 4 gives -1.0 and 5
    // gives -1.5. Below 2, or for a seated audience, k3 stays 0.
    if (moving && d >= 2.0)
        r.k3 = d <= 4.0 ? -1.0 : d <= 6.0 ? -1.5 : d <= 9.0 ? -2.0 : d <= 20.0 ? -2.5 : -3.0;
    // K3 enters only the LAeq correction: k5 = 3, k1 = -2.5 and k3 = -1.5 give 0.5 for LAF and
    // -1.0 for LAeq.
    r.lafCorrection = r.k5 + r.k1;
    r.laeqCorrection = r.k5 + r.k1 + r.k3;
    return r;
}

void SpInfoChooseSigma1(SpInfoFormData& f, int item) {
    f.sigma1Item = Item(item);
    // Keeps both lists at item 0 or both off it. A body-worn sigma1 moves K1 from 0 to 1 but
    // leaves an earlier choice of 1 or 2 alone.
    if (f.sigma1Item != 0 && f.k1Item == 0)
        f.k1Item = 1;
    else if (f.sigma1Item == 0 && f.k1Item != 0)
        f.k1Item = 0;
}

void SpInfoChooseK1(SpInfoFormData& f, int item) {
    f.k1Item = Item(item);
    // The same rule from the other side. The field is set directly, not through
    // SpInfoChooseSigma1, so the two never call each other.
    if (f.k1Item != 0 && f.sigma1Item == 0)
        f.sigma1Item = 1;
    else if (f.k1Item == 0 && f.sigma1Item != 0)
        f.sigma1Item = 0;
}

std::string SpInfoMicrophoneText(const FormMicrophone& mic) {
    const std::string name = report::MicDisplayName(mic.name);
    return name.empty() ? "<Ingen vald>" : name;
}

std::string SpInfoClassText(int micClass) { return micClass == 1 ? "1" : micClass == 2 ? "2" : "<Okänt>"; }

void ApplySpInfoForm(const SpInfoFormData& f, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    const SpInfoResults r = ComputeSpInfo(f);
    SwedishParams p = GetSwedishParams(defaultInfo);
    p.k1 = r.k1;
    p.stayLevel1 = f.stayLevel1;
    p.stayLevel2 = f.stayLevel2;
    p.sigma1 = SpInfoSigma1(f.sigma1Item, f.mic.micClass);
    p.sigma2 = f.sigma2;
    p.audience = static_cast<std::uint8_t>(f.audience);
    p.highestLevel = f.highestLevel;
    p.positionLevel = f.positionLevel;
    SetSwedishParams(defaultInfo, p);
    defaultInfo.guideSelector = static_cast<std::uint32_t>(std::clamp(f.arrangement, 0, 3));
    record.uncertainty = r.mo;
    // Without a valid audience the limits are NaN, so the earlier warning levels stay in the
    // settings.
    if (f.audience >= 0 && f.audience <= 2) {
        record.lmaxWarningLevel = r.maxLaf;
        record.leqWarningLevel = r.maxLaeq;
    }
    record.leqCorrection = r.laeqCorrection;
    record.levelCorrection = r.lafCorrection;
    defaultInfo.guideline = leq::kGuidelineSwedish;
}
