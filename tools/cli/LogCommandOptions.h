#pragma once
// What the commands over a log file share: "-o" as the short form of
// --output, and the --zoom FROM:TO span in elapsed seconds.

#include <string>
#include <vector>

// argv with "-o" spelled "--output", for CliArgs (which knows long options only).
class LongOutputArgs {
public:
    LongOutputArgs(int argc, char** argv);
    char** argv() { return m_args.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_args;
};

// "FROM:TO" with FROM < TO; false with the usage error's text in `error`.
bool ParseZoomOption(const std::string& text, double& from, double& to, std::string& error);
