#include "profiles/WindowMeter.h"

#include "log/LeqMath.h"
#include "report/CPrintLogSPINFO2.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compliance {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A record's duration as the meters use it: damaged values (NaN, infinite,
// negative) count as nothing, and no interval counts for more than a year.
double MeterDuration(double d) { return std::isfinite(d) && d > 0 ? std::min(d, 366.0 * 86400.0) : 0.0; }

// The level e that keeps (energy + 10^(e/10)·rest) / (seconds + rest) at the limit.
double LevelFor(double limitEnergy, double energy, double seconds, double rest) {
    const double room = limitEnergy * (seconds + rest) - energy;
    if (!(room > 0))
        return kMinusInfinity;
    return leqmath::EnergyToLevel(room / rest);
}

}  // namespace

// Rounded to a tenth, the value is above the limit from half a tenth above it on.
bool AboveLimit(double value, double limit) { return value * 10.0 >= std::round(limit * 10.0) + 0.5; }

CWindowMeter::CWindowMeter(const MetricRule& rule, double limit, bool keepSeries, bool moving)
    : m_rule(rule), m_limit(limit), m_keepSeries(keepSeries), m_moving(moving) {
    m_result.metric = rule.name;
    m_result.window = WindowText(rule);
    m_result.limit = limit;
    m_thresholdEnergy = std::pow(10.0, (std::round(limit * 10.0) + 0.5) / 100.0);
}

std::int64_t CWindowMeter::WindowSeconds() const {
    switch (m_rule.window) {
    case WindowKind::Rolling:
    case WindowKind::Clock: return m_rule.seconds;
    case WindowKind::SwedishPeriods:
        return m_moving ? CPrintLogSPINFO2::kQuarterSeconds : CPrintLogSPINFO2::kHourSeconds;
    case WindowKind::Event: return 0;
    case WindowKind::Interval: return std::max<std::int64_t>(1, std::llround(MeterDuration(m_lastDuration)));
    }
    return 0;
}

void CWindowMeter::ReserveSeries(std::size_t records, double seconds) {
    if (!m_keepSeries)
        return;
    const std::int64_t w = WindowSeconds();
    std::size_t windows = records;  // rolling and interval windows: about one a record
    if (m_rule.window == WindowKind::Event)
        windows = 1;
    else if ((m_rule.window == WindowKind::Clock || m_rule.window == WindowKind::SwedishPeriods) && w > 0)
        windows = std::min(records, std::size_t(double(records) * MeterDuration(seconds) / double(w)) + 2);
    m_result.series.reserve(windows);
}

double CWindowMeter::ValueOf(const RecordSample& r) const {
    switch (m_rule.quantity) {
    case Quantity::LAeq:
    case Quantity::LCeq: return r.leq;
    case Quantity::LAFmax: return r.levelMax;
    case Quantity::LCpeak: return r.lcPeak;
    }
    return r.leq;
}

void CWindowMeter::Count(WindowValue& w, bool exceeded, bool highest, double step) {
    MetricResult& m = m_result;
    ++m.windows;
    if (w.partial)
        ++m.partialWindows;
    else
        ++m_fullWindows;
    w.exceeded = exceeded;
    if (highest) {
        m.hasHighest = true;
        m.highest = w.value;
        m.highestAt = w.start;
    }
    if (exceeded) {
        ++m.windowsAbove;
        m.secondsAbove += step;
        if (!m.firstExceedance)
            m.firstExceedance = w.start;
    }
    if (m_keepSeries)
        m.series.push_back(w);
    m_newest = w;
}

void CWindowMeter::Emit(WindowValue w, double step) {
    Count(w, AboveLimit(w.value, m_limit), !m_result.hasHighest || w.value > m_result.highest, step);
}

// Energy windows compare in the energy domain and take the logarithm only when
// the value is needed: for the series, a new highest or the newest window.
void CWindowMeter::EmitEnergy(WindowValue w, double meanEnergy, double step) {
    const bool highest = !m_result.hasHighest || meanEnergy > m_highestEnergy;
    if (highest)
        m_highestEnergy = meanEnergy;
    w.value = m_keepSeries || highest ? leqmath::EnergyToLevel(meanEnergy) : 0.0;
    m_newestEnergy = meanEnergy;
    Count(w, meanEnergy >= m_thresholdEnergy, highest, step);
}

