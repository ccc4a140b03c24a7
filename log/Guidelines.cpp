// The guideline table; log/Guidelines.h says how to add one.

#include "log/Guidelines.h"

namespace guideline {

namespace {

using leq::kGuidelineBritish;
using leq::kGuidelineGeneric;
using leq::kGuidelineSwedish;
using leq::kGuidelineSwedishFirst;

// The parameter area stores these three as 32-bit counts; a double holds each of them exactly, so
// one function type serves counts and levels alike.
double Period(const LogInfoBlock& b) { return GetBritishParams(b).periodLength; }
double Offset(const LogInfoBlock& b) { return GetBritishParams(b).periodOffset; }
double Rolling(const LogInfoBlock& b) { return GetBritishParams(b).rollingLength; }

// Valid only for a block whose guideline is British: the Swedish table reads the same bytes
// another way, and there periodLength and periodOffset together are the eight bytes of k1.
constexpr InfoParameter kBritishParameters[] = {
    {"periodLength", "Period length", true, Period},
    {"periodOffset", "Period offset", true, Offset},
    {"rollingLength", "Rolling length", true, Rolling},
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// InfoParameter. Both Swedish descriptors share this table, so a change here reaches the first
// edition too.
constexpr InfoParameter kSwedishParameters[] = {
    {"k1", "K1 (mic type correction)", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).k1; }},
    {"stayLevel1", "Stay level position 1", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).stayLevel1; }},
    {"stayLevel2", "Stay level position 2", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).stayLevel2; }},
    {"maxMinusPosition", "Highest minus position level", false,
     [](const LogInfoBlock& b) { return GetSwedishParams(b).maxMinusPosition; }},
    {"sigma1", "Sigma 1", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).sigma1; }},
    {"sigma2", "Sigma 2", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).sigma2; }},
    {"audience", "Audience", true, [](const LogInfoBlock& b) { return double(GetSwedishParams(b).audience); }},
    {"highestLevel", "Highest level", false, [](const LogInfoBlock& b) { return GetSwedishParams(b).highestLevel; }},
    {"positionLevel", "Level at measurement position", false,
     [](const LogInfoBlock& b) { return GetSwedishParams(b).positionLevel; }},
};

constexpr const char* kBritishWeighting =
    "British guideline require that the weighting is set to A-weighting !\n\nLog is not started, please tell the "
    "administrator to change the weighting.";
constexpr const char* kSwedishWeighting =
    "SP INFO guidline require that the weighting is set to A-weighting !\n\nLog is not started, please tell the "
    "administrator to change the weighting.";

// Rows are filled by position, so they must follow the field order of Descriptor. The generic row
// has to stay first because Of() falls back to index 0, and the row order is also the list order.
const Descriptor kTable[] = {
    {kGuidelineGeneric, "generic", " <Generic>", "generic", nullptr, Language::English, nullptr, false,
     Periods::None, false, {}},
    {kGuidelineSwedish, "Swedish SP INFO 2004:45, Rev. 2007", " Sweden: SP INFO 2004:45, Rev. 2007", "swedish",
     nullptr, Language::Swedish, kSwedishWeighting, false, Periods::Clock, true, kSwedishParameters},
    {kGuidelineBritish, "British", " UK: British", "british", "British", Language::English,
     kBritishWeighting, true, Periods::FixedWithRolling, true, kBritishParameters},
    // Read only: converted to the revision when a file is read.
    {kGuidelineSwedishFirst, "Swedish SP INFO 2004:45 (first edition)", nullptr, nullptr, nullptr,
     Language::Swedish, nullptr, false, Periods::Clock, false, kSwedishParameters},
};

}  // namespace

std::span<const Descriptor> All() { return kTable; }

// Searches by id because ids are not indexes: id 3 sits at index 1 and id 1 at index 3. The
// reference points into the static table and stays valid.
const Descriptor& Of(std::uint32_t id) {
    for (const Descriptor& d : kTable)
        if (d.id == id)
            return d;
    // An unknown id such as 7 ends here and is treated as generic: English texts, no periods, no
    // parameters.
    return kTable[0];
}

}  // namespace guideline
