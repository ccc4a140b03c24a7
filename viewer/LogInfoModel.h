#pragma once
// The log information page without its window: which block it shows and
// whether it can be edited, its labels in English or Swedish, the guideline
// items, the temperature unit arithmetic, and the gap summary it lists.

#include "log/CLeqData.h"
#include "log/Guidelines.h"

#include <cstdint>
#include <string>

namespace viewer {

// The list item (of the table's descriptors with a list item) carrying
// `guideline`, the first item when none does.
int GuidelineItemIndex(std::uint32_t guideline);

// defaultInfo while recording or without records, else the log's own block;
// editable only while not recording and empty.
struct InfoPageState {
    bool showsDefault = true;
    bool editable = true;
};
InfoPageState ChooseInfoState(const CLeqData& log, bool recording);

struct InfoLabels {
    const char *localisation, *guideline, *location, *event, *place, *temperature, *engineerGroup, *name,
        *company, *address, *setupButton, *restoreButton, *applyButton;
};
// The Swedish column while a guideline with Swedish texts is chosen.
const InfoLabels& LabelsFor(std::uint32_t chosenGuideline);
// "Setup According To Guideline" is enabled for a guideline with a set-up form on an editable page.
inline bool SetupEnabled(bool editable, std::uint32_t chosenGuideline) {
    return editable && guideline::Of(chosenGuideline).settingsForm;
}

inline constexpr double kCelsiusMin = -50, kCelsiusMax = 100;
inline constexpr double kFahrenheitMin = -58, kFahrenheitMax = 212;
inline double ToFahrenheit(double c) { return c * 1.8 + 32; }
inline double ToCelsius(double f) { return (f - 32) * 0.5555555555555556; }

// The text fields keep at most this many characters.
inline constexpr std::size_t kInfoTextLimit = 126;

// "none" or one line per gap, and the covered share, as the page and the CLI list them.
std::string GapSummaryText(const CLeqData& log);

}  // namespace viewer
