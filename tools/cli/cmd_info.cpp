/*
 * Prints what a log file holds, as aligned text or as one JSON object. RunInfo loads the log,
 * reads the header once more as the file stores it, and collects the values as Fields in Sections.
 * A Field carries its JSON and its text form side by side, so both outputs come from one list in
 * one order and only the last step differs. The statistics read the first and the last record, so
 * the log must hold at least one.
 */
#include "tools/cli/Commands.h"

#include "base/TextFormat.h"
#include "log/CLeqData.h"
#include "log/StoredHeader.h"
#include "report/GapPeriods.h"
#include "viewer/LogGraphMath.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace leq;

namespace {

const char* const kUsage =
    "Usage: kalvora-cli info LOG.leq [--json]\n"
    "\n"
    "Prints the header, the information block and the statistics of a log file.\n"
    "\n"
    "Options:\n"
    "  --json   one JSON object instead of text\n"
    "  --help   this text\n";

const char* const kWeightings[] = {"A", "B", "C", "D", "U", "AU", "Z", "M", "Ear"};

// The 9 is the length of kWeightings and has to follow it when an entry is added. Index 0 gives A,
// index 8 gives Ear, and 9 or more gives a question mark.
std::string Weighting(std::uint32_t index) { return index < 9 ? kWeightings[index] : "?"; }

const char* GuidelineName(std::uint32_t g) {
    switch (g) {
    case kGuidelineGeneric: return "generic";
    case kGuidelineSwedishFirst: return "Swedish SP INFO 2004:45 (first edition)";
    case kGuidelineBritish: return "British";
    case kGuidelineSwedish: return "Swedish SP INFO 2004:45, Rev. 2007";
    default: return "unknown";
    }
}

using text::JsonString;
using text::TerminalText;

// JSON has no form for NaN or infinity, so these become null. Ten significant digits are kept: one
// third is written as 0.3333333333.
std::string JsonNumber(double v) { return std::isfinite(v) ? text::Format("%.10g", v) : "null"; }

// One value of the report, kept in order for both output forms.
struct Field {
    std::string key;    // JSON name
    std::string label;  // text label
    // Goes into the output as it stands, so it must already be valid JSON, with strings quoted and
    // escaped.
    std::string json;   // JSON value
    std::string text;   // text value
    std::vector<std::string> more;  // further lines of the text value, under the first
};

// Fields appear in both outputs in the order they are added. RunInfo also reaches the field just
// added through fields.back(), to give it further lines.
struct Section {
    std::string key, title;
    std::vector<Field> fields;