void CWindowMeter::Add(const RecordSample& r, const GapSpan* gap) {
    if (m_finished)
        return;
    const double duration = MeterDuration(r.duration);
    if (!m_started) {
        m_started = true;
        m_first = r.end;
        m_coverStart = r.end - std::llround(duration);
        m_firstDuration = duration;
    }
    m_result.secondsMeasured += duration;
    if (gap) {
        m_anyGap = true;
        m_gapEnd = gap->end;
    }
    if (r.lcPeak > 0)
        m_anyPeak = true;
    m_lastLevel = ValueOf(r);
    switch (m_rule.window) {
    case WindowKind::Rolling:
    case WindowKind::Event: AddRolling(r, gap); break;
    case WindowKind::Clock:
    case WindowKind::SwedishPeriods: AddBlock(r, gap); break;
    case WindowKind::Interval: {
        WindowValue w;
        w.start = r.end - std::llround(duration);
        w.end = r.end;
        w.value = m_lastLevel;
        w.seconds = float(duration);
        Emit(w, duration);
        break;
    }
    }
    m_last = r.end;
    if (duration > 0)
        m_lastDuration = duration;
}

// ---- rolling and event windows ----

void CWindowMeter::SumAgain() {
    m_sumEnergy = m_sumSeconds = 0;
    for (std::size_t i = m_head; i < m_items.size(); ++i) {
        m_sumEnergy += m_items[i].energy;
        m_sumSeconds += m_items[i].duration;
    }
    m_popsSinceSum = 0;
}

