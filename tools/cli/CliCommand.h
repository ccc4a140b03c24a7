#pragma once
// The scaffold every kalvora-cli command is declared in: its name, summary,
// usage text, typed options and run function. Parsing, --help, usage errors
// (status 2), the one-line failure and loading a log live here, so a command
// body holds only what it does.
//
// To add a command: write `extern const CliCommand kFooCommand = {...}` in its
// cmd_foo.cpp, declare it in Commands.h and list it in main.cpp.

#include <optional>
#include <string>
#include <vector>

class CLeqData;
class CliInvocation;

enum class CliType {
    Flag,    // present or not
    Text,    // any text
    Number,  // a real number within [lo, hi]
    Whole,   // a whole number within [lo, hi]
    Choice,  // one of `choices`, whatever the case
};

struct CliChoice {
    const char* name;
    int value;
    bool shown = true;  // false: another spelling, left out of the error's list
};

struct CliOption {
    const char* name;  // without the leading "--"
    CliType type = CliType::Text;
    double lo = 0, hi = 0;
    std::vector<CliChoice> choices;
};

inline CliOption CliFlag(const char* name) { return {name, CliType::Flag, 0, 0, {}}; }
inline CliOption CliText(const char* name) { return {name, CliType::Text, 0, 0, {}}; }
inline CliOption CliNumber(const char* name, double lo, double hi) { return {name, CliType::Number, lo, hi, {}}; }
inline CliOption CliWhole(const char* name, double lo, double hi) { return {name, CliType::Whole, lo, hi, {}}; }
inline CliOption CliChoices(const char* name, std::vector<CliChoice> choices) {
    return {name, CliType::Choice, 0, 0, std::move(choices)};
}

struct CliCommand {
    const char* name;
    const char* summary;
    const char* usage;  // the --help text
    std::vector<CliOption> options;
    int (*run)(CliInvocation&);
};

// One run of a command: its parsed, checked options and its one-line messages.
class CliInvocation {
public:
    explicit CliInvocation(const CliCommand& command) : m_command(command) {}

    // Parses argv (argv[0] is the command's name) and runs the command: --help
    // prints the usage (0); an unknown option, a missing value or a value
    // outside its type or range is a usage error (2).
    int Run(int argc, char** argv);

    const char* name() const { return m_command.name; }
    bool Has(const std::string& option) const;  // a flag given, or a value given
    std::optional<std::string> Text(const std::string& option) const;
    std::optional<double> Number(const std::string& option) const;  // Number and Whole
    std::optional<int> Choice(const std::string& option) const;
    const std::vector<std::string>& Positional() const { return m_positional; }

    // "kalvora-cli NAME: TEXT" on stderr; returns `code`.
    int Fail(const std::string& text, int code = 1) const;
    int UsageError(const std::string& text) const { return Fail(text, 2); }

    // Reads the log a command works on (it holds a record at least); false
    // after its one line ("cannot read PATH: why").
    bool LoadLog(const std::string& path, CLeqData& log) const;

private:
    struct Value {
        const CliOption* option;
        bool given = false;
        std::string text;
        double number = 0;
        int choice = 0;
    };
    bool ParseWords(int argc, char** argv, std::string& error);
    bool CheckValue(Value& v, std::string& error) const;
    const Value* Find(const std::string& option) const;

    const CliCommand& m_command;
    std::vector<Value> m_values;
    std::vector<std::string> m_positional;
    bool m_help = false;
};

// "kalvora-cli COMMAND: TEXT" on standard error; returns `code`.
int CommandMessage(const char* command, const std::string& text, int code);

// The value of a number text within [lo, hi] (a whole number when `whole`).
// False with a one-line reason in `error` that names the option and says
// whether the text is no number, too small or too large.
bool ParseNumberOption(const std::string& option, const std::string& text, double lo, double hi, bool whole,
                       double& out, std::string& error);

// The text of a log's empty-log failure, as the desktop program words it.
inline constexpr const char* kNoDataText = "the logfile contained no data";
