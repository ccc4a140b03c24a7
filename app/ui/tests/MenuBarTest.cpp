// Every entry of the frame's menus as the program shows it with nothing
// loaded: order, separators, labels, shortcuts, prompts, check marks and
// enabling; the frame's accelerators outside the menus and the tool bar's
// buttons, which share the menu's actions.

#include "app/ui/tests/ShellTestSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shelltest;

namespace {

// One entry; an empty one ({}) is a separator.
struct Entry {
    // The command number, taken from the action's data. It is 0 for a separator, and Line relies
    // on that.
    unsigned id = 0;
    std::string text, keys;  // keys: the shortcuts in portable text, "; " between
    std::string state;       // E enabled or D greyed, then [x] or [ ] when checkable
    std::string statusTip, toolTip;
};

// One top-level menu. The title includes the ampersand of its mnemonic, as the menu bar's action
// holds it.
struct Menu {
    std::string title;
    std::vector<Entry> entries;
};

// Turns an action into the form used by the tables. A separator returns early with all fields at
// their defaults, which makes it equal to a `{}` row whatever else the action carries. An action
// without data would get the id 0.
Entry Describe(QAction* a) {
    Entry e;
    if (a->isSeparator())
        return e;
    e.id = a->data().toUInt();
    e.text = a->text().toStdString();
    QStringList keys;
    // Portable text does not depend on the platform or the language, so the tables hold
    // everywhere. The order of the shortcuts counts: Copy must give "Ctrl+C; Ctrl+Ins", not the
    // reverse.
    for (const QKeySequence& k : a->shortcuts())
        keys << k.toString(QKeySequence::PortableText);
    e.keys = keys.join("; ").toStdString();
    // The check mark is appended only for checkable actions. "D[ ]" is therefore greyed and
    // unchecked, "E[x]" enabled and checked, and a plain "D" cannot be checked at all.
    e.state = a->isEnabled() ? "E" : "D";
    if (a->isCheckable())
        e.state += a->isChecked() ? "[x]" : "[ ]";
    e.statusTip = a->statusTip().toStdString();
    e.toolTip = a->toolTip().toStdString();
    return e;
}

// Keeps the order and the separators, since both are part of what is compared.
std::vector<Entry> Describe(const QList<QAction*>& actions) {
    std::vector<Entry> entries;
    for (QAction* a : actions)
        entries.push_back(Describe(a));
    return entries;
}

// Puts the whole entry into one string, so a failed comparison prints every field at once. A
// separator needs both the id 0 and an empty text: the accelerator 57670 has no text either, but
// its id makes it "57670 |  | F1 | D |  | " and not "----".
std::string Line(const Entry& e) {
    if (e.id == 0 && e.text.empty())
        return "----";
    return std::to_string(e.id) + " | " + e.text + " | " + e.keys + " | " + e.state + " | " + e.statusTip + " | " +
           e.toolTip;
}

// Compares position by position up to the end of the longer list and goes on after a difference.
// The shorter side is filled with "(none)", so with 6 actual and 7 expected entries the last one
// is still named. One entry too many near the top shifts the rest, and the first difference
// reported is the one to look at.
void ExpectEntries(const std::vector<Entry>& actual, const std::vector<Entry>& expected, const std::string& where) {
    EXPECT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i)
        EXPECT_EQ(i < actual.size() ? Line(actual[i]) : "(none)", i < expected.size() ? Line(expected[i]) : "(none)")
            << where << ", entry " << i;
}

