/*
 * Decides what the large-digit window shows and where, as plain values a renderer can draw.
 * Snapshot copies the calculator's state under its lock; FormatItem then turns that copy and the
 * current readings into label, value and ink without touching the calculator again. InkColour
 * resolves the ink against the scheme from SchemeColours. The rest converts the layout to and from
 * its byte record and computes font sizes, boxes and ruler positions from client measurements.
 * Nothing here keeps state between calls.
 */
#include "measure/SplLayout.h"

#include "base/LittleEndian.h"
#include "base/CThread.h"
#include "measure/CRemainingLEQ.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace spl {

namespace {

// Rows stand in the order of the scheme choice, and the nine leading colours in the order of
// SchemeColour, so a change to that enum must be made here too. The second row differs from the
// first in the box fill and frame fill alone.
constexpr Scheme kSchemes[3] = {
    {{{255, 255, 128}, {255, 80, 80}, {255, 255, 128}, {255, 140, 80}, {255, 255, 255}, {0, 0, 96}, {96, 0, 0},
      {96, 96, 192}, {192, 0, 0}},
     {96, 96, 220}, {160, 160, 255}, {40, 40, 96}, {64, 64, 192}},
    {{{255, 255, 128}, {255, 80, 80}, {255, 255, 128}, {255, 140, 80}, {255, 255, 255}, {0, 0, 80}, {96, 0, 0},
      {32, 32, 112}, {192, 0, 0}},
     {96, 96, 220}, {160, 160, 255}, {40, 40, 96}, {64, 64, 192}},
    {{{255, 255, 128}, {255, 80, 80}, {255, 255, 128}, {255, 140, 80}, {255, 255, 255}, {0, 80, 0}, {96, 0, 0},
      {0, 40, 0}, {192, 0, 0}},
     {96, 220, 96}, {160, 255, 160}, {40, 96, 40}, {64, 192, 64}},
};

// The format must take one double and then one string. Text beyond 63 characters is cut.
std::string Format(const char* format, double v, const char* letters) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v, letters);
    return buf;
}

// The combined form carries its colon in the value, so 12 peaks read "12" when split and ": 12"
// when combined.
std::string Count(bool split, std::uint32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, split ? "%u" : ": %u", n);
    return buf;
}

}  // namespace

// kNone is in the list, so an empty ruler counts as a valid choice.
bool IsRulerItem(int code) {
    for (const ListEntry& e : kRulerList)
        if (e.code == code)
            return true;
    return false;
}

const Scheme& SchemeColours(std::uint32_t choice) { return kSchemes[choice < 3 ? choice : 0]; }

Rgb InkColour(const Scheme& s, Ink ink) {
    switch (ink) {
    case Ink::Level: return s.k[kLevelInk];
    case Ink::LevelWarning: return s.k[kLevelWarningInk];
    case Ink::Leq: return s.k[kLeqInk];
    case Ink::LeqWarning: return s.k[kLeqWarningInk];
    case Ink::Caution: return kCaution;
    case Ink::Grey: break;
    }
    return kGrey;
}

RemainingView Snapshot(CRemainingLEQ& c) {
    // Held over all the reads, so that elapsed time, levels and texts come from the same record;
    // an Update in between could otherwise mix two.
    CMutexLock lock(c);
    RemainingView v;
    v.running = c.Running();
    v.remainingDefined = c.RemainingDefined();
    v.elapsed = c.Elapsed();
    v.leqSoFar = c.LeqSoFar();
    v.remainingLeq = c.RemainingLeq();
    v.targetLeq = c.TargetLeq();
    v.userPeriodLeq = c.UserPeriodLeq();
    v.userPeriod = c.UserPeriod();
    v.performanceTime = c.PerformanceTime();
    v.totalText = c.TotalTimeText();
    v.elapsedText = c.ElapsedText();
    v.remainingText = c.RemainingText();
    return v;
}

std::string PeriodLabel(std::uint32_t seconds, const char* what) {
    char buf[64];
    // Whole units, with the remainder dropped: 90 s gives "1min" and 5400 s gives "1hour".
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%uhour %s", seconds / 3600, what);
    else if (seconds >= 60)
        std::snprintf(buf, sizeof buf, "%umin %s", seconds / 60, what);
    else
        std::snprintf(buf, sizeof buf, "%usec %s", seconds, what);
    return buf;
}

