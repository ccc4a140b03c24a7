/*
 * Turns a guideline number, a recording flag or a log into what the log information page displays.
 * The functions do not call one another and share no changing state. The guideline table decides
 * both the list row and the label language, while the gap summary takes its gaps and coverage from
 * the graph arithmetic.
 */
#include "viewer/LogInfoModel.h"

#include "viewer/LogGraphMath.h"

#include <cstdio>

namespace viewer {

int GuidelineItemIndex(std::uint32_t guideline) {
    int index = 0;
    for (const guideline::Descriptor& d : guideline::All()) {
        // Entries without a list item are passed over before counting, so the result is a row in
        // the list, not in the table: with listItem true, false, true, the third descriptor gets
        // index 1.
        if (!d.listItem)
            continue;
        if (d.id == guideline)
            return index;
        ++index;
    }
    return 0;
}

InfoPageState ChooseInfoState(const CLeqData& log, bool recording) {
    InfoPageState s;
    s.showsDefault = recording || log.records.empty();
    s.editable = !recording && log.records.empty();
    return s;
}

const InfoLabels& LabelsFor(std::uint32_t chosenGuideline) {
    // The strings fill InfoLabels by position, and all fields share one type, so a swapped pair
    // would compile unnoticed. Both tables must follow the struct's order.
    static const InfoLabels english{"Localisation",
                                    "National Standard/Guideline",
                                    "Location",
                                    "Event",
                                    "Place",
                                    "Temperature (C°)",
                                    "Engineer/Company Info",
                                    "Name",
                                    "Company",
                                    "Address",
                                    "&Setup According To Guideline",
                                    "&Restore",
                                    "&Apply"};
    static const InfoLabels swedish{"Lands specifik standard/metod",
                                    "Nationell metod",
                                    "Lokalisation",
                                    "Arrangemang",
                                    "Plats/Ort",
                                    "Temperatur (C°)",
                                    "Tekniker/Företags info",
                                    "Namn",
                                    "Företag",
                                    "Adress",
                                    "Standard/Metod &inställningar",
                                    "Åte&rställ",
                                    "&Verkställ"};
    return guideline::IsSwedishText(chosenGuideline) ? swedish : english;
}

std::string GapSummaryText(const CLeqData& log) {
    const std::vector<LogGap> gaps = FindGaps(log.records);
    std::string out;
    char line[160];
    if (gaps.empty()) {
        out = "No gaps";
    } else {
        for (const LogGap& g : gaps) {
            std::snprintf(line, sizeof line, "%s  for %s\n", log.FormatRecordTime(g.start, true, false).c_str(),
                          CLeqData::FormatDuration(g.length).c_str());
            out += line;
        }
        // Each gap line ends in a newline and the coverage line starts with one; dropping the last
        // avoids a blank line between them.
        if (!out.empty())
            out.pop_back();
    }
    std::snprintf(line, sizeof line, "\nCovered: %.1f %% of the log's span", 100.0 * CoveredShare(log.records, gaps));
    return out + line;
}

}  // namespace viewer
