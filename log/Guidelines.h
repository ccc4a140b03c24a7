#pragma once
// The report guidelines as data: one descriptor per value of
// LogInfoBlock::guideline, and every rule that differs between guidelines is
// a field here. Code outside the .leq format itself, the writer classes and the
// guideline dialogs asks this table instead of naming a guideline.
//
// A guideline is one descriptor, one writer class and, when it has a set-up
// form, one dialog. To add one: append a descriptor in log/Guidelines.cpp (a
// new id, its names, the CLI word, its language, weighting rule, periods and
// the parameters it keeps in the information block); add its writer class in
// report/, a member of CReportWriters (report/ExportText.h) with a row in the
// writer table (report/GuidelineWriters.cpp); when it has a set-up form, set
// `settingsForm` and add the dialog with its row in the dialog table
// (report/ui/GuidelineDialogs.cpp), which also names what readies the
// template before the form opens. The information page's list, `kalvora-cli
// record --guideline`, `info`, the graph, the live view and the reports pick it
// up from there.

#include "log/LeqFormat.h"

#include <cstdint>
#include <span>

namespace guideline {

// The language of a guideline's texts: clock and date texts, the information
// page's labels, the printed page's heading, the notification's lines.
enum class Language { English, Swedish };

// How a guideline divides a log into periods.
enum class Periods {
    None,
    FixedWithRolling,  // periods of a set length from the start, a period Leq and a rolling Leq per record
    Clock,             // clock quarters or hours, evaluated by the report
};

// One value the guideline keeps in the information block's parameter area.
struct InfoParameter {
    const char* key;    // the JSON key of `kalvora-cli info`
    const char* label;  // its text line
    bool whole;         // a count (no decimals, no unit) rather than a level in dB
    double (*value)(const LogInfoBlock&);
};

struct Descriptor {
    std::uint32_t id;         // the value stored in LogInfoBlock::guideline
    const char* name;         // in `kalvora-cli info`
    const char* listItem;     // the information page's list item; nullptr: not offered (read only)
    const char* cliWord;      // `kalvora-cli record --guideline WORD`; nullptr: not offered
    const char* statement;    // "National Standard/Guideline:" of the generic printed block; nullptr: "<Unspecified>"
    Language language;
    // Weighting rule: non-null when a log must be A-weighted and Fast; the
    // text refuses a start in slave mode with another weighting.
    const char* weightingRefusal;
    bool lcPeakMeter;         // the meter's max bar and the SPL window's middle threshold watch LCpeak
    Periods periods;
    bool settingsForm;        // "Setup According To Guideline" opens its form (report/ui's dialog table)
    std::span<const InfoParameter> parameters;
};

// All descriptors, in the order of the information page's list.
std::span<const Descriptor> All();
// The descriptor of `id`; the generic one for an id no descriptor has.
const Descriptor& Of(std::uint32_t id);

inline bool KeepsRollingLeq(std::uint32_t id) { return Of(id).periods == Periods::FixedWithRolling; }
inline bool IsSwedishText(std::uint32_t id) { return Of(id).language == Language::Swedish; }

}  // namespace guideline
