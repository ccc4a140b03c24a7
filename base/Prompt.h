#pragma once
// How core code reaches the user: message boxes and questions go through this
// interface, so the desktop shows dialogs, the command-line tool prints, and
// tests answer without a modal loop.

#include <string>

enum class MsgIcon { Error, Warning, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    virtual MsgAnswer Show(const std::string& text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok) = 0;
};

// Says nothing and answers every question with its first button.
class CSilentPrompt : public IPrompt {
public:
    MsgAnswer Show(const std::string&, MsgIcon, MsgButtons buttons) override {
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
};

// The process-wide prompt; the silent one until a front end installs its own.
IPrompt& Prompt();
void SetPrompt(IPrompt* prompt);
