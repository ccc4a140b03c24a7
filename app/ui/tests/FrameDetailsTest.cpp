// What users met in the main window: the status bar's message pane at 800
// pixels, the greyed weighting list in slave mode, Export Log with its
// report interval, encoding and refusal to write over the log, the print
// comment kept between runs, and the Log Information page at the demo's size.

#include "base/Codepage.h"
#include "app/ui/tests/ShellTestSupport.h"
#include "display/ui/CMeterToolbar.h"
#include "tests/support/ModalDriver.h"
#include "report/ExportText.h"
#include "report/ui/CExportLogDlg.h"
#include "display/ui/CSTabCtrl.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace shelltest;
using testsupport::TempDir;

namespace {

// Drives the main frame through its commands and modal dialogs and compares what the user would
// see or find on disk. A modal dialog holds up the call that opens it, so the tests queue an
// answer with WhenModal first and send the command afterwards. The export tests compare file
// contents byte for byte, the tool tip tests switch slave mode with command 32880, and the comment
// test runs two Shells in turn over one settings folder. The remaining tests resize the frame and
// measure the widgets.
std::string ReadBytes(const std::string& path) { return testsupport::ReadWholeFile(path); }

// Answers the Export Log dialog: types a name in the log's folder (where the
// dialog opens), picks the encoding, clicks Save. `overwrite`: the dialog's own
// question about an existing file is answered Yes.
void AnswerExportDialog(const std::string& fileName, const QString& encoding, bool overwrite = false) {
    // Captured by value, since this helper returns before the export command opens the dialog, and
    // its parameters are gone by then.
    WhenModal([=](QDialog& dlg) {
        auto* exportDlg = qobject_cast<CExportLogDlg*>(&dlg);
        ASSERT_NE(exportDlg, nullptr) << dlg.metaObject()->className();
        EXPECT_EQ(exportDlg->EncodingList()->currentText(), "Windows-1252") << "the default";
        EXPECT_EQ(exportDlg->nameFilters(), QStringList{QStringLiteral("Ascii Log (*.txt)")});
        EXPECT_EQ(exportDlg->defaultSuffix(), QStringLiteral("txt"));
        auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // The field is cleared first so that the typed name does not join a proposed one.
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(fileName));
        QComboBox* list = exportDlg->EncodingList();
        list->setCurrentIndex(list->findText(encoding));
        // Queued before Save is clicked, because the question opens inside that click and would
        // otherwise wait with no answer.
        if (overwrite)
            WhenModal([](QDialog& question) { Click(question, "&Yes"); });
        // The accepting button ("&Save").
        auto* buttons = dlg.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // The button is found by its role, so the lookup does not depend on its caption.
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                QTest::mouseClick(b, Qt::LeftButton);
    });
}

// Settings read at the start and written back, in the caller's settings folder.
CMainViewCore::Options KeptOptions() {
    // Starts from the quiet options and turns only loading and saving on. Shells that are to share
    // a store need one ScopedSettingsDir that outlives them.
    CMainViewCore::Options o = QuietOptions();
    o.loadSettings = true;
    o.saveSettings = true;
    return o;
}

}  // namespace

TEST(FrameStatusBar, TheMessagePaneComesFirstAt800Pixels) {
    Shell s;
    s.frame->resize(800, 600);
    s.frame->show();
    const QString text = "The device has not answered for 120 s";
    s.view().ShowDeviceStatus(text.toStdString());
    QCoreApplication::processEvents();
    const QLabel* message = s.frame->PaneLabel(CMainFrame::kMessage);
    // If the frame's minimum width were above 800, it would have refused the resize, and the pane
    // would be measured with more room than intended.
    ASSERT_EQ(s.frame->width(), 800);
    EXPECT_GE(message->contentsRect().width(), message->fontMetrics().horizontalAdvance(message->text()))
        << "the message is cut";

    // With room to spare, a cursor pane in use keeps the width of its sizing text.
    s.frame->resize(1400, 600);
    // The short text must not shrink the pane: it is measured against the longer sizing text, so
    // the width does not jump as the frequency changes.
    s.frame->SetPaneText(CMainFrame::kFreq, "Freq: 1.0 Hz");
    QCoreApplication::processEvents();
    const QLabel* freq = s.frame->PaneLabel(CMainFrame::kFreq);
    EXPECT_GE(freq->width(), freq->fontMetrics().horizontalAdvance("Freq: 99999.9 Hz"));
}

