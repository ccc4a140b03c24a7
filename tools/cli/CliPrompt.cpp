/*
 * Replaces message boxes with lines on stderr, through one global prompt object that
 * InstallCliPrompt registers. HoldCoreMessages and EndHoldingCoreMessages enclose the stretch in
 * which messages are stored instead of printed. One mutex guards the hold flag and the stored
 * lines, so a message from another thread is either kept or printed whole.
 */
#include "base/Prompt.h"
#include "base/TextFormat.h"
#include "tools/cli/Commands.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Prints each message as one line; questions take their first answer, since
// nobody is there to ask. While held, the lines are kept instead.
class CStderrPrompt : public IPrompt {
public:
    MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons) override {
        std::string line = text;
        for (auto& ch : line)
            if (ch == '\n')
                ch = ' ';
        const char* kind = icon == MsgIcon::Error ? "error" : icon == MsgIcon::Warning ? "warning" : "note";
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_hold) {
                // A long hold (spl reads for up to a day) keeps the newest ones only.
                if (m_held.size() == kMaxHeld) {
                    // The two lists run in parallel, so both lose their oldest entry together: the
                    // 51st message pushes out the first.
                    m_held.erase(m_held.begin());
                    m_heldKinds.erase(m_heldKinds.begin());
                }
                m_held.push_back(line);
                m_heldKinds.push_back(kind);
            } else {
                Print(kind, line);
            }
        }
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }

    void Hold() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }

    std::string EndHold(bool print) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (print)
            for (std::size_t i = 0; i < m_held.size(); ++i)
                Print(m_heldKinds[i], m_held[i]);
        // Copied before the lists are cleared, and empty when nothing was held. With `print` false
        // the other kept messages are dropped unseen.
        const std::string last = m_held.empty() ? std::string() : m_held.back();
        m_held.clear();
        m_heldKinds.clear();
        m_hold = false;
        return last;
    }

private:
    static void Print(const char* kind, const std::string& line) {
        std::fprintf(stderr, "kalvora-cli: %s: %s\n", kind, text::TerminalText(line).c_str());
    }

    static constexpr std::size_t kMaxHeld = 50;
    std::mutex m_mutex;
    bool m_hold = false;
    std::vector<std::string> m_held;
    std::vector<const char*> m_heldKinds;
};

// Static storage keeps the pointer handed to SetPrompt valid after InstallCliPrompt returns.
CStderrPrompt g_prompt;

}  // namespace

void InstallCliPrompt() { SetPrompt(&g_prompt); }

void HoldCoreMessages() { g_prompt.Hold(); }

std::string EndHoldingCoreMessages(bool print) { return g_prompt.EndHold(print); }
