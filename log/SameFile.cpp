#include "log/SameFile.h"

#include <sys/stat.h>

bool IsSameFile(const std::string& output, const std::string& input) {
    if (output.empty() || input.empty())
        return false;
    struct stat out {}, in {};
    // stat follows symbolic links: a link to the log is the log.
    if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0)
        return false;
    return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}