TEST(FrameMeterToolbar, TheGreyedWeightingListSaysWhyInSlaveMode) {
    Shell s;
    s.frame->show();
    QComboBox* list = s.frame->MeterToolbar().WeightingList();
    ASSERT_FALSE(list->isEnabled()) << "slave mode at start";
    // The event is sent straight to the list, which spares the test a real mouse pointer and the
    // hover delay.
    QHelpEvent help(QEvent::ToolTip, list->rect().center(), list->mapToGlobal(list->rect().center()));
    QApplication::sendEvent(list, &help);
    const QString own = "The weighting choice for L/Lmax and Leq";
    EXPECT_EQ(QToolTip::text(), own + "\n" + QString::fromUtf8(kSlaveModeWeightingTip));

    s.frame->Action(32880)->trigger();  // Slave Mode off
    ASSERT_TRUE(list->isEnabled());
    EXPECT_EQ(list->toolTip(), own);
    // Command 32880 is a toggle, so the second trigger brings slave mode back, and the reason must
    // return to the tip with it.
    s.frame->Action(32880)->trigger();
    EXPECT_EQ(list->toolTip(), own + "\n" + QString::fromUtf8(kSlaveModeWeightingTip));
    // Qt shows one tool tip for the whole application, so it is taken down before another test
    // reads the text.
    QToolTip::hideText();
}

TEST(FrameSetupMenu, TheGreyedCalibrationSaysWhyInSlaveMode) {
    Shell s;
    s.frame->show();
    QAction* calibrate = s.frame->Action(ViewCommand::CalibrateMicrophone);
    ASSERT_NE(calibrate, nullptr);
    // Brings the action's state up to date before it is read. After the later triggers the test
    // makes no such call, so there the state and the tip must follow the command by themselves.
    s.frame->UpdateCommandUI();
    ASSERT_FALSE(calibrate->isEnabled()) << "slave mode at start";
    const QString own = "Calibrate Microphone";
    const QString greyed = own + "\n" + QString::fromUtf8(kSlaveModeCalibrationTip);
    EXPECT_EQ(calibrate->toolTip(), greyed);
    EXPECT_TRUE(QString::fromUtf8(kSlaveModeCalibrationTip).startsWith("Slave mode is on: "));

    // Hovering the greyed item in the open menu shows it.
    QMenu* menu = nullptr;
    // Looks for the menu that holds the action instead of naming it. Submenus are found too, as
    // findChildren searches the whole tree.
    for (QMenu* m : s.frame->menuBar()->findChildren<QMenu*>())
        if (m->actions().contains(calibrate))
            menu = m;
    ASSERT_NE(menu, nullptr);
    menu->popup(s.frame->mapToGlobal(QPoint(40, 40)));
    // The menu must be laid out before actionGeometry can give the place of the item.
    ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }, 2000));
    const QPoint at = menu->actionGeometry(calibrate).center();
    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
    // A QMenu shows the tips of its actions only when its toolTipsVisible property is set, so the
    // action having the right tip is not enough. This event checks what the menu really displays.
    QApplication::sendEvent(menu, &help);
    EXPECT_EQ(QToolTip::text(), greyed);
    QToolTip::hideText();
    menu->hide();

    s.frame->Action(32880)->trigger();  // Slave Mode off
    ASSERT_TRUE(calibrate->isEnabled());
    EXPECT_EQ(calibrate->toolTip(), own);
    s.frame->Action(32880)->trigger();
    EXPECT_EQ(calibrate->toolTip(), greyed);
}

