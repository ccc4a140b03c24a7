/*
 * Sorts a command's words into flags, options with values and positional words, and checks numeric
 * values against a range. Parse accepts only names already present in the flag or value tables and
 * stops at the first error, leaving a text for the caller. ParseOrExit turns that outcome into
 * output and an exit code.
 */
#include "tools/cli/CliArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Hands the code back so that a caller can report and return in one statement.
int CommandMessage(const char* command, const std::string& text, int code) {
    std::fprintf(stderr, "kalvora-cli %s: %s\n", command, text.c_str());
    return code;
}

CliOutputAlias::CliOutputAlias(int argc, char** argv) : m_words(argv, argv + argc) {
    for (std::string& w : m_words) {
        if (w == "-o")
            w = "--output";
        // Taken after the replacement, since assigning to the string may move its characters. The
        // pointers stay good only while `m_words` is left unchanged.
        m_argv.push_back(w.data());
    }
    m_argv.push_back(nullptr);
}

bool CliArgs::Parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            m_help = true;
            continue;
        }
        if (a == "--") {
            for (++i; i < argc; ++i)
                m_positional.emplace_back(argv[i]);
            break;
        }
        // A single dash does not make an option, so "-5" is a positional word.
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            m_positional.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        bool inlineValue = false;
        // Splits at the first equals sign: "--name=a=b" gives the name "name" and the value "a=b".
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // A flag written with a value, as in "--flag=1", skips this branch and is looked up among
        // the options that take values.
        if (auto f = m_flags.find(name); f != m_flags.end() && !inlineValue) {
            f->second = true;
            continue;
        }
        auto v = m_values.find(name);
        if (v == m_values.end()) {
            m_error = "unknown option --" + name;
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                m_error = "option --" + name + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, so "--name -5" works. A repeated
            // option keeps its last value.
            value = argv[++i];
        }
        v->second = value;
    }
    return true;
}

bool CliArgs::Has(const std::string& flag) const {
    auto f = m_flags.find(flag);
    return f != m_flags.end() && f->second;
}

std::optional<std::string> CliArgs::Get(const std::string& name) const {
    auto v = m_values.find(name);
    return v == m_values.end() ? std::nullopt : v->second;
}

// False means the command should end now with `exitCode`: 2 after a bad command line, with the
// usage on stderr, or 0 after a help request, with it on stdout.
bool ParseOrExit(CliArgs& args, int argc, char** argv, int& exitCode) {
    if (!args.Parse(argc, argv)) {
        std::fprintf(stderr, "%s\n\n%s", args.error().c_str(), args.usage().c_str());
        exitCode = 2;
        return false;
    }
    if (args.helpWanted()) {
        std::fputs(args.usage().c_str(), stdout);
        exitCode = 0;
        return false;
    }
    return true;
}

namespace {

std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace

bool ParseNumberOption(const std::string& option, const std::string& text, double lo, double hi, bool whole,
                       double& out, std::string& error) {
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // strtod also reads "inf", "nan" and hexadecimal forms; none is a count here.
    const bool plain = !text.empty() && text.find_first_not_of("+-0123456789.eE") == std::string::npos;
    // The end pointer catches text that stops being a number, such as "1-2". A whole number may
    // have no point or exponent, so "1e3" is refused there although it equals 1000.
    if (!plain || !end || *end != '\0' || std::isnan(v) || (whole && text.find_first_of(".eE") != std::string::npos)) {
        error = "--" + option + " needs " + (whole ? "a whole number" : "a number") + ", not '" + shown + "'";
        return false;
    }
    if (v > hi || (errno == ERANGE && v > 0)) {
        error = "--" + option + ": " + shown + " is too large (at most " + NumberText(hi) + ")";
        return false;
    }
    if (v < lo) {
        error = "--" + option + ": " + shown + " is too small (at least " + NumberText(lo) + ")";
        return false;
    }
    // Written only after every check, so a refused text leaves the caller's value alone.
    out = v;
    return true;
}
