#pragma once
// The process calls the desktop program needs from the platform: a quit
// request by signal that an event loop can watch, and a child that ends with
// its parent. Implemented in ProcessPlatform_posix.cpp.

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe; returns the pipe's
// read end for the event loop to watch, or -1 when it cannot be set up.
int InstallQuitSignals();
// Puts the previous handlers back and closes the pipe.
void RemoveQuitSignals();
// Reads what is waiting on the pipe: the last signal's number, or 0.
int TakeQuitSignal();

int CurrentProcessId();
// For a child between fork and exec: it gets SIGTERM when the parent ends, and
// ends at once when `parentId` is already gone.
void EndWithParent(int parentId);

}  // namespace platform