TEST(FrameExportLog, UsesTheReportIntervalAndTheChosenEncoding) {
    TempDir dir;
    Shell s;
    s.frame->show();
    const std::string logPath = WriteLog(dir.file("night.leq"), 12);
    ASSERT_TRUE(s.core().OpenLogForViewing(logPath, LogText::OpenFailed));
    // Set on the live settings after the log is open. The command has to pick the value up from
    // there, since the dialog answer does not mention an interval.
    s.core().Settings().record.reportInterval = 30;

    const struct {
        const char* encoding;
        ExportEncoding expected;
    } cases[] = {{"Windows-1252", ExportEncoding::Windows1252}, {"UTF-8", ExportEncoding::Utf8}};
    // Both rounds export the same log, so a difference between the two files comes from the
    // encoding alone.
    for (const auto& c : cases) {
        const std::string name = std::string("night-") + c.encoding + ".txt";
        const std::string out = dir.file(name);
        AnswerExportDialog(name, c.encoding);
        s.frame->OnCommand(FrameCommand::ExportLog);
        const std::string bytes = ReadBytes(out);
        ASSERT_FALSE(bytes.empty()) << c.encoding;

        // The same bytes as the core writes for that interval and encoding.
        ReportViewState view;
        view.reportInterval = 30;
        view.exportEncoding = c.expected;
        const std::string expected = dir.file("expected.txt");
        // The reference file is written from the same log with 30 as the interval, both in the
        // view state and as an argument.
        ASSERT_TRUE(ExportText(s.core().Log(), view, expected, false, 30, false));
        EXPECT_EQ(bytes, ReadBytes(expected)) << c.encoding;
        // Here only the argument changes, from 30 to 0. If this file were equal too, the
        // comparison above could not tell whether the command honoured the interval.
        ASSERT_TRUE(ExportText(s.core().Log(), view, expected, false, 0, false));
        EXPECT_NE(bytes, ReadBytes(expected)) << "the interval made no difference";

        // UTF-8 writes the degree sign as the two bytes C2 B0, while Windows-1252 needs only B0.
        // The searched sequence must therefore appear in the first case and be absent in the
        // second.
        const bool utf8 = c.expected == ExportEncoding::Utf8;
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // C would become part of it.
        EXPECT_EQ(bytes.find("\xC2\xB0"
                             "C") != std::string::npos,
                  utf8)
            << "the degree sign";
        EXPECT_NE(bytes.find("\r\n"), std::string::npos) << "CR LF in both";
        // With a start position of 0, rfind can match only at the very beginning, so any other
        // result means that the file does not open with the mark.
        EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    }
    EXPECT_TRUE(s.prompt.messages.empty());
}

