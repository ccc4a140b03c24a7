#pragma once
// One metric of a profile evaluated record by record: the window values, their
// summary against the limit, and what may still be played. The same meter
// serves a stored log (fed every record, then finished) and a running one.

#include "profiles/Profiles.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace compliance {

// One record as the meters read it: absolute end time, and the corrected values.
struct RecordSample {
    std::int64_t end = 0;
    double duration = 0;
    double leq = 0;       // interval Leq with the log's Leq correction
    double energy = 0;    // 10^(leq/10), worked out once for every meter
    double levelMax = 0;  // already level-corrected in the record
    double lcPeak = 0;
};

// Time between two records without measurement (absolute seconds).
struct GapSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    double Seconds() const { return double(end - start); }
};

// A window partly outside the log (a log shorter than a rolling window, or a
// block the log starts or ends in) is partial: its value takes the unmeasured
// rest as silent, the lowest it can be, so it is above its limit only when the
// whole window surely is.
struct WindowValue {
    std::int64_t start = 0, end = 0;
    double value = 0;
    float seconds = 0;  // measured within the window (a long series is kept compact)
    bool exceeded = false;
    bool containsGap = false;
    bool partial = false;
};

enum class Measurability { Measurable, WrongWeighting, NoData, TooShort };

struct MetricResult {
    std::string metric;
    std::string window;
    double limit = 0;
    Measurability measurability = Measurability::Measurable;
    std::size_t windows = 0;
    bool hasHighest = false;
    double highest = 0;
    std::int64_t highestAt = 0;  // the highest window's start
    std::size_t windowsAbove = 0;
    double secondsAbove = 0;  // fixed windows count their length, rolling ones their last interval
    std::optional<std::int64_t> firstExceedance;  // start of the first window above the limit
    std::size_t partialWindows = 0;
    // Every window is partial: nothing but an exceedance can be told (otherwise TooShort).
    bool partial = false;
    double secondsMeasured = 0;  // the records' durations summed
    std::vector<WindowValue> series;  // only when asked for

    bool measurable() const { return measurability == Measurability::Measurable; }
    bool exceeded() const { return windowsAbove > 0; }
};

// How far ahead the allowance of a rolling window looks, seconds.
inline constexpr std::int64_t kAllowanceSeconds = 60;

// The current window of a running evaluation.
struct LiveMetric {
    bool valid = false;
    std::int64_t now = 0;  // the newest record's end
    // How long the allowance holds: the rest of a fixed window, the next minute
    // of a rolling one; none for the event and per-interval windows.
    std::optional<std::int64_t> allowanceFor;
    std::int64_t windowStart = 0, windowEnd = 0;
    double value = 0;  // the current window's value so far (rolling: the window ending at the newest record)
    double level = 0;  // the newest record's value of the quantity
    // The level that may be played: for the rest of a fixed window, or for the next
    // 60 s of a rolling one. -infinity when no level would keep the limit.
    double allowance = 0;
    double Headroom() const { return allowance - level; }
};

// Values are compared with their limit after rounding to 0.1 dB (halves away
// from zero); equal complies.
inline double RoundTenth(double value) {
    const double t = value * 10.0;
    const double a = t < 0 ? -t : t;
    if (!(a < 4503599627370496.0))  // 2^52 and beyond (or NaN): whole already, or not a number
        return std::round(t) / 10.0;
    // Truncation is the floor here, and a − floor is exact: std::round without its call.
    double whole = double(static_cast<std::int64_t>(a));
    if (a - whole >= 0.5)
        whole += 1.0;
    return std::copysign(whole, t) / 10.0;
}
bool AboveLimit(double value, double limit);

class CWindowMeter {
public:
    // `moving` chooses quarters over hour blocks for the Swedish periods.
    CWindowMeter(const MetricRule& rule, double limit, bool keepSeries, bool moving);

    // `gap`: the span without measurement just before this record, if any.
    void Add(const RecordSample& r, const GapSpan* gap);
    // Closes the open window; no record may follow.
    void Finish();

    const MetricResult& Result() const { return m_result; }
    // The result of a finished meter, its series moved out.
    MetricResult TakeResult() { return std::move(m_result); }
    // Room in the series for a log of this many records of `seconds` each.
    void ReserveSeries(std::size_t records, double seconds);
    void SetMeasurability(Measurability m) { m_result.measurability = m; }
    LiveMetric Live() const;
    // Counts the windows closed so far and the newest of them.
    std::size_t Closed() const { return m_result.windows; }
    // The newest closed window, with its value.
    WindowValue NewestClosed() const;
    // Length of a window of this metric (0 for the event window: unbounded).
    std::int64_t WindowSeconds() const;
    // The window still open (rolling: before the first whole one; fixed: the
    // current block) when even its lowest possible value is above the limit.
    std::optional<WindowValue> SurelyExceeded() const;

private:
    struct Item {
        std::int64_t end;
        double duration;
        double energy;  // 10^(L/10) · duration
    };
    struct Open {
        bool active = false;
        std::int64_t start = 0;
        double energy = 0, seconds = 0;
        bool gap = false;
        bool partialStart = false;  // the log starts within the block
    };

    bool IsEnergy() const { return m_rule.quantity == Quantity::LAeq || m_rule.quantity == Quantity::LCeq; }
    double ValueOf(const RecordSample& r) const;
    void Count(WindowValue& w, bool exceeded, bool highest, double step);
    void Emit(WindowValue w, double step);
    void EmitEnergy(WindowValue w, double meanEnergy, double step);
    void AddRolling(const RecordSample& r, const GapSpan* gap);
    void AddBlock(const RecordSample& r, const GapSpan* gap);
    // Start of the fixed window that holds the middle of a record's interval.
    std::int64_t BlockStart(std::int64_t end, double duration) const;
    void CloseBlock(bool final);
    double RollingAllowance() const;
    double BlockAllowance() const;
    void SumAgain();
    // The rolling window ending at the newest record, before the log spans a whole one.
    WindowValue OpenRolling() const;

    MetricRule m_rule;
    double m_limit;
    bool m_keepSeries;
    bool m_moving;
    double m_thresholdEnergy = 0;  // mean energy from which a window is above the limit
    MetricResult m_result;
    WindowValue m_newest;
    double m_newestEnergy = -1;  // of m_newest when it is an energy window
    double m_highestEnergy = 0;

    bool m_started = false;
    bool m_finished = false;
    std::int64_t m_first = 0;       // the first record's end
    std::int64_t m_coverStart = 0;  // the first record's start
    std::int64_t m_last = 0;        // the newest record's end
    double m_lastDuration = 10;
    double m_firstDuration = 0;
    std::size_t m_fullWindows = 0;
    bool m_anyBlock = false;
    double m_lastLevel = 0;
    bool m_anyGap = false;
    bool m_anyPeak = false;  // old layouts store no LCpeak (0)
    std::int64_t m_gapEnd = INT64_MIN;  // end of the newest gap

    // rolling and event windows
    std::vector<Item> m_items;  // of the rolling window, from m_head on (a vector beats a deque here)
    std::size_t m_head = 0;
    double m_sumEnergy = 0, m_sumSeconds = 0;
    std::size_t m_popsSinceSum = 0;
    // fixed windows
    Open m_open;
};

}  // namespace compliance
