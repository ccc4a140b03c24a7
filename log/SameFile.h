#pragma once
// Whether an output path names the very file a command reads, so that no
// command replaces its own input log (through a link, "./" or another name).

#include <string>

inline constexpr const char* kOutputIsInputText = "the output is the input log";

// True when `output` exists and is the same file (device and inode) as `input`.
// An output that does not exist yet, or an input that cannot be examined, is
// never the same file.
bool IsSameFile(const std::string& output, const std::string& input);