TEST(FrameExportLog, RefusesToWriteOverTheLogItself) {
    TempDir dir;
    Shell s;
    s.frame->show();
    const std::string logPath = WriteLog(dir.file("night.leq"), 3);
    const std::string link = dir.file("link.txt");
    // The link has another name but leads to the log, so a check that merely compares path texts
    // would let the export through.
    std::filesystem::create_symlink(logPath, link);
    ASSERT_TRUE(s.core().OpenLogForViewing(logPath, LogText::OpenFailed));
    const std::string before = ReadBytes(logPath);

    for (const std::string target : {"night.leq", "link.txt"}) {
        // Emptied for each target, so the single message expected below belongs to this round.
        s.prompt.messages.clear();
        // Both targets exist, so the dialog asks about overwriting first. Yes is answered to reach
        // the program's own refusal behind it. The name night.leq keeps its ending, as the default
        // suffix is added only to names without one.
        AnswerExportDialog(target, "Windows-1252", true);
        s.frame->OnCommand(FrameCommand::ExportLog);
        ASSERT_EQ(s.prompt.messages.size(), 1u) << target;
        EXPECT_EQ(s.prompt.messages[0].text, kExportOntoLogText);
        EXPECT_EQ(s.prompt.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(ReadBytes(logPath), before) << target;
    }
    // The link itself must survive too, and not be replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(FramePrintComment, TheTypedCommentIsKeptBetweenRuns) {
    testsupport::ScopedSettingsDir settings;
    const std::string typed = "Stage left, row 12\nsecond line";
    {
        // This Shell is destroyed at the end of the block, before the second one starts and reads
        // the same store.
        Shell s(KeptOptions());
        WhenModal([&](QDialog& dlg) {
            auto* field = dlg.findChild<QPlainTextEdit*>();
            ASSERT_NE(field, nullptr);
            QTest::keyClicks(field, QStringLiteral("Stage left, row 12"));
            QTest::keyClick(field, Qt::Key_Return);  // a new line, not OK
            QTest::keyClicks(field, QStringLiteral("second line"));
            Click(dlg, "OK");
        });
        ASSERT_TRUE(s.view().OnCommand(FrameCommand::Comment));
        EXPECT_EQ(s.view().PrintComment(), typed);
        // Stored when the dialog closes, not only when the program ends.
        MainSettings stored;
        LoadMainSettings(stored);
        EXPECT_EQ(stored.printComment, typed);
    }
    {
        Shell s(KeptOptions());
        EXPECT_EQ(s.view().PrintComment(), typed);
        WhenModal([](QDialog& dlg) {
            auto* field = dlg.findChild<QPlainTextEdit*>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->toPlainText().toStdString(), "Stage left, row 12\nsecond line") << "the dialog opens with it";
            // Clear followed by Cancel must leave the comment as it was, so Clear may empty only
            // the field in the dialog and not the comment behind it.
            Click(dlg, "Clear");
            Click(dlg, "Cancel");
        });
        ASSERT_TRUE(s.view().OnCommand(FrameCommand::Comment));
        EXPECT_EQ(s.view().PrintComment(), typed) << "Cancel keeps the comment";
    }
}

TEST(FrameLogInformation, TheFieldsKeepTheirHeightAt980By600) {
    Shell s;
    s.frame->resize(980, 600);
    s.frame->show();
    // Opens the page by a click on its tab, as a user does, so the page is laid out at the frame's
    // current size.
    QTest::mouseClick(&s.view().Tabs(), Qt::LeftButton, {}, s.view().Tabs().tabRect(1).center());
    QCoreApplication::processEvents();
    CLogInfoFrame& page = s.view().InfoPage();
    ASSERT_FALSE(page.isHidden());
    std::vector<QLineEdit*> fields{page.EventField(), page.PlaceField(), page.NameField(), page.CompanyField()};
    // The four address lines join the other fields, which makes eight to check.
    for (int i = 0; i < 4; ++i)
        fields.push_back(page.AddressField(i));
    for (QLineEdit* f : fields) {
        // When height is short, a layout without scrolling would squeeze the fields below their
        // preferred height. The page has to scroll instead.
        EXPECT_GE(f->height(), f->sizeHint().height()) << "a strip: " << f->height();
        // Each field reached by scrolling, not only the upper ones.
        page.ScrollArea()->ensureWidgetVisible(f);
        QCoreApplication::processEvents();
        // The field's rectangle is translated into viewport coordinates, so its position includes
        // the current scroll offset. The whole rectangle must lie inside, and a field cut at the
        // lower edge fails.
        const QRect shown(f->mapTo(page.ScrollArea()->viewport(), QPoint(0, 0)), f->size());
        EXPECT_TRUE(page.ScrollArea()->viewport()->rect().contains(shown)) << shown.y();
    }
    // The Apply button is checked apart from the fields.
    page.ScrollArea()->ensureWidgetVisible(page.ApplyButton());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.ScrollArea()->viewport()->rect().contains(
        QRect(page.ApplyButton()->mapTo(page.ScrollArea()->viewport(), QPoint(0, 0)), page.ApplyButton()->size())));
    EXPECT_FALSE(page.ScrollArea()->horizontalScrollBar()->isVisible()) << "it scrolls up and down only";

    // With room enough, nothing scrolls.
    s.frame->resize(1100, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.ScrollArea()->verticalScrollBar()->isVisible());
}
