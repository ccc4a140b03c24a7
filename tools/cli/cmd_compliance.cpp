/*
 * Lists the regulation profiles and judges one log against a chosen profile and class.
 * RunCompliance settles the options and the profile before it reads the log, evaluates once, and
 * writes that result in one of three forms. The verdict becomes the exit status only after the
 * output has been flushed, so a failed write is not mistaken for a verdict.
 */
#include "log/CLeqData.h"
#include "profiles/Compliance.h"
#include "profiles/ComplianceText.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ProfileOptions.h"

#include <cstdio>
#include <string>

using namespace compliance;

namespace {

const char kProfilesUsage[] =
    "Usage: kalvora-cli profiles [--json]\n"
    "\n"
    "Lists the regulation profiles a log can be evaluated against, one line each:\n"
    "the id, the name, the metrics with their windows, and the limits per class\n"
    "(the first class is the default).\n"
    "\n"
    "  --json       the table as JSON, with each rule's jurisdiction, source and year\n"
    "  -h, --help   this text\n";

// The exit codes are stated here for callers and returned by the switch in RunCompliance, so both
// must change together.
const char kComplianceUsage[] =
    "Usage: kalvora-cli compliance LOG.leq --profile ID [--class C] [--json | --csv]\n"
    "\n"
    "Evaluates a log against a regulation profile: for every metric the highest\n"
    "window, the windows above the limit and for how long, the first exceedance,\n"
    "and the gaps in the log. Levels are compared after rounding to 0.1 dB; a\n"
    "value equal to its limit complies. Times are local with their UTC offset.\n"
    "A window the log covers only in part (a log shorter than a rolling window,\n"
    "a block the log starts or ends in) is partial: its unmeasured part is taken\n"
    "as silent, and it counts only when even so it is above the limit; a metric\n"
    "with partial windows only is otherwise \"too little data\".\n"
    "\n"
    "  --profile ID   the rule (see 'kalvora-cli profiles')\n"
    "  --class C      the audience class or category (default: the profile's first)\n"
    "  --json         the verdict as JSON\n"
    "  --csv          the window series: metric,window_start,window_end,value_db,\n"
    "                 limit_db,exceeded,contains_gap,partial\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 every metric measurable and met and no gap; 3 a limit is broken;\n"
    "4 nothing broken, but a metric is not measurable from this log, has too little\n"
    "data, or the log has gaps or damaged records (left out and counted: an interval\n"
    "that is no time, a level that is no number, a time running back); 1 the log\n"
    "cannot be read or holds no usable record; 2 a usage error.\n";

int RunProfiles(CliInvocation& cmd) {
    if (!cmd.Positional().empty())
        return cmd.UsageError("unexpected argument '" + cmd.Positional().front() + "'");
    // The conditional yields a temporary string that lives until fputs has returned, so its
    // c_str() pointer must not be kept beyond this statement.
    std::fputs((cmd.Has("json") ? ProfilesJson() : ProfilesText()).c_str(), stdout);
    return 0;
}

int RunCompliance(CliInvocation& cmd) {
    if (cmd.Positional().size() != 1)
        return cmd.UsageError("expected exactly one log file (see --help)");
    if (cmd.Has("json") && cmd.Has("csv"))
        return cmd.UsageError("--json and --csv cannot be used together");
    // A missing --profile and an empty one are treated alike: both end in the usage error below.
    const std::string id = cmd.Text("profile").value_or("");
    if (id.empty())
        return cmd.UsageError("--profile ID is required (see 'kalvora-cli profiles')");
    const Profile* profile = nullptr;
    const ProfileClass* cls = nullptr;
    std::string error;
    if (!FindProfileOption(id, cmd.Text("class").value_or(""), profile, cls, error))
        return cmd.UsageError(error);

    const std::string& path = cmd.Positional().front();
    CLeqData log;
    if (!cmd.LoadLog(path, log))
        return 1;
    const bool csv = cmd.Has("csv");
    const ComplianceResult r = EvaluateLog(log, *profile, *cls, csv);
    // Without a usable record there is nothing to judge, so the command fails with 1 instead of
    // reporting an incomplete verdict with 4.
    if (r.coverage.usableRecords == 0)
        return cmd.Fail(path + ": no usable record (" + std::to_string(r.coverage.damagedRecords) + " damaged)");
    bool written = true;
    if (csv) {
        // A long series goes out as it is built.
        struct StdoutSink : report::ITextSink {
            bool ok = true;
            void Drain(std::string& text) override {
                // Once a write falls short, ok stays false and the short circuit stops further
                // writes. The text is cleared even then, so the pending buffer does not keep
                // growing.
                ok = ok && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
                text.clear();
            }
        } sink;
        WriteResultCsv(r, sink);
        written = sink.ok;
    } else {
        const std::string out = cmd.Has("json") ? ResultJson(r) : ResultTable(r, *profile);
        written = std::fputs(out.c_str(), stdout) >= 0;
    }
    // stdout is buffered, so fputs can succeed and a full disk show up only at the flush; without
    // this test a truncated result could end with exit status 0.
    if (!written || std::fflush(stdout) != 0)
        return cmd.Fail("cannot write the output");
    switch (r.verdict) {
    case Verdict::Compliant: return 0;
    case Verdict::Exceeded: return 3;
    case Verdict::Incomplete: return 4;
    }
    // Reached only if the verdict holds none of the three values. The switch has no default, so a
    // compiler can warn when a new value is not handled.
    return 1;
}

}  // namespace

extern const CliCommand kProfilesCommand = {
    "profiles", "list the regulation profiles", kProfilesUsage, {CliFlag("json")}, RunProfiles};

extern const CliCommand kComplianceCommand = {
    "compliance",
    "evaluate a .leq log against a regulation profile",
    kComplianceUsage,
    {CliText("profile"), CliText("class"), CliFlag("json"), CliFlag("csv")},
    RunCompliance};