// The expected menus, in the order of the menu bar. Texts are compared exactly, so "…" and "..."
// are different labels, and ampersands count. The states are those of a fresh shell with no log
// and with slave mode on; that is why Calibrate Microphone is greyed and carries the reason as a
// second line of its tooltip. A command that is also on the tool bar has a second row in kToolBar,
// and both must be changed together.
const std::vector<Menu> kMenus = {
    {"&File",
     {
         {32803, "View Log", "", "E", "Open an existing logfile and view the contents", "View Log"},
         {32810, "Close Log", "", "D", "Close a loaded log", "Close Log"},
         {},
         {32802, "&Export Log", "", "D", "Export log", "Export Log"},
         {32882, "&Tab Separated Text", "", "D[ ]", "Export the log with tab separated columns", "Tab Separated Text"},
         {},
         {57607, "&Print...", "Ctrl+P", "D", "Print the active document", "Print"},
         {57609, "Print Pre&view", "", "D", "Display full pages", "Print Preview"},
         {57606, "P&rint Setup...", "", "E", "Change the printer and printing options", "Print Setup"},
         {32807, "Comment", "", "E", "Write a comment that is printed below the graph", "Comment"},
         {32890, "Export PDF…", "", "D", "Write the printout into a PDF file", "Export PDF"},
         {},
         {57665, "E&xit", "", "E", "Quit the application; prompts to save documents", "Exit"},
     }},
    {"&Edit",
     {
         {57634, "&Copy", "Ctrl+C; Ctrl+Ins", "D", "Copy the selection and put it on the Clipboard", "Copy"},
     }},
    {"&View",
     {
         {59392, "&Toolbar", "", "E[x]", "Show or hide the toolbar", "Toggle ToolBar"},
         {59393, "&Status Bar", "", "E[x]", "Show or hide the status bar", "Toggle StatusBar"},
         {32805, "&Meter Toolbar", "", "E[x]", "Show/Hide meter toolbar", "Meter Toolbar"},
         {32771, "&Level Meter", "", "E[x]", "", "Level Meter"},
         {},
         {32777, "Show &Grid", "", "D[ ]", "Show Grid", "Show Grid"},
         {32811, "Show &Corrected Reading", "", "E[x]", "Show corrected reading in meter toolbar and in the SPL window", "Show Corrected Reading"},
         {},
         {32864, "Show last 15 min in the log window", "", "D[ ]", "Show only the last 15 minutes in the SPL/Leq tab while logging", "Show last 15 min in the log window"},
         {32865, "Show last 1 hour in the log window", "", "D[ ]", "Show only the last 1 hour in the SPL/Leq tab while logging", "Show last 1 hour in the log window"},
         {32866, "Show all in the log window", "", "D[x]", "Show the whole log in the SPL/Leq tab while logging", "Show all in the log window"},
         {},
         {32878, "SPL &Window", "", "E[ ]", "Open a window that show the SPL/Leq with large digits", "Open or close the SPL window"},
         {32884, "Open SPL Window at Startup", "", "E[ ]", "Open the SPL Window at Startup", "Open SPL Window at Startup"},
         {},
         {32950, "C&ompliance…", "", "E", "Evaluate the log against a regulation profile", "Compliance…"},
     }},
    {"&Setup",
     {
         {32799, "&Level Meter", "", "E", "Level meter and log settings", "Level Meter"},
         {32885, "&Email Notification", "", "E", "Configure Email Notification", "Email Notification"},
         {32952, "&Publishing…", "", "E", "Publish readings, records and alarms to an MQTT broker", "Publishing…"},
         {32800, "Calibrate &Microphone", "", "D", "Calibrate the microphone", "Calibrate Microphone\nSlave mode is on: the device's calibration is its own and cannot be changed here (Setup > Slave Mode)."},
         {32876, "&Tarnvik Device", "", "E", "Setup Tarnvik Model 40 device", "Tarnvik Device"},
         {32951, "&Remote View…", "", "E", "Show the levels in a web browser on a phone or another computer", "Remote View…"},
         {},
         {32880, "Slave Mode", "", "E[x]", "In slave mode it is not possible to change the weighting etc...", "Slave Mode"},
     }},
    {"&Help",
     {
         {57667, "&Help Topics", "", "D", "List Help topics", "Help Topics"},
         {},
         {57664, "&About Kalvora...", "", "E", "Display program information, version number and copyright", "About"},
     }},
};

// Frame-wide accelerators without a menu entry.
const std::vector<Entry> kAccelerators = {
    {57635, "", "Shift+Del", "D", "", ""},
    {57670, "", "F1", "D", "", ""},
    {57669, "", "Shift+F1", "D", "", ""},
    {57680, "", "F6", "D", "", ""},
    {57681, "", "Shift+F6", "D", "", ""},
};

// Apart from Show Correction, which has no menu entry, these rows repeat those in kMenus, because
// a button and its menu entry are one action.
const std::vector<Entry> kToolBar = {
    {57634, "&Copy", "Ctrl+C; Ctrl+Ins", "D", "Copy the selection and put it on the Clipboard", "Copy"},
    {},
    {57607, "&Print...", "Ctrl+P", "D", "Print the active document", "Print"},
    {57609, "Print Pre&view", "", "D", "Display full pages", "Print Preview"},
    {},
    {57667, "&Help Topics", "", "D", "List Help topics", "Help Topics"},
    {},
    {32878, "SPL &Window", "", "E[ ]", "Open a window that show the SPL/Leq with large digits", "Open or close the SPL window"},
    {32879, "Show Correction", "", "E[x]", "Show correction in the meter and the SPL window. Note: The log is not affected.", "Show correction"},
};

}  // namespace

TEST(MenuBar, EveryEntryAsTheProgramShowsIt) {
    Shell s;
    s.frame->show();
    std::vector<std::string> titles, expectedTitles, hoverTips;
    for (const Menu& m : kMenus)
        expectedTitles.push_back(m.title);
    for (QAction* top : s.frame->menuBar()->actions())
        titles.push_back(top->text().toStdString());
    // Must stop the test on a difference: the loop below finds each menu by its position in
    // kMenus, so a missing or moved menu would be compared with the wrong table or read past the
    // end.
    ASSERT_EQ(titles, expectedTitles);

    for (std::size_t i = 0; i < kMenus.size(); ++i) {
        QMenu* menu = s.frame->menuBar()->actions()[int(i)]->menu();
        ASSERT_NE(menu, nullptr) << kMenus[i].title;
        emit menu->aboutToShow();  // the states as an opened menu shows them
        ExpectEntries(Describe(menu->actions()), kMenus[i].entries, kMenus[i].title);
        // Menus do not show tooltips unless told to, so this collects the titles of those that
        // have it switched on.
        if (menu->toolTipsVisible())
            hoverTips.push_back(kMenus[i].title);
    }
    // Only Setup shows a greyed item's reason on hovering.
    EXPECT_EQ(hoverTips, std::vector<std::string>{"&Setup"});

    // The frame's own action list holds just the accelerators here; entries reached through a menu
    // are not part of it.
    ExpectEntries(Describe(s.frame->actions()), kAccelerators, "the frame's accelerators");
    // Comes after the loop, so the shared actions have already been updated by the menus'
    // aboutToShow.
    ExpectEntries(Describe(s.frame->MainToolBar().actions()), kToolBar, "the tool bar");
}
