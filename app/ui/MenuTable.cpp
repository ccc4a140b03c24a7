// The frame's menu table, one line per entry: the menus in their order, then
// the tool bar's own button and the frame's accelerators. To add a menu entry,
// add its line here (menu, command id, label, prompt, who answers its state,
// flags, shortcuts) and the command's handler: a case in CMainFrame::OnCommand,
// or for a command of the main view a case in CMainView::OnCommand and, with
// State::View, in CMainView::CommandUI. The frame makes the action, puts it in
// its menu, routes it to the handler and keeps its enabling and check mark
// from this line.

#include "app/ui/MenuTable.h"

namespace menu {

namespace {

namespace F = FrameCommand;
namespace V = ViewCommand;
using S = State;

constexpr Entry kTable[] = {
    {"&File", F::ViewLog, "View Log", "Open an existing logfile and view the contents", S::View, 0, {}},
    {"&File", F::CloseLog, "Close Log", "Close a loaded log", S::View, 0, {}},
    {"&File", F::ExportLog, "&Export Log", "Export log", S::View, kSeparator, {}},
    {"&File", F::TabSeparated, "&Tab Separated Text", "Export the log with tab separated columns", S::View, kCheckable,
     {}},
    {"&File", F::Print, "&Print...", "Print the active document\nPrint", S::View, kSeparator, {Qt::CTRL | Qt::Key_P}},
    {"&File", F::PrintPreview, "Print Pre&view", "Display full pages\nPrint Preview", S::View, 0, {}},
    {"&File", F::PrintSetup, "P&rint Setup...", "Change the printer and printing options\nPrint Setup", S::View, 0, {}},
    {"&File", F::Comment, "Comment", "Write a comment that is printed below the graph", S::View, 0, {}},
    {"&File", F::ExportPdf, "Export PDF…", "Write the printout into a PDF file\nExport PDF", S::View, 0, {}},
    {"&File", F::Exit, "E&xit", "Quit the application; prompts to save documents\nExit", S::Always, kSeparator, {}},
    {"&Edit", F::Copy, "&Copy", "Copy the selection and put it on the Clipboard\nCopy", S::Never, 0,
     {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}},
    {"&View", F::ToolBar, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", S::Bar, kCheckable, {}},
    {"&View", F::StatusBar, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", S::Bar, kCheckable, {}},
    {"&View", F::MeterToolbar, "&Meter Toolbar", "Show/Hide meter toolbar", S::Bar, kCheckable, {}},
    {"&View", F::LevelMeter, "&Level Meter", nullptr, S::Bar, kCheckable, {}},
    {"&View", F::ShowGrid, "Show &Grid", "Show Grid", S::Never, kSeparator | kCheckable, {}},
    {"&View", V::ShowCorrected, "Show &Corrected Reading",
     "Show corrected reading in meter toolbar and in the SPL window", S::View, kCheckable, {}},
    {"&View", V::ShowLast15Min, "Show last 15 min in the log window",
     "Show only the last 15 minutes in the SPL/Leq tab while logging", S::View, kSeparator | kCheckable, {}},
    {"&View", V::ShowLastHour, "Show last 1 hour in the log window",
     "Show only the last 1 hour in the SPL/Leq tab while logging", S::View, kCheckable, {}},
    {"&View", V::ShowAll, "Show all in the log window", "Show the whole log in the SPL/Leq tab while logging", S::View,
     kCheckable, {}},
    {"&View", V::SplWindow, "SPL &Window",
     "Open a window that show the SPL/Leq with large digits\nOpen or close the SPL window", S::View,
     kSeparator | kCheckable, {}},
    {"&View", V::OpenSplAtStartup, "Open SPL Window at Startup", "Open the SPL Window at Startup", S::View, kCheckable,
     {}},
    {"&View", F::Compliance, "C&ompliance\u2026", "Evaluate the log against a regulation profile", S::Always,
     kSeparator, {}},
    // The item's resource text is "&Level Meter && Log"; it is shown as "&Level Meter".
    {"&Setup", V::LevelMeterAndLog, "&Level Meter", "Level meter and log settings", S::View, 0, {}},
    {"&Setup", V::EmailNotification, "&Email Notification", "Configure Email Notification", S::View, 0, {}},
    {"&Setup", V::Publishing, "&Publishing\u2026", "Publish readings, records and alarms to an MQTT broker", S::View, 0,
     {}},
    {"&Setup", V::CalibrateMicrophone, "Calibrate &Microphone", "Calibrate the microphone", S::View, kHoverReason, {}},
    {"&Setup", V::TarnvikDevice, "&Tarnvik Device", "Setup Tarnvik Model 40 device", S::View, 0, {}},
    {"&Setup", F::RemoteView, "&Remote View\u2026", "Show the levels in a web browser on a phone or another computer",
     S::Always, 0, {}},
    {"&Setup", V::SlaveMode, "Slave Mode", "In slave mode it is not possible to change the weighting etc...", S::View,
     kSeparator | kCheckable, {}},
    {"&Help", F::HelpTopics, "&Help Topics", "List Help topics\nHelp Topics", S::Never, 0, {}},
    {"&Help", F::About, "&About Kalvora...", "Display program information, version number and copyright\nAbout",
     S::Always, kSeparator, {}},

    // The tool bar's own button.
    {nullptr, V::ShowCorrectedToolbar, "Show Correction",
     "Show correction in the meter and the SPL window. Note: The log is not affected.\nShow correction", S::View,
     kCheckable, {}},
    // Accelerators of the frame without a menu item; nothing answers them yet.
    {nullptr, F::Cut, "", nullptr, S::Never, 0, {Qt::SHIFT | Qt::Key_Delete}},
    {nullptr, F::Help, "", nullptr, S::Never, 0, {Qt::Key_F1}},
    {nullptr, F::ContextHelp, "", nullptr, S::Never, 0, {Qt::SHIFT | Qt::Key_F1}},
    {nullptr, F::NextPane, "", nullptr, S::Never, 0, {Qt::Key_F6}},
    {nullptr, F::PrevPane, "", nullptr, S::Never, 0, {Qt::SHIFT | Qt::Key_F6}},
};

}  // namespace

std::span<const Entry> Table() { return kTable; }

const Entry* Find(unsigned id) {
    for (const Entry& e : kTable)
        if (e.id == id)
            return &e;
    return nullptr;
}

}  // namespace menu