bool FormatItem(bool split, int code, const ItemInputs& in, ItemText& out) {
    // Cleared first, so that a code refused below leaves empty texts and not those of the previous
    // item.
    out = ItemText{};
    const SplReadings& r = in.readings;
    const RemainingView& rem = in.remaining;
    const char* w = WeightingLetters(r.weighting);
    const char* pw = WeightingLetters(r.peakWeighting);
    const char tw = r.fast ? 'F' : 'S';
    const bool ov = r.overload;
    const char* leqFormat = split ? "%.1lfL%seq" : ": %.1lfL%seq";
    const char* levelFormat = split ? "%.1lfdB%s" : ": %.1lfdB%s";
    char label[64];
    // The four helpers below each serve one family of items: they set label, value and ink
    // together, and an overload forces the warning ink whatever the value is.
    const auto leqItem = [&](const char* text, double v) {
        out.label = text;
        out.value = Format(leqFormat, v, w);
        out.ink = v >= in.leqWarning || ov ? Ink::LeqWarning : Ink::Leq;
    };
    const auto levelItem = [&](const char* format, double v) {
        // The format must hold %s for the weighting and then %c for the time constant: "A" with
        // fast gives "LAFmax".
        std::snprintf(label, sizeof label, format, w, tw);
        out.label = label;
        out.value = Format(levelFormat, v, w);
        out.ink = v >= in.maxWarning || ov ? Ink::LevelWarning : Ink::Level;
    };
    const auto peakItem = [&](const char* text, double v) {
        out.label = text;
        out.value = Format(levelFormat, v, pw);
        // Strictly above the limit, unlike the Leq and level items, which change at it: a peak of
        // 135.0 against 135.0 keeps the normal ink.
        out.ink = v > in.lcPeakWarning || ov ? Ink::LevelWarning : Ink::Level;
    };
    const auto countItem = [&](std::string text, std::uint32_t n) {
        out.label = std::move(text);
        out.value = Count(split, n);
        // A count has no limit of its own, so its ink follows the present level.
        out.ink = r.level >= in.maxWarning || ov ? Ink::LevelWarning : Ink::Level;
    };
    const Ink leqByOverload = ov ? Ink::LeqWarning : Ink::Leq;
    const Ink levelByOverload = ov ? Ink::LevelWarning : Ink::Level;

    switch (code) {
    case kContinuousLeq: leqItem("Continous Leq", r.continuousLeq); break;
    case kPeriodLeq: leqItem("Period Leq", r.periodLeq); break;
    case kRollingLeq: leqItem("Rolling Leq", r.rollingLeq); break;
    case kUserPeriodLeq:
        // Called for value and ink; the label needs the period's length and is set afterwards.
        leqItem("", rem.userPeriodLeq);
        out.label = PeriodLabel(rem.userPeriod, "Period Leq");
        break;
    case kMaxHold: levelItem("L%s%cmax hold", r.maxHold); break;
    case kLmax: levelItem("L%s%cmax", r.lmax); break;
    case kLmin: levelItem("L%s%cmin", r.lmin); break;
    case kLevel: levelItem("L%s%c", r.level); break;
    case kLcPeak: peakItem("LCpeak", r.lcPeak); break;
    case kLcPeakHold: peakItem("LCpeak hold", r.lcPeakHold); break;
    case kPeriodPeakCount: countItem(PeriodLabel(r.peakCountPeriod, "Peak Count"), r.periodPeakCount); break;
    case kContPeakCount: countItem("Cont. Peak Count", r.continuousPeakCount); break;
    case kWhatsLeft:
        out.label = "What's Left";
        out.ink = leqByOverload;
        // Dashes while there is nothing to say: waiting for the threshold or for
        // the first record, finished, or the target used up.
        if (rem.running && rem.remainingDefined && rem.elapsed > 0) {
            out.value = Format(leqFormat, rem.remainingLeq, w);
        } else {
            char dashes[32];
            std::snprintf(dashes, sizeof dashes, split ? "---.- L%seq" : ": ---.- L%seq", w);
            out.value = dashes;
            out.ink = Ink::Grey;
        }
        break;
    case kMayPlay:
    case kWindowLeft: {
        const ComplianceView& c = in.compliance;
        // Red without headroom, yellow below the alarm's, as the e-mail alarms judge it.
        const Ink ink = c.nothing || c.headroom < 0 ? Ink::LevelWarning
                        : c.headroom < c.alarmHeadroom ? Ink::Caution
                                                       : leqByOverload;
        out.label = code == kMayPlay ? "May Play" : "Window Left";
        out.ink = ink;
        std::string value;
        // Validity is tested before the other fields are used. The ink chosen above is replaced
        // here too, as it came from a headroom that means nothing yet.
        if (!c.valid || (code == kWindowLeft && !c.hasWindowLeft)) {
            value = code == kMayPlay ? "---.-dB" + c.letters : "---";
            out.ink = split ? Ink::Grey : leqByOverload;
        } else if (code == kWindowLeft) {
            value = CRemainingLEQ::FormatDuration(c.windowLeft);
        } else if (c.nothing) {
            value = "none";
        } else {
            value = Format("%.1lfdB%s", c.allowance, c.letters.c_str());
        }
        out.value = split ? value : ": " + value;
        break;
    }
    case kCurrentLeq:
        leqItem("Current Leq", rem.leqSoFar);
        // Set after leqItem, so that a stopped count turns grey even where its Leq is over the
        // warning.
        if (split && !rem.running)
            out.ink = Ink::Grey;
        break;
    case kTargetLeq:
        // The split form has no such item; returning here leaves the cleared texts.
        if (split)
            return false;
        out.label = "Target Leq";
        out.value = Format(leqFormat, rem.targetLeq, w);
        out.ink = leqByOverload;
        break;
    case kElapsedTime:
    case kRemainingTime:
    case kPerformanceTime:
        if (split)
            return false;
        out.label = code == kElapsedTime ? "Elapsed Time" : code == kRemainingTime ? "Remaining Time" : "Performance Time";
        if (rem.running && code != kPerformanceTime) {
            // Counted per record; the seconds since the last one are added, so the
            // elapsed time runs with the statistics' "Elapsed (t)".
            const std::uint32_t elapsed = rem.elapsed + r.sinceRecord;
            // Compared before subtracting, because the seconds since the last record can carry the
            // unsigned elapsed time past the end: 3598 + 4 against 3600 gives 0.
            const std::uint32_t left = rem.performanceTime > elapsed ? rem.performanceTime - elapsed : 0;
            out.value = ": " + CRemainingLEQ::FormatDuration(code == kElapsedTime ? elapsed : left);
        } else {
            out.value = ": " + (code == kElapsedTime     ? rem.elapsedText
                                : code == kRemainingTime ? rem.remainingText
                                                         : rem.totalText);
        }
        out.ink = levelByOverload;
        break;
    default: return false;
    }
    if (split)
        out.label += ':';
    return true;
}

