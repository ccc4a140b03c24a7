/*
 * Checks the calculations behind the Swedish and British guideline forms without any window. Form
 * data is loaded from a log's info block and the settings record, changed as a user would change
 * it, computed, and applied back to both. The Swedish tests cover corrections, uncertainty and
 * limits, and the links between the two microphone lists; the British one covers minutes against
 * seconds, clamping and fixed warning levels.
 */
#include "report/GuidelineForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string Fixed0(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0lf", v);
    return buf;
}

// Arrangement 0 with sigma2 at 1 dB; the other fields keep their defaults.
SpInfoFormData Moving() {
    SpInfoFormData f;
    f.arrangement = 0;
    f.sigma2 = 1.0;
    return f;
}

}  // namespace

TEST(SpInfoForm, K3FollowsTheStayLevelDifference) {
    struct Case {
        int arrangement;
        double pos1, pos2, k3;
    };
    // The rows sit on the edges of the steps: a difference of 1.5 dB gives 0, while 2 already
    // gives -1. After that the upper edge belongs to the lower step: 4 is still -1 and 4.5 is
    // -1.5, 6 is still -1.5, 20 is still -2.5 and 20.5 is -3. Arrangements 2 and 3 have no K3,
    // whatever the levels.
    const Case cases[] = {
        {0, 100, 98.5, 0.0}, {0, 100, 98, -1.0}, {0, 100, 96, -1.0},  {0, 100, 95.5, -1.5}, {0, 100, 94, -1.5},
        {1, 100, 91, -2.0},  {0, 100, 80, -2.5}, {0, 100, 79.5, -3.0}, {2, 95, 90, 0.0},    {3, 100, 80, 0.0},
    };
    for (const Case& c : cases) {
        SpInfoFormData f = Moving();
        f.arrangement = c.arrangement;
        f.stayLevel1 = c.pos1;
        f.stayLevel2 = c.pos2;
        const SpInfoResults r = ComputeSpInfo(f);
        EXPECT_DOUBLE_EQ(r.k3, c.k3) << c.arrangement << " " << c.pos1 << "-" << c.pos2;
        EXPECT_EQ(r.showK3, c.arrangement <= 1);
        EXPECT_DOUBLE_EQ(r.laeqCorrection, r.k5 + r.k1 + r.k3);
    }
}

TEST(SpInfoForm, LimitsAreTheAudienceClassLessMo) {
    SpInfoFormData f = Moving();
    f.audience = 2;
    f.sigma1Item = 0;  // class 0 microphone: 0.75 dB
    f.sigma2 = 1.0;    // S = 0.5625 + 1.0, MO = 2.5
    const SpInfoResults r = ComputeSpInfo(f);
    // MO is twice the root of S: 2 * sqrt(1.5625) = 2 * 1.25. The limits of this audience class
    // are 110 and 90 dB before MO is taken off.
    EXPECT_DOUBLE_EQ(r.mo, 2.5);
    EXPECT_DOUBLE_EQ(r.maxLaf, 107.5);
    EXPECT_DOUBLE_EQ(r.maxLaeq, 87.5);
    EXPECT_EQ(Fixed0(r.maxLaf), "108");
    EXPECT_EQ(Fixed0(r.maxLaeq), "88");

    f.arrangement = 1;  // outdoors: sigma3 counts a tenth
    f.highestLevel = 101;
    f.positionLevel = 96;
    const SpInfoResults outdoor = ComputeSpInfo(f);
    // 101 - 96 = 5 dB, of which a tenth, 0.5, joins the 1.5625 under the root; MO becomes about
    // 2.87.
    EXPECT_DOUBLE_EQ(outdoor.sigma3, 5.0);
    EXPECT_DOUBLE_EQ(outdoor.mo, 2.0 * std::sqrt(0.5 + 1.5625));
    EXPECT_FALSE(outdoor.showWarning);  // 5 dB is not above 5
    f.highestLevel = 102;
    EXPECT_TRUE(ComputeSpInfo(f).showWarning);
    // The levels still differ by 6 dB, so only the arrangement can switch the warning off.
    f.arrangement = 2;
    EXPECT_FALSE(ComputeSpInfo(f).showWarning);  // seated audiences have no K6 warning
    EXPECT_STREQ(ComputeSpInfo(f).levelLabel1, "K5-Avståndskorrektion: Högsta nivå (dB)");
}

// Item 0 of each list belongs to the stand; sigma1 item 1 goes with K1 items 1 and 2. Choosing in
// one list moves the other only when the pair no longer fits, so K1 item 2 leaves sigma1 at 1.
TEST(SpInfoForm, MicrophoneListsAreLinked) {
    SpInfoFormData f = Moving();
    SpInfoChooseSigma1(f, 1);  // a body-worn microphone cannot sit on a stand
    EXPECT_EQ(f.k1Item, 1);
    SpInfoChooseK1(f, 2);
    EXPECT_EQ(f.sigma1Item, 1);
    SpInfoChooseK1(f, 0);
    EXPECT_EQ(f.sigma1Item, 0);
    SpInfoChooseK1(f, 1);
    EXPECT_EQ(f.sigma1Item, 1);
    SpInfoChooseSigma1(f, 0);
    EXPECT_EQ(f.k1Item, 0);
    EXPECT_STREQ(SpInfoSigma1Text(1, 1), " Personburen mikrofon ficka (1.2dB)");
    EXPECT_STREQ(SpInfoSigma1Text(1, 2), " Personburen mikrofon ficka (1.3dB)");
}

