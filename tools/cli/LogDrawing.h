#pragma once
// What the commands that draw a stored log share: the zoom option, the
// output-is-the-input check, reading the log, and a headless GUI.

#include "log/CLeqData.h"

#include <QGuiApplication>

#include <memory>
#include <string>
#include <vector>

namespace logcmd {

// "-o FILE" as "--output FILE"; the pointers refer to `words`.
std::vector<char*> ShortOutputOption(int argc, char** argv, std::vector<std::string>& words);

// "FROM:TO" in elapsed seconds, FROM < TO; false with the usage message in `why`.
bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& why);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Reads a log that holds at least one record; false with the reason in `why`.
bool LoadShownLog(const std::string& path, CLeqData& log, std::string& why);

// A QGuiApplication on the offscreen platform unless one is chosen: text needs it.
std::unique_ptr<QGuiApplication> HeadlessGui();

}  // namespace logcmd
