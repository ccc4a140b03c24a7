#pragma once
// What the commands that draw a stored log share besides their options: reading
// the log and a headless GUI.

#include "log/CLeqData.h"

#include <QGuiApplication>

#include <memory>
#include <string>

namespace logcmd {

// Reads a log that holds at least one record; false with the reason in `why`.
bool LoadShownLog(const std::string& path, CLeqData& log, std::string& why);

// A QGuiApplication on the offscreen platform unless one is chosen: text needs it.
std::unique_ptr<QGuiApplication> HeadlessGui();

}  // namespace logcmd