void CWindowMeter::AddRolling(const RecordSample& r, const GapSpan*) {
    const double d = MeterDuration(r.duration);
    const Item item{r.end, d, r.energy * d};
    m_sumEnergy += item.energy;
    m_sumSeconds += item.duration;
    if (m_rule.window == WindowKind::Event)
        return;  // the whole log: the sums are all it needs
    m_items.push_back(item);
    const std::int64_t w = m_rule.seconds;
    double largestRemoved = 0;
    while (m_head < m_items.size() && m_items[m_head].end <= r.end - w) {
        largestRemoved = std::max(largestRemoved, m_items[m_head].energy);
        m_sumEnergy -= m_items[m_head].energy;
        m_sumSeconds -= m_items[m_head].duration;
        ++m_head;
        ++m_popsSinceSum;
    }
    if (m_head >= 512 && 2 * m_head >= m_items.size()) {
        m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    // A running difference loses precision when loud records leave a quiet
    // window, and slowly over many steps: sum again then.
    if (m_popsSinceSum >= m_items.size() - m_head || largestRemoved > 1e6 * m_sumEnergy)
        SumAgain();
    if (r.end - w < m_coverStart)
        return;  // the log does not span a whole window yet
    WindowValue v;
    v.start = r.end - w;
    v.end = r.end;
    v.containsGap = m_gapEnd > v.start;
    v.seconds = float(m_sumSeconds);
    EmitEnergy(v, m_sumSeconds > 0 ? m_sumEnergy / m_sumSeconds : 0, d);
}

double CWindowMeter::RollingAllowance() const {
    const double limitEnergy = leqmath::LevelToEnergy(m_limit);
    const std::int64_t step = std::max<std::int64_t>(1, std::llround(m_lastDuration));
    const bool rolling = m_rule.window == WindowKind::Rolling;
    const std::int64_t w = m_rule.seconds;
    double energy = m_sumEnergy, seconds = m_sumSeconds;
    std::size_t front = m_head;
    double allowance = std::numeric_limits<double>::infinity();
    // Every window that ends within the next minute: what stays of the records
    // held now, plus k seconds at the level asked for.
    for (std::int64_t k = step; k < kAllowanceSeconds + step; k += step) {
        const std::int64_t kk = std::min(k, kAllowanceSeconds);
        if (rolling) {
            while (front < m_items.size() && m_items[front].end <= m_last + kk - w) {
                energy -= m_items[front].energy;
                seconds -= m_items[front].duration;
                ++front;
            }
        }
        allowance = std::min(allowance, LevelFor(limitEnergy, std::max(0.0, energy), std::max(0.0, seconds),
                                                 double(kk)));
        if (kk == kAllowanceSeconds)
            break;
    }
    return allowance;
}

// ---- fixed windows: clock-aligned, or the Swedish periods ----

// A record belongs to the block that holds the middle of its interval; a middle
// on a block's edge goes to the earlier block, as a record ending there does.
std::int64_t CWindowMeter::BlockStart(std::int64_t end, double duration) const {
    const std::int64_t w = WindowSeconds();
    const std::int64_t twiceMiddle = 2 * end - std::llround(duration);
    // Hour blocks run from the start of the log, quarters and clock windows lie on the clock.
    const bool fromStart = m_rule.window == WindowKind::SwedishPeriods && !m_moving;
    const std::int64_t origin = fromStart ? m_coverStart : 0;
    const std::int64_t block = FloorDiv(twiceMiddle - 2 * origin - 1, 2 * w);
    return origin + (fromStart ? std::max<std::int64_t>(0, block) : block) * w;
}

void CWindowMeter::CloseBlock(bool final) {
    if (!m_open.active)
        return;
    m_open.active = false;
    const std::int64_t w = WindowSeconds();
    WindowValue v;
    v.start = m_open.start;
    v.end = m_open.start + w;
    v.seconds = float(m_open.seconds);
    v.containsGap = m_open.gap;
    // Within half a record of the edge is the records' own resolution.
    const bool partialEnd = final && 2 * (v.end - m_last) > std::llround(m_lastDuration);
    v.partial = m_open.partialStart || partialEnd;
    if (v.partial) {
        EmitEnergy(v, m_open.energy / double(w), m_open.seconds);
        return;
    }
    EmitEnergy(v, m_open.seconds > 0 ? m_open.energy / m_open.seconds : 0, double(w));
}

void CWindowMeter::AddBlock(const RecordSample& r, const GapSpan* gap) {
    if (gap && m_open.active && gap->start < m_open.start + WindowSeconds())
        m_open.gap = true;
    const double d = MeterDuration(r.duration);
    const std::int64_t start = BlockStart(r.end, d);
    if (m_open.active && start != m_open.start)
        CloseBlock(false);
    if (!m_open.active) {
        const bool first = !m_anyBlock;
        m_anyBlock = true;
        m_open = Open{};
        m_open.active = true;
        m_open.start = start;
        m_open.partialStart = first && 2 * (m_coverStart - start) > std::llround(m_firstDuration);
    }
    if (gap && gap->end > m_open.start)
        m_open.gap = true;
    m_open.energy += r.energy * d;
    m_open.seconds += d;
}

double CWindowMeter::BlockAllowance() const {
    if (!m_open.active)
        return m_limit;  // nothing of the coming window is played yet
    const double rest = double(m_open.start + WindowSeconds() - m_last);
    if (rest <= 0)
        return m_limit;  // the window is full; the next one starts empty
    // A block the log started in is judged with its unmeasured start as silent.
    const double seconds = m_open.partialStart ? double(WindowSeconds()) - rest : m_open.seconds;
    return LevelFor(leqmath::LevelToEnergy(m_limit), m_open.energy, seconds, rest);
}

// ---- end and live state ----

void CWindowMeter::Finish() {
    if (m_finished)
        return;
    switch (m_rule.window) {
    case WindowKind::Event:
        if (m_started) {
            WindowValue v;
            v.start = m_coverStart;
            v.end = m_last;
            v.seconds = float(m_sumSeconds);
            v.containsGap = m_anyGap;
            EmitEnergy(v, m_sumSeconds > 0 ? m_sumEnergy / m_sumSeconds : 0, double(v.end - v.start));
        }
        break;
    case WindowKind::Rolling:
        // A log shorter than the window gives one partial window.
        if (m_started && m_result.windows == 0) {
            WindowValue v = OpenRolling();
            EmitEnergy(v, m_sumEnergy / double(m_rule.seconds), m_sumSeconds);
        }
        break;
    case WindowKind::Clock:
    case WindowKind::SwedishPeriods: CloseBlock(true); break;
    case WindowKind::Interval: break;
    }
    m_finished = true;
    if (m_result.measurable() && m_rule.quantity == Quantity::LCpeak && m_started && !m_anyPeak) {
        MetricResult empty;
        empty.metric = m_result.metric;
        empty.window = m_result.window;
        empty.limit = m_limit;
        m_result = std::move(empty);
        m_result.measurability = Measurability::NoData;
    } else if (m_result.measurable()) {
        m_result.partial = m_result.windows > 0 && m_fullWindows == 0;
        // Without a whole window only an exceedance is proven.
        if (m_result.windows == 0 || (m_result.partial && m_result.windowsAbove == 0))
            m_result.measurability = Measurability::TooShort;
    }
}

WindowValue CWindowMeter::OpenRolling() const {
    WindowValue v;
    v.start = m_last - std::int64_t(m_rule.seconds);
    v.end = m_last;
    v.seconds = float(m_sumSeconds);
    v.containsGap = m_anyGap;
    v.partial = true;
    return v;
}

std::optional<WindowValue> CWindowMeter::SurelyExceeded() const {
    if (!m_started || m_finished || !m_result.measurable())
        return std::nullopt;
    WindowValue v;
    double energy = 0;
    if (m_rule.window == WindowKind::Rolling && m_result.windows == 0) {
        v = OpenRolling();
        energy = m_sumEnergy;
    } else if ((m_rule.window == WindowKind::Clock || m_rule.window == WindowKind::SwedishPeriods) &&
               m_open.active) {
        v.start = m_open.start;
        v.end = m_open.start + WindowSeconds();
        v.seconds = float(m_open.seconds);
        v.containsGap = m_open.gap;
        v.partial = true;
        energy = m_open.energy;
    } else {
        return std::nullopt;
    }
    const double mean = energy / double(v.end - v.start);
    if (!(mean >= m_thresholdEnergy))
        return std::nullopt;
    v.value = leqmath::EnergyToLevel(mean);
    v.exceeded = true;
    return v;
}

WindowValue CWindowMeter::NewestClosed() const {
    WindowValue w = m_newest;
    if (IsEnergy())
        w.value = leqmath::EnergyToLevel(m_newestEnergy);
    return w;
}

LiveMetric CWindowMeter::Live() const {
    LiveMetric live;
    if (!m_started || !m_result.measurable())
        return live;
    live.valid = true;
    live.now = m_last;
    live.level = m_lastLevel;
    switch (m_rule.window) {
    case WindowKind::Rolling:
    case WindowKind::Event:
        live.windowEnd = m_last;
        live.windowStart = m_rule.window == WindowKind::Event ? m_coverStart
                                                              : std::max(m_coverStart, m_last - m_rule.seconds);
        live.value = leqmath::EnergyToLevel(m_sumSeconds > 0 ? m_sumEnergy / m_sumSeconds : 0);
        live.allowance = RollingAllowance();
        if (m_rule.window == WindowKind::Rolling)
            live.allowanceFor = kAllowanceSeconds;
        break;
    case WindowKind::Clock:
    case WindowKind::SwedishPeriods:
        if (m_open.active) {
            live.windowStart = m_open.start;
            live.windowEnd = m_open.start + WindowSeconds();
            live.value = leqmath::EnergyToLevel(m_open.seconds > 0 ? m_open.energy / m_open.seconds : 0);
            live.allowanceFor = std::max<std::int64_t>(0, live.windowEnd - m_last);
        } else {
            live.valid = false;  // before the first Swedish period: no window yet
            live.windowStart = live.windowEnd = m_last;
            live.value = m_lastLevel;
        }
        live.allowance = BlockAllowance();
        break;
    case WindowKind::Interval:
        live.windowStart = m_newest.start;
        live.windowEnd = m_newest.end;
        live.value = m_lastLevel;
        live.allowance = m_limit;
        break;
    }
    return live;
}

}  // namespace compliance
