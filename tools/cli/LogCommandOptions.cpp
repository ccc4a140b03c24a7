#include "tools/cli/LogCommandOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

LongOutputArgs::LongOutputArgs(int argc, char** argv) : m_words(argv, argv + argc) {
    for (std::string& w : m_words) {
        if (w == "-o")
            w = "--output";
        m_args.push_back(w.data());
    }
    m_args.push_back(nullptr);
}

bool ParseElapsedSeconds(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out) && out >= 0 && out < 4294967296.0;
}

bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& error) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || !ParseElapsedSeconds(text.substr(0, colon), from) ||
        !ParseElapsedSeconds(text.substr(colon + 1), to)) {
        error = "--zoom needs FROM:TO in elapsed seconds, not '" + text + "'";
        return false;
    }
    if (from >= to) {
        error = "--zoom: FROM must be less than TO";
        return false;
    }
    return true;
}