// ---- layout record ----------------------------------------------------------------------

void Layout::Serialize(std::uint8_t out[kSize]) const {
    // Bytes 38, 39 and 45 to 55 belong to no field; the fill gives them a fixed value, so equal
    // layouts yield equal records.
    std::fill(out, out + kSize, std::uint8_t{0});
    for (int i = 0; i < kSlots; ++i)
        le::PutU32(out + 4 * i, static_cast<std::uint32_t>(item[i]));
    out[36] = showLeqInterval ? 1 : 0;
    out[37] = showElapsed ? 1 : 0;
    le::PutU32(out + 40, static_cast<std::uint32_t>(ruler));
    out[44] = remainingRuler ? 1 : 0;
}

bool Layout::Deserialize(const std::uint8_t* bytes, std::size_t size) {
    // A record of another size is refused before any member changes. Item codes are taken as
    // stored; FormatItem returns false for one it does not know.
    if (size != kSize)
        return false;
    for (int i = 0; i < kSlots; ++i)
        item[i] = static_cast<std::int32_t>(le::GetU32(bytes + 4 * i));
    showLeqInterval = bytes[36] != 0;
    showElapsed = bytes[37] != 0;
    ruler = static_cast<std::int32_t>(le::GetU32(bytes + 40));
    remainingRuler = bytes[44] != 0;
    return true;
}

void ChooseItem(Layout& layout, int changed, int code) {
    if (changed < 0 || changed >= Layout::kSlots)
        return;
    layout.item[changed] = code;
    // Several slots may be empty at once, so kNone clears nothing. Choosing kLevel for slot 0 of
    // the default layout, by contrast, empties slot 3.
    if (code == kNone)
        return;
    for (int i = 0; i < Layout::kSlots; ++i)
        if (i != changed && layout.item[i] == code)
            layout.item[i] = kNone;
}

// ---- geometry ----------------------------------------------------------------------------

