#include "log/CLeqData.h"
#include "profiles/Compliance.h"
#include "profiles/ComplianceText.h"
#include "tools/cli/Commands.h"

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
    "data, or the log has gaps; 1 the log cannot be read; 2 a usage error.\n";

int RunProfiles(CliInvocation& cmd) {
    if (!cmd.Positional().empty())
        return cmd.UsageError("unexpected argument '" + cmd.Positional().front() + "'");
    std::fputs((cmd.Has("json") ? ProfilesJson() : ProfilesText()).c_str(), stdout);
    return 0;
}

int RunCompliance(CliInvocation& cmd) {
    if (cmd.Positional().size() != 1)
        return cmd.UsageError("expected exactly one log file (see --help)");
    if (cmd.Has("json") && cmd.Has("csv"))
        return cmd.UsageError("--json and --csv cannot be used together");
    const std::string id = cmd.Text("profile").value_or("");
    if (id.empty())
        return cmd.UsageError("--profile ID is required (see 'kalvora-cli profiles')");
    const Profile* profile = FindProfile(id);
    if (!profile)
        return cmd.UsageError("unknown profile '" + id + "' (see 'kalvora-cli profiles')");
    const std::string classId = cmd.Text("class").value_or("");
    const ProfileClass* cls = FindClass(*profile, classId);
    if (!cls) {
        std::string known;
        for (const ProfileClass& c : profile->classes)
            known += (known.empty() ? "" : ", ") + c.id;
        return cmd.UsageError("unknown class '" + classId + "' for " + id + " (classes: " + known + ")");
    }

    const std::string& path = cmd.Positional().front();
    CLeqData log;
    if (!cmd.LoadLog(path, log, false))
        return 1;
    const bool csv = cmd.Has("csv");
    const ComplianceResult r = EvaluateLog(log, *profile, *cls, csv);
    const std::string out = csv ? ResultCsv(r) : cmd.Has("json") ? ResultJson(r) : ResultTable(r, *profile);
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return cmd.Fail("cannot write the output");
    switch (r.verdict) {
    case Verdict::Compliant: return 0;
    case Verdict::Exceeded: return 3;
    case Verdict::Incomplete: return 4;
    }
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
