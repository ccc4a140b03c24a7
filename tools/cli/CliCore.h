#pragma once
// What the commands that drive the main view's core share: its timer on the
// command's own loop, and "-o FILE" as the short form of "--output FILE".

#include "app/CMainViewCore.h"
#include "tools/cli/CliLoop.h"

#include <string>
#include <vector>

class CCliTimer : public IViewTimer, public CliTimer {
public:
    bool StartTimer(unsigned timerId, unsigned periodMs) override { return Start(timerId, periodMs); }
    void KillTimer(unsigned) override { Kill(); }
};

// argv with "-o" spelt "--output"; `Argv()` stays valid while the object lives.
class CliOutputAlias {
public:
    CliOutputAlias(int argc, char** argv) : m_words(argv, argv + argc) {
        for (std::string& w : m_words) {
            if (w == "-o")
                w = "--output";
            m_argv.push_back(w.data());
        }
    }
    int Argc() const { return static_cast<int>(m_argv.size()); }
    char** Argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};
