/*
 * Works the guideline forms and the printout comment form as a user would. A callback handed to
 * WhenModal reads and fills fields and presses a button while the call that opened the dialog is
 * still waiting, so it has to be set up before that call. Afterwards the tests compare the
 * settings record and the log info block with what was entered: OK writes the results back, Cancel
 * leaves them alone. The table tests go through guideline::All() without filling in a form, and
 * the last test shows two forms without a modal loop to measure a field.
 */
#include "report/ui/CGuidelineDialogs.h"
#include "report/ui/GuidelineDialogs.h"
#include "log/Guidelines.h"
#include "base/ui/GSpinButtons.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnv.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Whether the field shows its whole text: the room inside its frame and
// margins, as the line edit paints it, against the text's width.
bool ShowsWholeText(QLineEdit* field) {
    QStyleOptionFrame option;
    option.initFrom(field);
    // initFrom() fills in only the general widget state, so the frame width has to be set here;
    // otherwise the style would reckon the contents without a frame.
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    const QRect inner = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins m = field->textMargins();
    const int room = inner.width() - m.left() - m.right() - 2 * 2;  // the line edit's own margin each side
    // With an inner width of 150 and no text margins the room is 146: a text 146 pixels wide
    // passes, one of 147 fails.
    return room >= field->fontMetrics().horizontalAdvance(field->text());
}

// A guideline whose page button is enabled has a form to open, and only those.
TEST(GuidelineDialogTable, AFormForEveryGuidelineThatOffersOne) {
    for (const guideline::Descriptor& d : guideline::All())
        EXPECT_EQ(HasGuidelineDialog(d.id), d.settingsForm) << d.name;
    SettingsRecord record{};
    LogInfoBlock info{};
    // The generic guideline has no form, so the call returns false at once and the null parent is
    // never needed by a dialog.
    EXPECT_FALSE(RunGuidelineDialog(leq::kGuidelineGeneric, nullptr, record, info));
}

// Only the SP INFO form readies the template: its sigma 2 of 0 opens at 1.0.
// The guidelines' parameters share one area, so any other guideline's block
// stays as it was.
TEST(GuidelineDialogTable, OnlyTheSpInfoFormReadiesTheTemplate) {
    for (const guideline::Descriptor& d : guideline::All()) {
        LogInfoBlock info{};
        BritishParams bp{};
        bp.periodLength = 900;
        bp.rollingLength = 3600;
        SetBritishParams(info, bp);
        // Read back from the shared area, so the other Swedish fields hold whatever the British
        // values left there; only sigma 2 gets a known value.
        SwedishParams sp = GetSwedishParams(info);
        sp.sigma2 = 0.0;
        SetSwedishParams(info, sp);
        // Copied after both parameter sets are written, so any difference found later comes from
        // PrepareGuidelineDialog alone.
        const LogInfoBlock before = info;
        PrepareGuidelineDialog(d.id, info);
        if (d.id == leq::kGuidelineSwedish)
            EXPECT_DOUBLE_EQ(GetSwedishParams(info).sigma2, 1.0);
        else
            EXPECT_TRUE(info == before) << d.name;
    }
}

}  // namespace

TEST(PrintoutCommentTest, OkStoresAtMost4095CharactersAndCancelNothing) {
    TestApp();
    CPrintoutComment dlg;
    std::string comment = "first line\nsecond";
    WhenModal([](QDialog& d) {
        auto& c = static_cast<CPrintoutComment&>(d);
        EXPECT_EQ(c.Field()->toPlainText(), QStringLiteral("first line\nsecond"));
        Click(d, QStringLiteral("Clear"));
        EXPECT_TRUE(c.Field()->toPlainText().isEmpty());
        // 5000 characters go in and 4095 come out: the limit is applied when OK stores the text,
        // whatever the field itself accepts.
        c.Field()->setPlainText(QString(5000, QLatin1Char('x')));
        Click(d, QStringLiteral("OK"));
    });
    ASSERT_TRUE(dlg.EditComment(comment));
    EXPECT_EQ(comment.size(), 4095u);

    WhenModal([](QDialog& d) {
        static_cast<CPrintoutComment&>(d).Field()->setPlainText(QStringLiteral("changed"));
        Click(d, QStringLiteral("Cancel"));
    });
    // The second run starts from the 4095 stored characters; had Cancel stored "changed", the size
    // would be 7.
    EXPECT_FALSE(dlg.EditComment(comment));
    EXPECT_EQ(comment.size(), 4095u);
}

