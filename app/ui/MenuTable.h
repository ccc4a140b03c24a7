#pragma once
// The frame's command ids and its menu table: one entry per command the frame
// shows (a menu item, a tool bar button of its own or an accelerator of the
// whole frame), from which the frame makes its actions, menus, shortcuts and
// enabling. app/ui/MenuTable.cpp says how to add one.
// The main view's own ids are ViewCommand in app/ViewEvents.h.

#include "app/ViewEvents.h"

#include <Qt>

#include <cstdint>
#include <span>

// The frame's command ids, each written once.
namespace FrameCommand {
inline constexpr unsigned ViewLog = 32803;
inline constexpr unsigned CloseLog = 32810;
inline constexpr unsigned ExportLog = 32802;
inline constexpr unsigned TabSeparated = 32882;
inline constexpr unsigned Print = 57607;
inline constexpr unsigned PrintPreview = 57609;
inline constexpr unsigned PrintSetup = 57606;
inline constexpr unsigned Comment = 32807;
inline constexpr unsigned ExportPdf = 32890;
inline constexpr unsigned Exit = 57665;
inline constexpr unsigned Copy = 57634;
inline constexpr unsigned Cut = 57635;
inline constexpr unsigned ToolBar = 59392;
inline constexpr unsigned StatusBar = 59393;
inline constexpr unsigned MeterToolbar = 32805;
inline constexpr unsigned LevelMeter = 32771;
inline constexpr unsigned ShowGrid = 32777;
inline constexpr unsigned HelpTopics = 57667;
inline constexpr unsigned ContextHelp = 57669;
inline constexpr unsigned Help = 57670;
inline constexpr unsigned HelpIndex = 57671;
inline constexpr unsigned NextPane = 57680;
inline constexpr unsigned PrevPane = 57681;
inline constexpr unsigned About = 57664;
inline constexpr unsigned Compliance = 32950;  // View > Compliance…, beyond the resource's ids
inline constexpr unsigned RemoteView = 32951;  // Setup > Remote View…
}  // namespace FrameCommand

namespace menu {

// Who says whether a command is enabled and checked.
enum class State : std::uint8_t {
    View,    // the main view (CMainView::CommandUI); greyed when it does not answer
    Always,  // enabled
    Never,   // greyed: nothing handles it yet
    Bar,     // one of the frame's bars: enabled, checked while the bar is shown
};

enum Flags : unsigned {
    kSeparator = 1u << 0,    // a line above the entry in its menu
    kCheckable = 1u << 1,
    kHoverReason = 1u << 2,  // its menu shows a greyed entry's reason on hovering
};

struct Entry {
    const char* menu;  // "&File"; nullptr: not in a menu (a tool bar button, or an accelerator of the frame)
    unsigned id;
    const char* text;
    const char* prompt;  // "status bar text\ntool tip"; nullptr: none
    State state;
    unsigned flags;
    QKeyCombination keys[2];  // the shortcuts, the first one shown in the menu; Qt::Key_unknown: none
};

// The menus in their order, each menu's entries in order, then the entries without a menu.
std::span<const Entry> Table();
const Entry* Find(unsigned id);

}  // namespace menu
