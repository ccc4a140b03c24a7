/*
 * Checks the rules around starting and configuring a log, without a window or a real recording.
 * Form tests load a form from a SettingsRecord, change it, check it and apply it back, then look
 * at the record; file names and passwords are checked from tables of cases. Questions to the
 * outside are replaced: a lambda says which files exist and a RecordingPrompt collects the
 * messages. The guideline tests cover the weighting rule and the table of descriptors behind it.
 */
#include "log/LoggingControl.h"
#include "base/PasswordHash.h"
#include "log/Guidelines.h"
#include "log/LeqFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Takes the year and month as written and shifts them to the ranges of std::tm: Day(2008, 3, 5)
// gives tm_year 108 and tm_mon 2. The weekday is not worked out and stays 0.
std::tm Day(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// Takes the array by reference so that its size is known. The field is cleared first and at most
// size - 1 bytes are copied, so the text is always terminated and a longer one is cut.
void SetText(char (&field)[SettingsRecord::kTextSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// With an option on, ".leq" is removed in either case, the event and date are added and the
// extension is put back. A taken name gets the first free number from 1. With both options off the
// working name is used, and an old number is replaced: club(3) is taken and so is club(1), which
// leaves club(2). The Swedish guideline writes the date as 2008-03-05.
TEST(BuildLogFileName, AppendingAndNumbering) {
    struct Case {
        const char* chosen;
        const char* working;  // what the start form left
        bool appendEvent, appendDate;
        std::uint32_t guideline;
        std::set<std::string> existing;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\logs\\club.leq", "", true, false, 0, {}, "C:\\logs\\club - Gig.leq"},
        {"C:\\logs\\club.leq", "", true, false, 0, {"C:\\logs\\club - Gig.leq"}, "C:\\logs\\club - Gig(1).leq"},
        {"/logs/club.leq", "", true, false, 0, {"/logs/club - Gig.leq", "/logs/club - Gig(1).leq"},
         "/logs/club - Gig(2).leq"},
        {"D:\\a.LEQ", "", true, true, leq::kGuidelineBritish, {}, "D:\\a - Gig - Mar 5 2008.leq"},
        {"D:\\a.LEQ", "", true, true, leq::kGuidelineSwedish, {}, "D:\\a - Gig - 2008-03-05.leq"},
        {"/d/a.txt", "", false, true, 0, {}, "/d/a.txt - Mar 5 2008.leq"},  // only ".leq" is removed
        // Both options off: the name as typed, numbered only when it exists.
        {"/d/notes", "/d/notes", false, false, 0, {}, "/d/notes"},
        {"/d/club(3).leq", "/d/club(3).leq", false, false, 0, {"/d/club(3).leq", "/d/club(1).leq"},
         "/d/club(2).leq"},
        // A dot in a folder name is not the extension.
        {"/d/v1.2/club", "/d/v1.2/club", false, false, 0, {"/d/v1.2/club"}, "/d/v1.2/club(1).leq"},
    };
    for (const Case& c : cases) {
        SettingsRecord r;
        SetText(r.logFileName, c.chosen);
        SetText(r.workingLogFileName, c.working);
        r.appendEvent = c.appendEvent;
        r.appendStartDate = c.appendDate;
        LogInfoBlock info;
        info.guideline = c.guideline;
        SetTextField(info.event, "Gig");
        std::string name;
        // The set of existing names answers for the disk, so the cases need no files. The result
        // must also be stored as the working name in the settings.
        ASSERT_TRUE(BuildLogFileName(r, info, Day(2008, 3, 5), [&](const std::string& f) { return c.existing.count(f) > 0; },
                                     name))
            << c.chosen;
        EXPECT_EQ(name, c.expected);
        EXPECT_STREQ(r.workingLogFileName, c.expected);
    }
}

TEST(BuildLogFileName, TooLongIsRefused) {
    SettingsRecord r;
    LogInfoBlock info;
    SetTextField(info.event, "Gig");
    r.appendEvent = true;
    // No name is reported as taken, so no number adds to the length being tested.
    const auto none = [](const std::string&) { return false; };
    std::string name;
    // 246 + " - Gig" + ".leq" = 256 characters: still accepted; one more is not.
    SetText(r.logFileName, std::string(246, 'x'));
    EXPECT_TRUE(BuildLogFileName(r, info, Day(2008, 3, 5), none, name));
    EXPECT_EQ(name.size(), 256u);
    SetText(r.logFileName, std::string(247, 'x'));
    EXPECT_FALSE(BuildLogFileName(r, info, Day(2008, 3, 5), none, name));
}

// Follows one form from loading to applying. The last argument of LoadStartForm selects
// Fahrenheit, so 20 degrees Celsius shows as 68. The hour, interval and restart values checked
// first come from an untouched SettingsRecord.
TEST(StartForm, LoadCheckAndApply) {
    SettingsRecord r;
    SetText(r.logFileName, "/d/club.leq");
    LogInfoBlock info;
    SetTextField(info.event, "Gig");
    info.temperature = 20.0;
    StartFormData f = LoadStartForm(r, info, true);
    EXPECT_EQ(f.event, "Gig");
    EXPECT_DOUBLE_EQ(f.temperature, 68.0);
    EXPECT_EQ(f.startHour, 12);
    EXPECT_EQ(f.intervalMinutes, 15);
    EXPECT_EQ(f.restartHours, 24);
    EXPECT_EQ(f.fileName, "/d/club.leq");
    EXPECT_FALSE(StartFormEnablingFor(f).startTime);

    SetStartFormUnit(f, false);
    EXPECT_NEAR(f.temperature, 20.0, 1e-9);
    // Back to Fahrenheit, so the 212 entered next has to be stored as 100 degrees Celsius.
    SetStartFormUnit(f, true);
    f.temperature = 212.0;

    testsupport::RecordingPrompt prompt;
    f.fileName.clear();
    EXPECT_FALSE(CheckStartForm(f, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "You must select a filename!");

    f.fileName = "/d/gig.leq";
    f.schedulerEnabled = true;
    f.intervalEnabled = false;
    f.startHour = 8;
    f.startMinute = 30;
    // A zero interval passes the check here, since the interval is switched off, and is stored as
    // a repeat interval of 0.
    f.intervalMinutes = 0;
    f.restartHours = 2;
    f.place = "Hall";
    EXPECT_TRUE(CheckStartForm(f, prompt));
    ApplyStartForm(f, r, info);
    EXPECT_NEAR(info.temperature, 100.0, 1e-9);  // stored in degrees Celsius
    EXPECT_EQ(TextField(info.place), "Hall");
    // The start time is kept in seconds after midnight: 8 x 3600 + 30 x 60 = 30600. The restart
    // period is in seconds too, 2 x 3600 = 7200.
    EXPECT_EQ(r.scheduledStartTime, 30600u);
    EXPECT_FALSE(r.repeatSchedule());
    EXPECT_EQ(r.repeatInterval, 0u);
    EXPECT_TRUE(r.scheduleArmed);
    EXPECT_EQ(r.logRestartPeriod, 7200u);
    EXPECT_STREQ(r.logFileName, "/d/gig.leq");
    EXPECT_STREQ(r.workingLogFileName, "/d/gig.leq");
}

// The calls build on each other, so their order matters. The Lmax warning may not exceed the
// LCpeak warning: whichever is changed, the other follows when the order would break. Both stand
// at 110 when the uncertainty of 3 is taken off the three warnings, which gives 107 twice and 97
// for the Leq default of 100.
TEST(SettingsForm, Couplings) {
    SplLogFormData f;
    SplLogLeqCorrectionChanged(f, 2.5);
    EXPECT_DOUBLE_EQ(f.levelCorrection, 2.5);
    SplLogLmaxWarningChanged(f, 140.0);  // above LCpeak 135: LCpeak follows
    EXPECT_DOUBLE_EQ(f.lcPeakWarningLevel, 140.0);
    SplLogLcPeakWarningChanged(f, 110.0);  // below Lmax: Lmax follows
    EXPECT_DOUBLE_EQ(f.lmaxWarningLevel, 110.0);
    f.uncertainty = 3.0;
    SplLogSubtractUncertainty(f);
    EXPECT_DOUBLE_EQ(f.leqWarningLevel, 97.0);
    EXPECT_DOUBLE_EQ(f.lmaxWarningLevel, 107.0);
    EXPECT_DOUBLE_EQ(f.lcPeakWarningLevel, 107.0);
    EXPECT_EQ(ReportIntervalIndex(900), 7);
    EXPECT_EQ(ReportIntervalIndex(45), 0);
}

// The comparison of the two entries comes before the length check: "ab" with an empty second entry
// is also too short, yet the message is about the mismatch. Two empty entries pass when a password
// is stored, and nothing is checked when none is required.
TEST(SettingsForm, PasswordRules) {
    struct Case {
        bool require, stored;
        const char *p1, *p2;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {true, false, "abcd", "abcd", true, nullptr},
        {true, false, "abcd", "abce", false, "Both passwords must be the same!"},
        {true, false, "abc", "abc", false, "You must enter a password with at least 4 characters!"},
        {true, false, "", "", false, "You must enter a password with at least 4 characters!"},
        {true, true, "", "", true, nullptr},  // keeps the stored password
        {true, true, "ab", "", false, "Both passwords must be the same!"},
        {true, false, "åäöü", "åäöü", true, nullptr},  // characters, not bytes
        {false, false, "x", "y", true, nullptr},
    };
    for (const Case& c : cases) {
        SplLogFormData f;
        f.requirePassword = c.require;
        f.passwordStored = c.stored;
        f.password = c.p1;
        f.password2 = c.p2;
        testsupport::RecordingPrompt prompt;
        EXPECT_EQ(CheckSplLogForm(f, prompt), c.ok) << c.p1 << "/" << c.p2;
        if (c.message) {
            ASSERT_EQ(prompt.messages.size(), 1u);
            EXPECT_EQ(prompt.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(prompt.messages.empty());
        }
    }
}

// One form is applied three times to the same record: empty entries keep the hash, a new password
// replaces it, and switching the requirement off clears it.
TEST(SettingsForm, ApplyKeepsReplacesOrClearsTheHash) {
    SettingsRecord r;
    ASSERT_TRUE(SetStopPassword(r, "first"));
    SplLogFormData f = LoadSplLogForm(r);
    EXPECT_TRUE(f.passwordStored);
    EXPECT_TRUE(f.password.empty());  // the stored text cannot be shown

    f.requirePassword = true;
    ASSERT_TRUE(ApplySplLogForm(f, r));
    EXPECT_TRUE(VerifyStopPassword(r, "first"));

    f.password = f.password2 = "second";
    f.showCorrected = false;
    ASSERT_TRUE(ApplySplLogForm(f, r));
    EXPECT_TRUE(VerifyStopPassword(r, "second"));
    EXPECT_FALSE(VerifyStopPassword(r, "first"));
    // Looks for the prefix at position 0, which is how the encoded form of an Argon2id hash
    // begins.
    EXPECT_EQ(std::string(r.stopPasswordHash).rfind("$argon2id", 0), 0u);
    // The form asks whether to show corrected values while the record stores whether to hide them,
    // so the flag is inverted.
    EXPECT_TRUE(r.hideCorrected);
    ClearPasswordEntries(f);
    EXPECT_TRUE(f.password.empty());

    f.requirePassword = false;
    ASSERT_TRUE(ApplySplLogForm(f, r));
    EXPECT_EQ(r.stopPasswordHash[0], '\0');
}

// A null result means the weighting is accepted. In slave mode the British and Swedish guidelines
// refuse the indices 2 and 6, while index 0 passes. Refusals are compared by their opening words,
// so the rest of the text may change.
TEST(GuidelineRule, AWeighting) {
    struct Case {
        std::uint32_t guideline;
        bool slave;
        int weighting;
        const char* refusal;  // prefix
    };
    const Case cases[] = {
        {leq::kGuidelineBritish, true, 2, "British guideline require"},
        {leq::kGuidelineSwedish, true, 6, "SP INFO guidline require"},
        {leq::kGuidelineBritish, true, 0, nullptr},
        {leq::kGuidelineBritish, false, 2, nullptr},  // outside slave mode the weighting is set instead
        {leq::kGuidelineGeneric, true, 2, nullptr},
    };
    for (const Case& c : cases) {
        const char* r = GuidelineWeightingRefusal(c.guideline, c.slave, c.weighting);
        if (c.refusal) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(std::string(r).rfind(c.refusal, 0), 0u);
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
    EXPECT_TRUE(GuidelineNeedsAWeighting(leq::kGuidelineSwedish));
    EXPECT_FALSE(GuidelineNeedsAWeighting(leq::kGuidelineGeneric));
}

// The table answers for every stored value: one descriptor an id, unknown
// ids read as generic, and the stored revisions a new log can be given are
// the ones the page and the CLI offer.
TEST(GuidelineTable, OneDescriptorPerIdAndUnknownIsGeneric) {
    std::set<std::uint32_t> ids;
    std::set<std::string> words;
    for (const guideline::Descriptor& d : guideline::All()) {
        EXPECT_TRUE(ids.insert(d.id).second) << d.id;
        // Comparing addresses proves that the lookup returns the table's own entry; a second entry
        // with the same id would fail here.
        EXPECT_EQ(&guideline::Of(d.id), &d);
        // A guideline is offered in both the list and the command line, or in neither.
        EXPECT_EQ(d.listItem != nullptr, d.cliWord != nullptr) << d.name;
        if (d.cliWord) {
            EXPECT_TRUE(words.insert(d.cliWord).second) << d.cliWord;
        }
    }
    // No descriptor has the id 7, so the lookup falls back to the generic one.
    EXPECT_EQ(guideline::Of(7).id, leq::kGuidelineGeneric);
    EXPECT_TRUE(guideline::KeepsRollingLeq(leq::kGuidelineBritish));
    EXPECT_FALSE(guideline::KeepsRollingLeq(leq::kGuidelineSwedish));
    EXPECT_TRUE(guideline::IsSwedishText(leq::kGuidelineSwedishFirst));
    EXPECT_EQ(guideline::Of(leq::kGuidelineSwedishFirst).listItem, nullptr);  // read only
}

}  // namespace
