#pragma once
// What the large-digit SPL window shows where, without a window: the item
// codes and their texts and colours (FormatItem), the 56-byte layout record,
// the colour schemes and the arithmetic of fonts, boxes and rulers. The
// renderer in measure/ui draws from these; tests check them directly.

#include "display/DisplayInterfaces.h"
#include "display/VUMeterMath.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CRemainingLEQ;

namespace spl {

using vumeter::Nearest;
using vumeter::WeightingLetters;

// Item codes; 11 to 14 exist only in the combined form.
enum ItemCode : int {
    kNone = -1,
    kContinuousLeq = 0,
    kPeriodLeq = 1,
    kRollingLeq = 2,
    kMaxHold = 3,
    kLmax = 4,
    kLmin = 5,
    kLevel = 6,
    kLcPeak = 7,
    kLcPeakHold = 8,
    kWhatsLeft = 9,
    kCurrentLeq = 10,
    kTargetLeq = 11,
    kElapsedTime = 12,
    kRemainingTime = 13,
    kPerformanceTime = 14,
    kUserPeriodLeq = 15,
    kPeriodPeakCount = 16,
    kContPeakCount = 17,
    // Beyond the original lists: the live compliance evaluation at the desk.
    kMayPlay = 18,
    kWindowLeft = 19,
};

struct ListEntry {
    int code;
    const char* text;
};
// The layout dialog's item lists, in their order, and the ruler list.
inline constexpr ListEntry kItemList[] = {
    {kNone, " <None>"},          {kContinuousLeq, " Continous Leq"}, {kPeriodLeq, " Period Leq"},
    {kRollingLeq, " Rolling Leq"}, {kWhatsLeft, " What's Left"},     {kCurrentLeq, " Current Leq"},
    {kUserPeriodLeq, " User Period Leq"}, {kMaxHold, " LXF max hold"}, {kLmax, " LXFmax"},
    {kLmin, " LXFmin"},          {kLevel, " LXF"},                    {kLcPeak, " LCpeak"},
    {kLcPeakHold, " LCpeak hold"}, {kPeriodPeakCount, " Period Peak Count"}, {kContPeakCount, " Cont. Peak Count"},
    {kMayPlay, " May Play"},       {kWindowLeft, " Window Left"},
};
inline constexpr ListEntry kRulerList[] = {
    {kNone, " <None>"}, {kLmax, " LXFmax"}, {kLmin, " LXFmin"}, {kLevel, " LXF"}, {kLcPeak, " LCpeak"},
};
bool IsRulerItem(int code);

// Where an item's text takes its colour from: the columns k0 to k3 of the
// scheme, or the grey of an undefined value.
// Caution: the yellow of little headroom, the same in every scheme.
enum class Ink { Level, LevelWarning, Leq, LeqWarning, Grey, Caution };

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kGrey{160, 160, 160};
inline constexpr Rgb kCaution{255, 215, 0};

// What each of a scheme's nine colours paints (the index into Scheme::k).
enum SchemeColour : int {
    kLevelInk = 0,         // labels and level values
    kLevelWarningInk = 1,  // a level at its warning, the overload, "NO DATA"
    kLeqInk = 2,
    kLeqWarningInk = 3,
    kAddressInk = 4,  // the logo band's address line
    kBoxFill = 5,
    kOverloadBoxFill = 6,
    kFrameFill = 7,
    kOverloadFrameFill = 8,
};

// The nine colours of a scheme (0 Blue, 1 Dark Blue, 2 Green; others as 0).
struct Scheme {
    Rgb k[9];
    Rgb buttonText, buttonTextHover, buttonFill, buttonFillHover;
};
const Scheme& SchemeColours(std::uint32_t choice);
Rgb InkColour(const Scheme& scheme, Ink ink);

// The calculator's values as the window reads them, under its lock.
struct RemainingView {
    bool running = false;
    bool remainingDefined = true;
    std::uint32_t elapsed = 0;  // seconds counted; 0 while it waits for its first record
    double leqSoFar = 0, remainingLeq = 0, targetLeq = 100.0, userPeriodLeq = 0;
    std::uint32_t userPeriod = 60, performanceTime = 3600;
    std::string totalText = "01h00m00s", elapsedText = "00s", remainingText = "01h00m00s";
};
RemainingView Snapshot(CRemainingLEQ& calculator);

// The live compliance evaluation as the window shows it: the level the most
// binding metric still allows and for how long.
struct ComplianceView {
    bool valid = false;  // a profile followed and a record evaluated
    bool nothing = false;  // no level keeps the limit
    double allowance = 0, headroom = 0;  // dB; headroom: allowance minus the level now
    double alarmHeadroom = 3.0;
    bool hasWindowLeft = false;
    std::uint32_t windowLeft = 0;  // seconds
    std::string letters = "A";
};

// Everything FormatItem reads.
struct ItemInputs {
    SplReadings readings;
    double lcPeakWarning = 135.0, maxWarning = 105.0, leqWarning = 99.0;
    RemainingView remaining;
    ComplianceView compliance;
};

struct ItemText {
    std::string label, value;
    Ink ink = Ink::Level;
};

// Label, value and colour of an item, split ("Label:" over a value) or
// combined ("Label" beside ": value"). False with empty texts for a code
// outside the form's table.
bool FormatItem(bool split, int code, const ItemInputs& in, ItemText& out);

// "%uhour <what>", "%umin <what>" or "%usec <what>" of a period in seconds.
std::string PeriodLabel(std::uint32_t seconds, const char* what);

// The layout record, stored as 56 little-endian bytes.
struct Layout {
    static constexpr std::size_t kSize = 56;
    static constexpr int kSlots = 9;  // upper left, upper right, lines 1 to 7
    int item[kSlots] = {kLmax, kContinuousLeq, kMaxHold, kLevel, kLmin, kLcPeak, kLcPeakHold, kNone, kNone};
    bool showLeqInterval = false;
    bool showElapsed = true;
    int ruler = kLevel;
    bool remainingRuler = false;