    void Text(const std::string& k, const std::string& label, const std::string& v) {
        fields.push_back({k, label, JsonString(v), v, {}});
    }
    // The format and the unit shape the text only: 3.456 with "%.2f" and " dB" reads 3.46 dB,
    // while the JSON keeps 3.456. The format must take exactly one double.
    void Number(const std::string& k, const std::string& label, double v, const char* fmt = "%g",
                const char* unit = "") {
        fields.push_back({k, label, JsonNumber(v), text::Format(fmt, v) + unit, {}});
    }
    // Whole numbers do not go through JsonNumber, whose ten digits would turn a size of
    // 12345678901 into 1.23456789e+10.
    void Uint(const std::string& k, const std::string& label, std::uint64_t v) {
        fields.push_back({k, label, text::Format("%llu", static_cast<unsigned long long>(v)),
                          text::Format("%llu", static_cast<unsigned long long>(v)), {}});
    }
    void Bool(const std::string& k, const std::string& label, bool v) {
        fields.push_back({k, label, v ? "true" : "false", v ? "yes" : "no", {}});
    }
    // For values whose JSON and text differ in more than rounding and unit, such as lists. The
    // json argument is not escaped here, so the caller has to do it.
    void Raw(const std::string& k, const std::string& label, const std::string& json, const std::string& text) {
        fields.push_back({k, label, json, text, {}});
    }
};

// Local time, ISO style; 0 is "unknown".
std::string TimeText(std::uint32_t t) {
    if (t == 0)
        return "unknown";
    std::time_t tt = t;
    std::tm tm{};
    char buf[64];
    // strftime returns 0 when the text does not fit, and the buffer's content is then undefined,
    // so it is not used in that case.
    if (!localtime_r(&tt, &tm) || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %Z", &tm))
        return "<ERROR>";
    return buf;
}

int RunInfo(CliInvocation& cmd) {
    if (cmd.Positional().size() != 1)
        return cmd.UsageError("expected one log file (see --help)");
    const std::string file = cmd.Positional()[0];
    CLeqData log;
    if (!cmd.LoadLog(file, log))
        return 1;

    // What the file itself says, before the reader brought it up to date.
    const StoredHeader stored = ReadStoredHeader(file);
    const std::uint32_t fileMagic = stored.magic, fileCount = stored.recordCount;

    const LogHeader& h = log.header;
    const LogInfoBlock& b = log.info;
    const std::size_t n = log.records.size();
    // The log counts as complete when the header's own count equals the number of records loaded.
    // With 0 in the header and 120 records loaded it is reported as interrupted.
    const bool complete = fileCount == n;

    std::vector<Section> sections;
    Section file_{"file", "File", {}};
    file_.Text("path", "Path", file);
    file_.Uint("size", "Size", stored.fileSize);
    file_.Raw("magic", "Format", JsonString(text::Format("0x%08X", fileMagic)),
              text::Format("0x%08X (%s)", fileMagic, LayoutName(fileMagic)));
    file_.Raw("status", "Status", JsonString(complete ? "complete" : "interrupted"),
              complete ? "complete" : text::Format("interrupted (the header holds %u records)", fileCount));
    // The result is an index, with 0 for none, as the first record has no predecessor to be
    // compared with. So d - 1 is a valid index inside the branch: d = 4 is shown as record 5,
    // compared with record 4.
    if (const std::size_t d = log.DisorderedRecord()) {
        // Record numbers count from 1, as in the progress lines of a recording.
        file_.Raw("damagedRecord", "Damaged", text::Format("%zu", d + 1),
                  text::Format("the elapsed time of record %zu (%u s) is not after that of record %zu (%u s)", d + 1,
                               log.records[d].elapsed, d, log.records[d - 1].elapsed));
    }
    // The section is copied into the list, so a field added to file_ after this line would not be
    // printed; the same holds for the sections below.
    sections.push_back(file_);

    Section hs{"header", "Header", {}};
    hs.Uint("startTime", "Start time (s since 1970)", h.startTime);
    hs.Text("startTimeText", "Start time (local)", TimeText(h.startTime));
    hs.Uint("flags", "Flags", h.flags);
    hs.Text("timeWeighting", "Time weighting", (h.flags & kFlagSlow) ? "Slow" : "Fast");
    hs.Uint("channel", "Channel", (h.flags & kFlagSecondChannel) ? 2 : 1);
    hs.Uint("weightingIndex", "Weighting index", h.weightingIndex);
    hs.Text("weighting", "Weighting", Weighting(h.weightingIndex));
    hs.Number("leqCorrection", "Leq correction", h.leqCorrection, "%.2f", " dB");
    hs.Number("levelCorrection", "Level correction", h.levelCorrection, "%.2f", " dB");
    hs.Number("uncertainty", "Uncertainty", h.uncertainty, "%.2f", " dB");
    hs.Number("micSensitivityStart", "Mic sensitivity at start", h.micSensitivityStart, "%g");
    hs.Number("micSensitivityEnd", "Mic sensitivity at end", h.micSensitivityEnd, "%g");
    hs.Uint("micClass", "Mic class", h.micClass);
    hs.Uint("recordCount", "Record count (header)", fileCount);
    sections.push_back(hs);

    Section is{"info", "Information block", {}};
    is.Raw("infoVersion", "Information version", JsonString(text::Format("0x%08X", b.infoVersion)),
           text::Format("0x%08X", b.infoVersion));
    is.Text("programVersion", "Program version", TextFieldUtf8(b.programVersion));
    is.Raw("guideline", "Guideline", text::Format("%u", b.guideline), text::Format("%u (%s)", b.guideline, GuidelineName(b.guideline)));
    is.Text("guidelineName", "Guideline name", GuidelineName(b.guideline));
    is.Text("event", "Event", TextFieldUtf8(b.event));
    is.Text("place", "Place", TextFieldUtf8(b.place));
    is.Number("temperature", "Temperature", b.temperature, "%.1f", " °C");
    is.Text("engineer", "Engineer", TextFieldUtf8(b.engineer));
    is.Text("company", "Company", TextFieldUtf8(b.company));
    for (int i = 0; i < 4; ++i)
        is.Text(text::Format("address%d", i + 1), text::Format("Address %d", i + 1), TextFieldUtf8(b.address[i]));
    is.Number("logInterval", "Log interval", b.logInterval, "%g", " s");
    is.Bool("passwordOnStop", "Password on stop", b.passwordOnStop != 0);
    is.Bool("calibrateAroundLog", "Calibration around log", b.calibrateAroundLog != 0);
    is.Number("leqWarningLevel", "Leq warning level", b.leqWarningLevel, "%.1f", " dB");
    is.Number("lmaxWarningLevel", "Lmax warning level", b.lmaxWarningLevel, "%.1f", " dB");
    is.Number("lcpeakWarningLevel", "LCpeak warning level", b.lcpeakWarningLevel, "%.1f", " dB");
    is.Text("micName", "Mic name", TextFieldUtf8(b.micName));
    is.Uint("micClass", "Mic class", b.micClass);
    is.Number("micSensitivity", "Mic sensitivity", b.micSensitivity, "%g", " V/Pa");
    is.Number("preampGain", "Preamp gain", b.preampGain, "%g", " dB");
    is.Raw("micCalibrationDate", "Mic calibration date", text::Format("%u", b.micCalibrationDate),
           TimeText(b.micCalibrationDate));
    is.Text("micVerification", "Mic verification", TextFieldUtf8(b.micVerification));
    is.Text("soundcardName", "Soundcard name", TextFieldUtf8(b.soundcardName));
    is.Number("soundcardRate", "Soundcard rate", b.soundcardRate, "%g", " Hz");
    is.Uint("soundcardBits", "Soundcard bits", b.soundcardBits);
    is.Number("soundcardCalibration", "Soundcard calibration", b.soundcardCalibration);
    is.Uint("guideSelector", "Guide selector", b.guideSelector);
    sections.push_back(is);

    Section gs{"guideParams", "Guideline parameters", {}};
    // The parameters are read in the form the guideline calls for, so its value must be tested
    // first. For other guidelines the section stays empty: the text output leaves it out, while
    // the JSON output has it as an empty object.
    if (b.guideline == kGuidelineBritish) {
        const BritishParams p = GetBritishParams(b);
        gs.Uint("periodLength", "Period length", p.periodLength);
        gs.Uint("periodOffset", "Period offset", p.periodOffset);
        gs.Uint("rollingLength", "Rolling length", p.rollingLength);
    } else if (b.guideline == kGuidelineSwedish || b.guideline == kGuidelineSwedishFirst) {
        const SwedishParams p = GetSwedishParams(b);
        gs.Number("k1", "K1 (mic type correction)", p.k1, "%.2f", " dB");
        gs.Number("stayLevel1", "Stay level position 1", p.stayLevel1, "%.2f", " dB");
        gs.Number("stayLevel2", "Stay level position 2", p.stayLevel2, "%.2f", " dB");
        gs.Number("maxMinusPosition", "Highest minus position level", p.maxMinusPosition, "%.2f", " dB");
        gs.Number("sigma1", "Sigma 1", p.sigma1, "%.2f", " dB");
        gs.Number("sigma2", "Sigma 2", p.sigma2, "%.2f", " dB");
        gs.Uint("audience", "Audience", p.audience);
        gs.Number("highestLevel", "Highest level", p.highestLevel, "%.2f", " dB");
        gs.Number("positionLevel", "Level at measurement position", p.positionLevel, "%.2f", " dB");
    }
    sections.push_back(gs);

    Section ss{"records", "Records", {}};
    // The last record's session value stands in when there is a single record or the range gives
    // no result. Both maxima start at -200 dB, so a log with nothing above that would show -200.
    double leqAll = log.records.back().sessionLeq, top = -200.0, peak = -200.0;
    if (n >= 2) {
        double l = 0;
        if (log.LeqOverRange(l, log.records.front().elapsed, log.records.back().elapsed, h.leqCorrection, &top))
            leqAll = l;
    }
    // std::max keeps its first argument when the comparison is false, so a record whose level is
    // NaN leaves the maximum as it was.
    for (const LogRecord& r : log.records) {
        top = std::max(top, double(r.levelMax));
        peak = std::max(peak, double(r.lcPeak));
    }
    const std::string w = Weighting(h.weightingIndex);
    ss.Uint("count", "Record count", n);
    ss.Uint("firstElapsed", "First elapsed", log.records.front().elapsed);
    ss.Uint("lastElapsed", "Last elapsed", log.records.back().elapsed);
    ss.Text("duration", "Duration", log.FormatLogDuration(0));
    // The unit names the weighting: 61.24 with weighting A reads "61.2 dB LAeq". The joined string
    // is a temporary that lasts through the call, and Number copies it into the text.
    ss.Number("leq", "Leq (whole log)", leqAll, "%.1f", (" dB L" + w + "eq").c_str());
    ss.Number("levelMax", "Highest Lmax", top, "%.1f", " dB");
    ss.Number("lcPeak", "Highest LCpeak", peak, "%.1f", " dB");
    std::size_t overloads = 0;
    for (const LogRecord& r : log.records)
        overloads += r.overload ? 1 : 0;
    ss.Uint("overloads", "Records with overload", overloads);
    sections.push_back(ss);

    // Where the device did not answer: consecutive records further apart than
    // twice the later one's duration.
    Section gp{"gaps", "Gaps", {}};
    const std::vector<viewer::LogGap> gaps = viewer::FindGaps(log.records);
    std::string gapJson = "[";
    std::vector<std::string> gapLines;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const viewer::LogGap& g = gaps[i];
        // The comma goes before each entry but the first, so a log with no gap gives [] and
        // nothing has to be trimmed at the end.
        gapJson += (i ? "," : "") + text::Format("{\"start\":%u,\"length\":%u,\"startTime\":", g.start, g.length) +
                   JsonString(log.FormatRecordTime(g.start, true, false)) + "}";
        gapLines.push_back(log.FormatRecordTime(g.start, true, false) + "  for " + CLeqData::FormatDuration(g.length));
    }
    gapJson += "]";
    gp.Uint("count", "Gaps in the records", gaps.size());
    gp.Raw("list", "Gap", gapJson, gapLines.empty() ? "none" : gapLines.front());
    // Tested because begin() + 1 is not valid on an empty list. This must come before the next
    // field is added, as fields.back() has to be the gap list.
    if (gapLines.size() > 1)
        gp.fields.back().more.assign(gapLines.begin() + 1, gapLines.end());
    gp.Number("covered", "Covered share of the span", 100.0 * viewer::CoveredShare(log.records, gaps), "%.1f", " %");
    // The guideline's periods that a gap empties or crosses.
    const std::vector<report::GapPeriod> periods = report::PeriodsAtGaps(log);
    // Two passes over the same periods, first those without data, then those partly covered. A
    // kind with no period adds no field, so its JSON key is absent, whereas the gap list is there
    // even when empty.
    for (const bool empty : {true, false}) {
        std::string json = "[";
        std::vector<std::string> lines;
        for (const report::GapPeriod& p : periods)
            if (p.noData == empty) {
                json += (json.size() > 1 ? "," : "") + text::Format("{\"start\":%lld,\"end\":%lld}", (long long)p.start,
                                                                    (long long)p.end);
                lines.push_back(report::GapPeriodText(log, p));
            }
        if (lines.empty())
            continue;
        gp.Raw(empty ? "periodsWithoutData" : "periodsPartlyCovered",
               empty ? "Periods without data" : "Periods partly covered", json + "]", lines.front());
        // At least one line exists here, so begin() + 1 is valid; with exactly one, the range is
        // empty and no further lines follow.
        gp.fields.back().more.assign(lines.begin() + 1, lines.end());
    }
    sections.push_back(gp);

    if (cmd.Has("json")) {
        std::string out = "{";
        for (std::size_t s = 0; s < sections.size(); ++s) {
            out += (s ? "," : "") + JsonString(sections[s].key) + ":{";
            for (std::size_t i = 0; i < sections[s].fields.size(); ++i)
                out += (i ? "," : "") + JsonString(sections[s].fields[i].key) + ":" + sections[s].fields[i].json;
            out += "}";
        }
        out += "}\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    for (const Section& s : sections) {
        if (s.fields.empty())
            continue;
        std::printf("%s\n", s.title.c_str());
        for (const Field& f : s.fields) {
            // The label with its colon is padded to 30 columns, so that further lines, printed
            // with an empty label, start in the same column as the first. The text form passes
            // through TerminalText only here; the JSON strings were already prepared by JsonString
            // when the fields were added.
            std::printf("  %-30s %s\n", (f.label + ":").c_str(), TerminalText(f.text).c_str());
            for (const std::string& line : f.more)
                std::printf("  %-30s %s\n", "", TerminalText(line).c_str());
        }
    }
    return 0;
}

}  // namespace

extern const CliCommand kInfoCommand = {
    "info", "print the header, information block and statistics of a .leq log", kUsage, {CliFlag("json")}, RunInfo};
