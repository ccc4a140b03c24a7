#include "base/Prompt.h"
#include "base/TextFormat.h"
#include "tools/cli/Commands.h"

#include <cstdio>
#include <string>

namespace {

// Prints each message as one line; questions take their first answer, since
// nobody is there to ask.
class CStderrPrompt : public IPrompt {
public:
    MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons) override {
        std::string line = text;
        for (auto& ch : line)
            if (ch == '\n')
                ch = ' ';
        const char* kind = icon == MsgIcon::Error ? "error" : icon == MsgIcon::Warning ? "warning" : "note";
        std::fprintf(stderr, "kalvora-cli: %s: %s\n", kind, text::TerminalText(line).c_str());
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
};

CStderrPrompt g_prompt;

}  // namespace

void InstallCliPrompt() { SetPrompt(&g_prompt); }
