#pragma once
// What the commands that draw share besides their options: a headless GUI.

#include <QGuiApplication>

#include <memory>

namespace logcmd {

// A QGuiApplication on the offscreen platform unless one is chosen: text needs it.
std::unique_ptr<QGuiApplication> HeadlessGui();

}  // namespace logcmd
