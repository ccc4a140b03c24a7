#pragma once
// A small option parser for the subcommands: "--name VALUE", "--name=VALUE",
// flags, positional arguments, and --help.

#include <map>
#include <optional>
#include <string>
#include <vector>

class CliArgs {
public:
    CliArgs(std::string usage) : m_usage(std::move(usage)) {}

    void Flag(const std::string& name) { m_flags[name] = false; }
    void Value(const std::string& name) { m_values[name] = std::nullopt; }

    // False with a message in error() on an unknown option or a missing value.
    // helpWanted() is set when --help or -h was given.
    bool Parse(int argc, char** argv);

    bool Has(const std::string& flag) const;
    std::optional<std::string> Get(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return m_positional; }
    bool helpWanted() const { return m_help; }
    const std::string& error() const { return m_error; }
    const std::string& usage() const { return m_usage; }

private:
    std::string m_usage;
    std::map<std::string, bool> m_flags;
    std::map<std::string, std::optional<std::string>> m_values;
    std::vector<std::string> m_positional;
    std::string m_error;
    bool m_help = false;
};

// argv with "-o" spelt "--output" (CliArgs knows long options only); Argv()
// ends with a null pointer and stays valid while the object lives.
class CliOutputAlias {
public:
    CliOutputAlias(int argc, char** argv);
    int Argc() const { return static_cast<int>(m_argv.size()) - 1; }
    char** Argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// "kalvora-cli COMMAND: TEXT" on standard error; returns `code`.
int CommandMessage(const char* command, const std::string& text, int code);

// The value of a number option, within [lo, hi] (a whole number when `whole`).
// False with a one-line reason in `error` that names the option and says
// whether the text is no number, too small or too large.
bool ParseNumberOption(const std::string& option, const std::string& text, double lo, double hi, bool whole,
                       double& out, std::string& error);

// Parses and handles --help and errors the usual way: prints usage to stdout
// for --help (returns 0 in `exitCode`), or the error and usage to stderr
// (exit code 2). Returns true when the command should go on.
bool ParseOrExit(CliArgs& args, int argc, char** argv, int& exitCode);
