#pragma once
// The main view's own events and command ids, carried by the session's queue
// beside the session's events.

#include "session/SessionEvents.h"

using ViewEvent = SessionEvent;
using CViewEventQueue = CSessionEventQueue;

enum ViewEventId : unsigned {
    WM_VIEW_COMMAND = 0x0111,  // w: command id (only the commands the view posts to itself)
    WM_CLOSE_SPL_WINDOW = 0x405,
    WM_TAB_CHANGED = 0x4C7,  // w: control id
};

// Command ids of the main view.
namespace ViewCommand {
inline constexpr unsigned ShowCorrected = 32811;
inline constexpr unsigned ShowCorrectedToolbar = 32879;
inline constexpr unsigned ShowLast15Min = 32864;
inline constexpr unsigned ShowLastHour = 32865;
inline constexpr unsigned ShowAll = 32866;
inline constexpr unsigned OpenSplAtStartup = 32884;
inline constexpr unsigned SplWindow = 32878;
inline constexpr unsigned LevelMeterAndLog = 32799;
inline constexpr unsigned EmailNotification = 32885;
inline constexpr unsigned CalibrateMicrophone = 32800;
inline constexpr unsigned TarnvikDevice = 32876;
inline constexpr unsigned SlaveMode = 32880;
inline constexpr unsigned Publishing = 32952;  // Setup > Publishing…
}  // namespace ViewCommand

inline constexpr unsigned kTabControlId = 1000;
