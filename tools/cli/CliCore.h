#pragma once
// What the commands that drive the main view's core share: its timer on the
// command's own loop.

#include "app/CMainViewCore.h"
#include "tools/cli/CliLoop.h"

#include <string>
#include <vector>

class CCliTimer : public IViewTimer, public CliTimer {
public:
    bool StartTimer(unsigned timerId, unsigned periodMs) override { return Start(timerId, periodMs); }
    void KillTimer(unsigned) override { Kill(); }
};

