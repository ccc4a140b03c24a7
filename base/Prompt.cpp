/*
 * Holds the installed prompt in an atomic pointer; null selects the silent one.
 */
#include "base/Prompt.h"

#include <atomic>

namespace {
CSilentPrompt g_silent;
std::atomic<IPrompt*> g_prompt{nullptr};
}  // namespace

IPrompt& Prompt() {
    IPrompt* p = g_prompt.load();
    return p ? *p : g_silent;
}

void SetPrompt(IPrompt* prompt) { g_prompt.store(prompt); }
