/*
 * Turns a command's argv into typed option values and runs the command on them. Run sets the
 * order: ParseWords sorts the words into one Value per declared option and a list of positionals,
 * --help is answered next, CheckValue then converts each given text, and the command's run
 * function comes last. Has, Text, Number and Choice look their option up through Find, so they
 * rely on Run having filled m_values. Failures go out as one line on stderr, and the exit status
 * goes back to the caller.
 */
#include "tools/cli/CliCommand.h"

#include "base/TextFormat.h"
#include "log/CLeqData.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int CommandMessage(const char* command, const std::string& text, int code) {
    // One line, whatever a file, a device or a server put into the text.
    std::fprintf(stderr, "kalvora-cli %s: %s\n", command, text::TerminalText(text).c_str());
    return code;
}

namespace {

std::string NumberText(double v) {
    // Fifteen significant digits keep a limit such as 4294967295 whole, where a plain %g would
    // print 4.29497e+09.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// "a, b or c"
std::string ChoiceList(const std::vector<CliChoice>& choices) {
    std::vector<const char*> shown;
    for (const CliChoice& c : choices)
        if (c.shown)
            shown.push_back(c.name);
    std::string out;
    // The separator goes in front of each name: of three names, the second gets ", " and the third
    // " or "; of two, the second is already the last and gives "a or b".
    for (std::size_t i = 0; i < shown.size(); ++i)
        out += std::string(i == 0 ? "" : i + 1 == shown.size() ? " or " : ", ") + shown[i];
    return out;
}

}  // namespace

bool ParseNumberOption(const std::string& option, const std::string& text, double lo, double hi, bool whole,
                       double& out, std::string& error) {
    // Only the messages use the shortened text; the checks below read all of it.
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would be taken for this one's.
    errno = 0;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // strtod also reads "inf", "nan" and hexadecimal forms; none is a count here.
    const bool plain = !text.empty() && text.find_first_not_of("+-0123456789.eE") == std::string::npos;
    // strtod stops at the first character it cannot use, so "1.5.2" passes the character test but
    // leaves `end` at ".2" and is refused here. A whole number is judged by its spelling: "10.0"
    // and "1e3" are refused although their values are whole.
    if (!plain || !end || *end != '\0' || std::isnan(v) || (whole && text.find_first_of(".eE") != std::string::npos)) {
        error = "--" + option + " needs " + (whole ? "a whole number" : "a number") + ", not '" + shown + "'";
        return false;
    }
    // Both limits belong to the range: with lo 1 and hi 10, 10 passes, 10.5 is too large and 0.5
    // too small. `out` is written after both tests, so a refused text leaves the caller's number
    // as it was.
    if (v > hi || (errno == ERANGE && v > 0)) {
        error = "--" + option + ": " + shown + " is too large (at most " + NumberText(hi) + ")";
        return false;
    }
    if (v < lo) {
        error = "--" + option + ": " + shown + " is too small (at least " + NumberText(lo) + ")";
        return false;
    }
    out = v;
    return true;
}

int CliInvocation::Fail(const std::string& text, int code) const { return CommandMessage(m_command.name, text, code); }

// Makes a Value for every declared option first, given or not, so that Find can tell an option
// left out from one never declared. Texts are only stored here; ranges and choices wait for
// CheckValue. The Values are appended, so one invocation serves one run.
bool CliInvocation::ParseWords(int argc, char** argv, std::string& error) {
    for (const CliOption& o : m_command.options)
        m_values.push_back(Value{&o, false, {}, 0, 0});
    const auto find = [this](const std::string& name) -> Value* {
        for (Value& v : m_values)
            if (name == v.option->name)
                return &v;
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Parsing goes on after --help, so an unknown option in the same command line is still
        // reported instead of the usage.
        if (a == "--help" || a == "-h") {
            m_help = true;
            continue;
        }
        if (a == "--") {
            for (++i; i < argc; ++i)
                m_positional.emplace_back(argv[i]);
            break;
        }
        // -o is the usual short form of --output.
        if (a == "-o" && find("output"))
            a = "--output";
        // Words without a leading "--" are positional, so "-x" or a lone "-" is kept as an
        // argument rather than refused.
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            m_positional.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        bool inlineValue = false;
        // Splits at the first "=": "--title=a=b" gives the name "title" and the value "a=b", and
        // "--title=" gives an empty value that still counts as given.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        Value* v = find(name);
        if (!v || (v->option->type == CliType::Flag && inlineValue)) {
            error = "unknown option --" + name;
            return false;
        }
        if (v->option->type == CliType::Flag) {
            v->given = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option --" + name + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, so a negative number needs no "=",
            // and in "--output --help" the second word becomes the output's name.
            value = argv[++i];
        }
        // A repeated option overwrites the earlier text, so the last one counts.
        v->given = true;
        v->text = value;
    }
    return true;
}

// Stores the number or choice that the accessors return later. A choice also matches by a name
// with `shown` false, which the error's list leaves out.
bool CliInvocation::CheckValue(Value& v, std::string& error) const {
    const CliOption& o = *v.option;
    switch (o.type) {
    case CliType::Flag:
    case CliType::Text: return true;
    case CliType::Number:
    case CliType::Whole:
        return ParseNumberOption(o.name, v.text, o.lo, o.hi, o.type == CliType::Whole, v.number, error);
    case CliType::Choice:
        for (const CliChoice& c : o.choices) {
            if (text::EqualIgnoringCase(v.text, c.name)) {
                v.choice = c.value;
                return true;
            }
        }
        error = std::string("--") + o.name + " must be " + ChoiceList(o.choices) + ", not '" +
                (v.text.size() > 40 ? v.text.substr(0, 40) + "..." : v.text) + "'";
        return false;
    }
    return false;
}

int CliInvocation::Run(int argc, char** argv) {
    std::string error;
    if (!ParseWords(argc, argv, error))
        return UsageError(error + " (see 'kalvora-cli " + m_command.name + " --help')");
    // Comes before the value checks, so --help beside an out-of-range value still prints the usage
    // and returns 0.
    if (m_help) {
        std::fputs(m_command.usage, stdout);
        return 0;
    }
    for (Value& v : m_values)
        if (v.given && !CheckValue(v, error))
            return UsageError(error);
    return m_command.run(*this);
}

// Null means the option is declared but was not given. An undeclared name ends the process, so a
// command must declare every option that the shared helpers it calls ask for.
const CliInvocation::Value* CliInvocation::Find(const std::string& option) const {
    for (const Value& v : m_values)
        if (option == v.option->name)
            return v.given ? &v : nullptr;
    // A name the command did not declare is a slip in its own code.
    std::fprintf(stderr, "kalvora-cli %s: internal error: no option --%s\n", m_command.name, option.c_str());
    std::abort();
}

bool CliInvocation::Has(const std::string& option) const { return Find(option) != nullptr; }

std::optional<std::string> CliInvocation::Text(const std::string& option) const {
    const Value* v = Find(option);
    return v ? std::optional<std::string>(v->text) : std::nullopt;
}

// The option's type is not checked here: asked for a Text option, this returns the initial 0,
// since CheckValue stores a number for Number and Whole only.
std::optional<double> CliInvocation::Number(const std::string& option) const {
    const Value* v = Find(option);
    return v ? std::optional<double>(v->number) : std::nullopt;
}

std::optional<int> CliInvocation::Choice(const std::string& option) const {
    const Value* v = Find(option);
    return v ? std::optional<int>(v->choice) : std::nullopt;
}

bool CliInvocation::LoadLog(const std::string& path, CLeqData& log) const {
    bool noData = false;
    if (log.Load(path, noData))
        return true;
    std::string why = noData ? kNoDataText : log.getError();
    // Without a reason from the log, the file is opened once more just to tell a path that cannot
    // be opened from one that opens but could not be loaded.
    if (why.empty()) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        why = f ? "cannot be read" : "cannot be opened";
        if (f)
            std::fclose(f);
    }
    Fail("cannot read " + path + ": " + why);
    return false;
}