    int UpperLeft() const { return item[0]; }
    int UpperRight() const { return item[1]; }
    int Line(int i) const { return item[2 + i]; }  // i = 0..6
    void Serialize(std::uint8_t out[kSize]) const;
    bool Deserialize(const std::uint8_t* bytes, std::size_t size);
    bool operator==(const Layout&) const = default;
};

// The one-item-once rule of the layout dialog: slot `changed` now shows
// `code`; any other slot that shows it is cleared.
void ChooseItem(Layout& layout, int changed, int code);

// ---- geometry ----------------------------------------------------------------------

// Character height of the large font for a client width and a vertical
// resolution; one twelfth of the width for the weighting letters "AU".
int LargeFontHeight(int width, bool au, int dpi);

// Size of the main values' font in the upper boxes: the widest reading
// ("888.8") as wide as the box allows, its digits at most three tenths of
// the client height, and never below the large font. inkWidth and
// digitHeight are that reading's ink width and a digit's height per pixel of
// font size.
int MainValueFont(int boxWidth, int clientHeight, double inkWidth, double digitHeight, int largeFont);

// A reading's number and its unit ("101.7dBA" -> "101.7", "dBA"; "---.- LAeq"
// -> "---.-", "LAeq"); a text that is not a number and a unit ("01h00m00s",
// "none", a count) comes back whole with no unit.
void SplitValue(const std::string& value, std::string& number, std::string& unit);

struct Rect {
    int l = 0, t = 0, r = 0, b = 0;  // right and bottom exclusive
    int Width() const { return r - l; }
    int Height() const { return b - t; }
    bool operator==(const Rect&) const = default;
};

struct Boxes {
    int m = 0, yh = 0;
    Rect upperLeft, upperRight, lower;
};
// readoutHeight: of the main values' digits; thirdHeight: the third font's line height.
Boxes ComputeBoxes(const Rect& client, int readoutHeight, int thirdHeight);

// The bottom ruler: band, scale ends and bar rows. lineHeight: of the third
// font; sixthHeight: of the sixth font.
struct Ruler {
    Rect band;
    int scaleLeft = 0, scaleRight = 0;
    int barTop = 0, barBottom = 0;
    int tickTop = 0;  // ticks run from tickTop to barTop
};
// inLogoBand: at the window's foot, where the logo band would go.
Ruler ComputeRuler(const Rect& client, int lineHeight, int sixthHeight, bool inLogoBand = false);

// Top of the ruler meter's 100 dB scale: the first multiple of 10 from -100
// that is at least hold + 1 dB.
double RulerMeterTop(double hold);

// x of a level on a scale from `low` to `low + span` drawn between left and right.
int ScaleX(double level, double low, double span, int left, int right);

}  // namespace spl