TEST(BritishGuideTest, ShowsTheClassUncertaintyAndOkWritesCancelDoesNot) {
    TestApp();
    SettingsRecord record;
    // Class 2 on the first channel is what makes the form show an uncertainty of 1.5, which OK
    // then stores in the record.
    record.micClass[0] = 2;
    std::strcpy(record.channelTitle[0], "Tarnvik m40 s77");
    LogInfoBlock info;
    const SettingsRecord before = record;
    CBritishGuide dlg;
    WhenModal([](QDialog& d) {
        auto& b = static_cast<CBritishGuide&>(d);
        EXPECT_EQ(b.UncertaintyField()->text(), QStringLiteral("1.5"));
        EXPECT_EQ(b.ClassField()->text(), QStringLiteral("2"));
        EXPECT_EQ(b.MicrophoneField()->text(), QStringLiteral("Tarnvik m40 s77"));
        // The period is changed before Cancel, so the unchanged record below shows that edits stay
        // in the form until OK.
        b.PeriodField()->SetValue(20);
        Click(d, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(dlg.Edit(record, info));
    EXPECT_EQ(std::memcmp(&record.periodLength, &before.periodLength, sizeof record.periodLength), 0);
    EXPECT_EQ(info.guideline, 0u);

    WhenModal([](QDialog& d) {
        auto& b = static_cast<CBritishGuide&>(d);
        b.PeriodField()->SetValue(20);
        b.RollingField()->SetValue(45);
        Click(d, QStringLiteral("OK"));
    });
    ASSERT_TRUE(dlg.Edit(record, info));
    // The form takes minutes and the records hold seconds: 20 * 60 = 1200 for the period and 45 *
    // 60 = 2700 for the rolling length.
    EXPECT_EQ(record.periodLength, 1200u);
    EXPECT_EQ(GetBritishParams(info).rollingLength, 2700u);
    EXPECT_DOUBLE_EQ(record.uncertainty, 1.5);
    EXPECT_EQ(info.guideline, leq::kGuidelineBritish);
}

TEST(SpInfoDialogTest, FieldsFollowTheRulesAndOkStoresTheResults) {
    TestApp();
    SettingsRecord record;
    LogInfoBlock info;
    SwedishParams p;
    p.sigma2 = 1.0;
    p.audience = 2;
    SetSwedishParams(info, p);
    CSPINFO2007Dlg dlg;
    // The steps build on each other, since each list or field change recalculates the outputs. The
    // first four checks need the values as loaded, before sigma 1 is changed.
    WhenModal([](QDialog& d) {
        auto& s = static_cast<CSPINFO2007Dlg&>(d);
        // The sum is 0.5625 + 1.0 = 1.5625, its root 1.25, and twice that gives the 2.5 shown.
        EXPECT_EQ(s.Output("mo")->text(), QStringLiteral("2.5"));  // 0.75² + 1.0
        EXPECT_EQ(s.Output("maxLaf")->text(), QStringLiteral("108"));
        EXPECT_EQ(s.Output("maxLaeq")->text(), QStringLiteral("88"));
        EXPECT_EQ(s.Output("mic")->text(), QStringLiteral("<Ingen vald>"));
        // Moving audience: K3 fields shown, K6 labels.
        EXPECT_FALSE(s.StayField1()->isHidden());
        EXPECT_EQ(s.HighestLabel()->text(), QStringLiteral("K6-Positionskorrektion: Rätt position (dB)"));
        s.Sigma1List()->setCurrentIndex(1);  // body-worn: K1 follows
        EXPECT_EQ(s.K1List()->currentIndex(), 1);
        // Highest level minus position level is 106 - 100 = 6 dB, the first term of both
        // corrections below.
        s.HighestField()->SetValue(106);
        s.PositionField()->SetValue(100);
        EXPECT_FALSE(s.WarningGroup()->isHidden());
        s.StayField1()->SetValue(100);
        s.StayField2()->SetValue(96);  // d = 4: K3 -1.0
        EXPECT_EQ(s.Output("laeq")->text(), QStringLiteral("2.5"));  // 6 - 2.5 - 1.0
        // The LAF result leaves K3 out: 6 - 2.5 = 3.5, one dB above the LAeq result.
        EXPECT_EQ(s.Output("laf")->text(), QStringLiteral("3.5"));
        s.ArrangementList()->setCurrentIndex(2);  // seated: K3 hidden, K5 labels, no warning
        EXPECT_TRUE(s.StayField1()->isHidden());
        EXPECT_TRUE(s.WarningGroup()->isHidden());
        EXPECT_EQ(s.HighestLabel()->text(), QStringLiteral("K5-Avståndskorrektion: Högsta nivå (dB)"));
        Click(d, QStringLiteral("OK"));
    });
    ASSERT_TRUE(dlg.Edit(record, info));
    EXPECT_EQ(info.guideline, leq::kGuidelineSwedish);
    EXPECT_EQ(info.guideSelector, 2u);
    // The stay fields still hold 100 and 96 from the moving case, so 3.5 rather than 2.5 shows
    // that hidden fields no longer count.
    EXPECT_DOUBLE_EQ(record.leqCorrection, 6.0 - 2.5);  // seated: no K3
    EXPECT_DOUBLE_EQ(record.levelCorrection, 6.0 - 2.5);
    EXPECT_DOUBLE_EQ(GetSwedishParams(info).k1, -2.5);
}

// Uses a longer name than the other tests, since a field that is too narrow would cut off the
// serial number at the end.
TEST(GuidelineDialogs, TheMicrophoneFieldShowsTheWholeName) {
    TestApp();
    SettingsRecord record;
    record.micClass[0] = 1;
    std::strcpy(record.channelTitle[0], "Tarnvik m740 s2404117");
    LogInfoBlock info;
    CBritishGuide british;
    british.Load(LoadBritishForm(record, info));
    british.show();
    // The layout gives the field its final width only once the show events are handled; measured
    // earlier, the width would mean nothing.
    QApplication::processEvents();
    EXPECT_EQ(british.MicrophoneField()->text(), QStringLiteral("Tarnvik m740 s2404117"));
    EXPECT_TRUE(ShowsWholeText(british.MicrophoneField())) << british.MicrophoneField()->width();

    CSPINFO2007Dlg swedish;
    swedish.Load(LoadSpInfoForm(info, record));
    swedish.show();
    QApplication::processEvents();
    EXPECT_EQ(swedish.Output("mic")->text(), QStringLiteral("Tarnvik m740 s2404117"));
    EXPECT_TRUE(ShowsWholeText(swedish.Output("mic"))) << swedish.Output("mic")->width();
}
