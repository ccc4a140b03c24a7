#include "tools/cli/LogCommandOptions.h"

#include "tools/cli/CliArgs.h"


LongOutputArgs::LongOutputArgs(int argc, char** argv) : m_words(argv, argv + argc) {
    for (std::string& w : m_words) {
        if (w == "-o")
            w = "--output";
        m_args.push_back(w.data());
    }
    m_args.push_back(nullptr);
}

bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& error) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--zoom needs FROM:TO in elapsed seconds, not '" + text + "'";
        return false;
    }
    if (!ParseNumberOption("zoom", text.substr(0, colon), 0, 4294967295.0, false, from, error) ||
        !ParseNumberOption("zoom", text.substr(colon + 1), 0, 4294967295.0, false, to, error))
        return false;
    if (from >= to) {
        error = "--zoom: FROM must be less than TO";
        return false;
    }
    return true;
}