TEST(SpInfoForm, OpensAtTheStoredValuesAndOkStoresThem) {
    LogInfoBlock info;
    SwedishParams p;
    p.k1 = -1.0;
    p.sigma1 = 1.3;
    p.sigma2 = 0.0;  // never stored: opens at 1
    p.audience = 1;
    p.highestLevel = 104;
    p.positionLevel = 100;
    SetSwedishParams(info, p);
    info.guideSelector = 1;
    SettingsRecord record;
    // The class decides which sigma1 the body-worn item stands for: 1.3 dB in class 2, which is
    // how the stored 1.3 finds item 1.
    record.micClass[0] = 2;
    SpInfoFormData f = LoadSpInfoForm(info, record);
    EXPECT_EQ(f.k1Item, 2);
    EXPECT_EQ(f.sigma1Item, 1);
    EXPECT_DOUBLE_EQ(f.sigma2, 1.0);
    EXPECT_EQ(f.arrangement, 1);

    p.sigma2 = 0.4;
    SetSwedishParams(info, p);
    f = LoadSpInfoForm(info, record);
    EXPECT_DOUBLE_EQ(f.sigma2, 0.4);
    ApplySpInfoForm(f, record, info);
    const SpInfoResults r = ComputeSpInfo(f);
    EXPECT_EQ(info.guideline, leq::kGuidelineSwedish);
    EXPECT_DOUBLE_EQ(record.uncertainty, r.mo);
    // Audience class 1 starts from 110 and 97 dB, and both warning levels are lowered by MO.
    EXPECT_DOUBLE_EQ(record.lmaxWarningLevel, 110.0 - r.mo);
    EXPECT_DOUBLE_EQ(record.leqWarningLevel, 97.0 - r.mo);
    // 104 - 100 gives 4 dB for the distance, K1 takes 1 off and K3 adds nothing, so both
    // corrections are 3 dB.
    EXPECT_DOUBLE_EQ(record.leqCorrection, 4.0 - 1.0);
    EXPECT_DOUBLE_EQ(record.levelCorrection, 4.0 - 1.0);
    const SwedishParams stored = GetSwedishParams(info);
    EXPECT_DOUBLE_EQ(stored.sigma1, 1.3);
    EXPECT_DOUBLE_EQ(stored.sigma2, 0.4);
}

// The form works in minutes and the stored values are seconds: 900 opens as 15, and 30 is stored
// as 1800. A rolling length of 0 opens at the minimum of 1 minute.
TEST(BritishForm, OkStoresPeriodsFixedLevelsAndTheClassUncertainty) {
    SettingsRecord record;
    std::strcpy(record.channelTitle[0], "mics/Tarnvik m40 s1234.cal");
    record.micClass[0] = 2;
    record.periodLength = 900;
    LogInfoBlock info;
    BritishParams bp;
    bp.rollingLength = 0;  // a template that never had a rolling window
    SetBritishParams(info, bp);
    BritishFormData f = LoadBritishForm(record, info);
    EXPECT_EQ(f.periodMinutes, 15);
    EXPECT_EQ(f.rollingMinutes, 1);
    EXPECT_EQ(BritishMicrophoneText(f.mic), "Tarnvik m40 s1234");
    EXPECT_EQ(BritishClassText(f.mic.micClass), "2");
    f.periodMinutes = 999;  // the spin field stops at 480
    f.rollingMinutes = 30;
    ApplyBritishForm(f, record, info);
    // The period goes to the settings record and the info block alike; the two must agree.
    EXPECT_EQ(record.periodLength, 480u * 60u);
    EXPECT_EQ(GetBritishParams(info).periodLength, 480u * 60u);
    EXPECT_EQ(GetBritishParams(info).rollingLength, 1800u);
    EXPECT_DOUBLE_EQ(record.uncertainty, 1.5);
    // Fixed levels: unlike the Swedish form, the 1.5 dB uncertainty of class 2 is not taken off.
    EXPECT_DOUBLE_EQ(record.lcPeakWarningLevel, 140.0);
    EXPECT_DOUBLE_EQ(record.leqWarningLevel, 107.0);
    EXPECT_EQ(info.guideline, leq::kGuidelineBritish);
    EXPECT_EQ(BritishMicrophoneText(FormMicrophone{}), "<None selected>");
    EXPECT_DOUBLE_EQ(BritishUncertainty(1), 1.0);
    EXPECT_DOUBLE_EQ(BritishUncertainty(0), 0.0);
}