int LargeFontHeight(int width, bool au, int dpi) {
    // The height goes through whole points and back, so it can differ from the plain quotient.
    // Width 1122 at 192 dpi: 102 px is 38.25 points, rounded to 38, which is 101 px.
    const long b = Nearest(width / (au ? 12.0 : 11.0));
    const double d = dpi > 0 ? dpi : 96;
    const long h = Nearest(d * static_cast<double>(Nearest(static_cast<double>(b) * 72.0 / d)) / 72.0);
    return static_cast<int>(std::max(4L, h));
}

int MainValueFont(int boxWidth, int clientHeight, double inkWidth, double digitHeight, int largeFont) {
    if (inkWidth <= 0 || digitHeight <= 0)
        return largeFont;
    // The ink sizes are per pixel of font size, so each quotient is a font size. Box 402 with ink
    // 2.5 allows 160; height 300 with digits of 0.7 allows 128.57, and the smaller, floored, gives
    // 128.
    const double byWidth = (boxWidth - 2) / inkWidth;  // a pixel clear of each side
    const double byHeight = 0.3 * clientHeight / digitHeight;
    return std::max(largeFont, static_cast<int>(std::floor(std::min(byWidth, byHeight))));
}

void SplitValue(const std::string& value, std::string& number, std::string& unit) {
    const std::size_t end = value.find_first_not_of("0123456789.-+");
    std::size_t unitAt = end == std::string::npos ? value.size() : value.find_first_not_of(' ', end);
    if (unitAt == std::string::npos)
        unitAt = value.size();
    // The numeric run must hold a digit or a dash and start the text. In "01h00m00s" it ends at
    // "h", but the digits after that rule out a unit, so the text stays whole.
    const bool isNumber = end != 0 && value.find_first_of("0123456789-", 0) < end;
    const bool isUnit = unitAt == value.size() ||
                        (std::isalpha(static_cast<unsigned char>(value[unitAt])) &&
                         value.find_first_of("0123456789", unitAt) == std::string::npos);
    if (!isNumber || !isUnit) {
        number = value;
        unit.clear();
        return;
    }
    number = value.substr(0, end == std::string::npos ? value.size() : end);
    unit = value.substr(unitAt);
}

Boxes ComputeBoxes(const Rect& c, int readoutHeight, int thirdHeight) {
    Boxes b;
    // For a client of 804 by 600 at the origin, with a third height of 40 and a readout height of
    // 100, m is 400 and yh is 4 + 40 + 20 + 100 = 164. The upper boxes span 4 to 398 and 402 to
    // 800, and the lower one starts at 168.
    b.m = (c.r - (c.l + 4)) / 2;
    b.yh = c.t + 4 + thirdHeight + thirdHeight / 2 + readoutHeight;
    b.upperLeft = {c.l + 4, c.t + 4, b.m - 2, b.yh};
    b.upperRight = {b.m + 2, c.t + 4, c.r - 4, b.yh};
    b.lower = {c.l + 4, b.yh + 4, c.r - 4, c.b - 4};
    return b;
}

Ruler ComputeRuler(const Rect& c, int lineHeight, int sixthHeight, bool inLogoBand) {
    Ruler r;
    // All rows are measured upward from this edge. With c.b 600, line height 40 and sixth height
    // 20, outside the logo band: bottom 504, band top 444, bar 470 to 500, ticks from 463.
    const int bottom = inLogoBand ? c.b - 9 : c.b - 96;
    r.band = {c.l + 9, bottom - (lineHeight * 3) / 2, c.r - 9, bottom};
    r.scaleLeft = c.l + 14;
    r.scaleRight = c.r - 14;
    r.barBottom = bottom - 4;
    r.barTop = r.barBottom - (sixthHeight * 3) / 2;
    r.tickTop = r.barTop - (sixthHeight / 3 + 1);
    return r;
}

double RulerMeterTop(double hold) {
    // A hold of 95 gives 100, but 99.5 needs 100.5 and so gives 110. A hold that is not a number
    // fails the comparison and leaves -100.
    double top = -100.0;
    // Levels are guarded to +-380 dB; the bound only keeps a broken value finite.
    while (top < hold + 1.0 && top < 1000.0)
        top += 10.0;
    return top;
}

int ScaleX(double level, double low, double span, int left, int right) {
    double t = span > 0 ? (level - low) / span : 0.0;
    // Levels off the scale stop at its ends. Level 75 on a scale from 20 with span 100, drawn from
    // 14 to 414, lands at 14 + 220 = 234.
    t = std::clamp(t, 0.0, 1.0);
    return left + static_cast<int>(Nearest(t * (right - left)));
}

}  // namespace spl
