#include "log/SameFile.h"

#include "base/FileIO.h"

bool IsSameFile(const std::string& output, const std::string& input) {
    // A link to the log is the log: the check follows links.
    return !output.empty() && !input.empty() && fileio::SameFile(output, input);
}
