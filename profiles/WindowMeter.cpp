#include "profiles/WindowMeter.h"

#include "log/LeqMath.h"
#include "report/CPrintLogSPINFO2.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compliance {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr std::int64_t kAllowanceSeconds = 60;  // how far ahead a rolling allowance looks

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The level e that keeps (energy + 10^(e/10)·rest) / (seconds + rest) at the limit.
double LevelFor(double limitEnergy, double energy, double seconds, double rest) {
    const double room = limitEnergy * (seconds + rest) - energy;
    if (!(room > 0))
        return kMinusInfinity;
    return leqmath::EnergyToLevel(room / rest);
}

}  // namespace

double RoundTenth(double value) { return std::round(value * 10.0) / 10.0; }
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
    case WindowKind::Interval: return std::max<std::int64_t>(1, std::llround(m_lastDuration));
    }
    return 0;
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
    if (!m_started) {
        m_started = true;
        m_first = r.end;
        m_coverStart = r.end - std::llround(r.duration);
    }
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
        w.start = r.end - std::llround(r.duration);
        w.end = r.end;
        w.value = m_lastLevel;
        Emit(w, r.duration);
        break;
    }
    }
    m_last = r.end;
    if (r.duration > 0)
        m_lastDuration = r.duration;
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
    const double d = std::max(0.0, r.duration);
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

std::optional<std::int64_t> CWindowMeter::BlockStart(std::int64_t t) const {
    if (m_rule.window == WindowKind::Clock) {
        const std::int64_t w = m_rule.seconds;
        return FloorDiv(t - 1, w) * w;
    }
    if (m_moving) {
        const std::int64_t q0 = CPrintLogSPINFO2::FirstQuarterStart(m_first);
        if (t <= q0)
            return std::nullopt;
        const std::int64_t w = CPrintLogSPINFO2::kQuarterSeconds;
        return q0 + FloorDiv(t - q0 - 1, w) * w;
    }
    if (t <= m_first)
        return std::nullopt;  // the range's first record opens the first hour block
    const std::int64_t w = CPrintLogSPINFO2::kHourSeconds;
    return m_first + FloorDiv(t - m_first - 1, w) * w;
}

void CWindowMeter::CloseBlock(bool final) {
    if (!m_open.active)
        return;
    m_open.active = false;
    const std::int64_t w = WindowSeconds();
    WindowValue v;
    v.start = m_open.start;
    v.end = m_open.start + w;
    v.containsGap = m_open.gap;
    double mean = m_open.seconds > 0 ? m_open.energy / m_open.seconds : 0;
    if (m_rule.window == WindowKind::SwedishPeriods) {
        // As the Swedish report lists them: whole quarters only, and an hour
        // block that the log's end cuts short counts with its length.
        const std::int64_t end = final ? m_last : m_open.start + w;  // a later record proves the block whole
        if (m_moving) {
            if (end < m_open.start + w - 1)
                return;
        } else {
            const std::int64_t inclusiveEnd = std::min(m_open.start + w - 1, end);
            if (inclusiveEnd <= m_open.start)
                return;
            const unsigned minutes = CPrintLogSPINFO2::BlockMinutes(m_open.start, inclusiveEnd);
            mean *= std::pow(10.0, CPrintLogSPINFO2::LengthAdjustment(minutes, double(w / 60)) / 10.0);
            v.end = inclusiveEnd == m_open.start + w - 1 ? m_open.start + w : inclusiveEnd;
        }
    }
    EmitEnergy(v, mean, double(v.end - v.start));
}

void CWindowMeter::AddBlock(const RecordSample& r, const GapSpan* gap) {
    if (gap && m_open.active && gap->start < m_open.start + WindowSeconds())
        m_open.gap = true;
    const std::optional<std::int64_t> start = BlockStart(r.end);
    if (!start)
        return;
    if (m_open.active && *start != m_open.start)
        CloseBlock(false);
    if (!m_open.active) {
        m_open = Open{};
        m_open.active = true;
        m_open.start = *start;
    }
    if (gap && gap->end > m_open.start)
        m_open.gap = true;
    const double d = std::max(0.0, r.duration);
    m_open.energy += r.energy * d;
    m_open.seconds += d;
}

double CWindowMeter::BlockAllowance() const {
    if (!m_open.active)
        return m_limit;  // nothing of the coming window is played yet
    const double rest = double(m_open.start + WindowSeconds() - m_last);
    if (rest <= 0)
        return m_limit;  // the window is full; the next one starts empty
    return LevelFor(leqmath::LevelToEnergy(m_limit), m_open.energy, m_open.seconds, rest);
}

// ---- end and live state ----

void CWindowMeter::Finish() {
    if (m_finished)
        return;
    switch (m_rule.window) {
    case WindowKind::Rolling:
    case WindowKind::Event:
        // An event shorter than a rolling window still counts, over its own length.
        if (m_started && (m_rule.window == WindowKind::Event || m_result.windows == 0)) {
            WindowValue v;
            v.start = m_coverStart;
            v.end = m_last;
            v.containsGap = m_anyGap;
            EmitEnergy(v, m_sumSeconds > 0 ? m_sumEnergy / m_sumSeconds : 0, double(v.end - v.start));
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
    } else if (m_result.measurable() && m_result.windows == 0) {
        m_result.measurability = Measurability::TooShort;
    }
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
    live.level = m_lastLevel;
    switch (m_rule.window) {
    case WindowKind::Rolling:
    case WindowKind::Event:
        live.windowEnd = m_last;
        live.windowStart = m_rule.window == WindowKind::Event ? m_coverStart
                                                              : std::max(m_coverStart, m_last - m_rule.seconds);
        live.value = leqmath::EnergyToLevel(m_sumSeconds > 0 ? m_sumEnergy / m_sumSeconds : 0);
        live.allowance = RollingAllowance();
        break;
    case WindowKind::Clock:
    case WindowKind::SwedishPeriods:
        if (m_open.active) {
            live.windowStart = m_open.start;
            live.windowEnd = m_open.start + WindowSeconds();
            live.value = leqmath::EnergyToLevel(m_open.seconds > 0 ? m_open.energy / m_open.seconds : 0);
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
