/*
 * Turns each reading of the sound level device into running statistics, one log record per log
 * interval, and display values. ProcessReading is the path for a reading: it advances the elapsed
 * time, closes an interval that ended in silence, feeds the windows and holds, closes the current
 * block when it is full or due, then refreshes meter and displays. PrepareStatistics sizes the
 * windows from the settings and ends in ResetStatistics; it has to run before the first reading,
 * because the length of a block is the size of the interval window. Window levels and maximum
 * holds are stored with the level correction, while the session Leq and the LCpeak holds are
 * stored without it and corrected on output.
 */
#include "measure/CLiveStatistics.h"

#include "base/MainSettings.h"
#include "device/ISoundLevelDevice.h"
#include "base/CThread.h"
#include "log/CLogFrameCore.h"
#include "log/LeqMath.h"
#include "measure/CRemainingLEQ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds to a whole count; anything below 0.5, negatives included, gives 0, so the cast to an
// unsigned type never sees a negative number.
std::size_t Count(double x) {
    const double r = CLiveStatistics::RoundHalfAway(x);
    return r < 1.0 ? 0u : static_cast<std::size_t>(r);
}

std::size_t AtLeastOne(double x) { return std::max<std::size_t>(1, Count(x)); }

// The mean of the newest `k` readings of a window (index 0 is the newest).
double MeanOfNewest(const GDoubleVec& w, std::size_t k) {
    if (k == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i)
        sum += w[i];
    return sum / static_cast<double>(k);
}

// The log interval in whole milliseconds, held between 1 and 4000000000. The lower bound keeps
// CloseElapsedInterval from dividing by zero, the upper one keeps the value within 32 bits.
std::uint32_t IntervalMs(const SettingsRecord& s) {
    const double ms = CLiveStatistics::RoundHalfAway(s.logInterval * 1000.0);
    return ms < 1.0 ? 1u : ms > 4.0e9 ? 4000000000u : static_cast<std::uint32_t>(ms);
}

// The readings of one period peak count at the set reading rate.
std::size_t PeakWindowLength(const SettingsRecord& s) {
    // The reading rate is the time between readings in milliseconds, and 0 is taken as 250. A
    // period of 60 s at 250 ms gives 60 / 0.25 = 240 entries.
    const double rate = s.readingRate ? static_cast<double>(s.readingRate) : 250.0;
    return AtLeastOne(static_cast<double>(s.peakCountPeriod) / (rate * 0.001));
}

}  // namespace

CLiveStatistics::CLiveStatistics(ILiveStatisticsHost& host, MainSettings& settings, CMutex& statsLock,
                                 CLogFrameCore& log, CRemainingLEQ& remaining, ISoundLevelDevice& device)
    : m_host(host), m_settings(settings), m_lock(statsLock), m_log(log), m_remaining(remaining), m_device(device) {}

double CLiveStatistics::RoundHalfAway(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// Leading units that are zero are left out, but once a larger unit is printed the smaller ones
// follow: 5 gives "05s", 3661 gives "01h01m01s", 86405 gives "1d00h00m05s". The largest input
// gives "49710d06h28m15s", 15 characters.
std::string CLiveStatistics::FormatElapsed(std::uint32_t s) {
    // Short enough for the string's own buffer: nothing is allocated per reading.
    char buf[32];
    const unsigned long d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60, r = s % 60;
    int n = 0;
    if (d > 0)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%lud", d);
    if (d || h)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%02luh", h);
    if (d || h || m)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%02lum", m);
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%02lus", r);
    return buf;
}

double CLiveStatistics::NextSessionLeq(double sessionLeq, double q, double t) {
    // Each block stands for 10 s of its Leq. A clock that stood still would
    // make t - 10 negative or t zero; the blocks' own 10 s then stand in.
    if (t < 10.0)
        t = 10.0;
    // A mean of energies weighted by time: at t = 20 the old value and q count equally, at t = 100
    // they count 90 to 10. At t = 10 the old value has no weight left.
    const double x = ((t - 10.0) * leqmath::LevelToEnergy(sessionLeq) + 10.0 * leqmath::LevelToEnergy(q)) / t;
    const double leq = leqmath::EnergyToLevel(x);
    return leq < 0.0 ? 0.0 : leq;
}

// The correction belongs to the selected channel only, so the bars of the other channel stay
// uncorrected.
double CLiveStatistics::SelectedCorrection(int channel) const {
    return static_cast<int>(m_settings.record.channelIndex) == channel ? m_settings.record.levelCorrection : 0.0;
}

void CLiveStatistics::ProcessReading(const DeviceReading& r) {
    const SettingsRecord& s = m_settings.record;
    const bool logging = m_host.IsLogging();
    // Outside slave mode a level above 255 marks the whole reading as unusable. While logging, the
    // clock mark stays where it was, so the next accepted reading adds the dropped time to the
    // elapsed time.
    if (!m_host.IsSlaveMode() && (r.splFast > 255.0 || r.splSlow > 255.0)) {
        if (!logging)
            m_previousClock = m_host.MillisecondClock();  // the dropped time does not count
        return;
    }
    const std::uint32_t now = m_host.MillisecondClock();
    m_accumulatedMs += now - m_previousClock;  // modulo 2^32, as the clock wraps
    m_previousClock = now;
    // Has to come before this reading enters the windows, so that the overdue record holds only
    // the readings that came before the gap.
    CloseElapsedInterval(s.readingRate);
    const std::uint32_t e = m_accumulatedMs / 1000;
    m_elapsedText = FormatElapsed(e);

    // Stays true on later readings until logging stops or the elapsed time is reset, so the
    // message can be posted more than once.
    if (logging && e >= s.logRestartPeriod)
        m_host.PostLogPeriodEnded();
    const EmailNotificationRecord& mail = m_settings.email;
    // The sum is taken in 64 bits so that a large interval cannot wrap. The mark moves to the
    // actual time, not the planned one: with an interval of 3600, a mail requested at 3601 puts
    // the next at 7201.
    if (logging && mail.enabled && !mail.onlyWhenFinished &&
        static_cast<std::uint64_t>(e) >= static_cast<std::uint64_t>(mail.interval) + m_notificationMark) {
        m_notificationMark = e;
        m_host.RequestPeriodicNotification();
    }

    m_fast[0] = r.splFast;
    m_fast[1] = m_fast[2] = 0.0;
    m_slow[0] = r.splSlow;
    m_slow[1] = m_slow[2] = 0.0;
    m_lcPeak[0] = r.lcPeak;
    m_lcPeak[1] = 0.0;
    m_lcPeakHold[0] = std::max(m_lcPeakHold[0], m_lcPeak[0]);

    // The fast and slow arrays have three slots and the peak arrays two, hence the two limits:
    // channel index 2 reads slot 2 of the levels but slot 1 of the peaks.
    const std::size_t ch = std::min<std::size_t>(s.channelIndex, 2);
    const std::size_t pch = std::min<std::size_t>(s.channelIndex, 1);
    const double cL = s.levelCorrection;
    m_lmaxFast.Push(m_fast[ch] + cL);
    m_lmaxSlow.Push(m_slow[ch] + cL);
    m_intervalFast.Push(m_fast[ch] + cL);
    m_intervalSlow.Push(m_slow[ch] + cL);
    m_intervalPeak.Push(m_lcPeak[pch] + cL);

    m_fastMaxHold = std::max(m_fastMaxHold, r.maxFast + cL);
    m_slowMaxHold = std::max(m_slowMaxHold, r.maxSlow + cL);

    // Peaks are counted in the time weighting the user selected, whereas the threshold check below
    // uses the slow level in either case.
    CountPeak((s.fastTimeWeighting ? m_fast[ch] : m_slow[ch]) + cL);
    m_remaining.CheckThreshold(m_slow[ch] + cL);
    if (r.overload)
        m_overloadLatch = true;

    // The first reading of a block replaces the maxima left from the previous block, so EndBlock
    // only needs to zero the count.
    m_blockMaxFast = m_blockCount ? std::max(m_blockMaxFast, r.maxFast) : r.maxFast;
    m_blockMaxSlow = m_blockCount ? std::max(m_blockMaxSlow, r.maxSlow) : r.maxSlow;
    m_blockNewest = r;
    ++m_blockCount;
    const bool full = m_blockCount >= m_intervalFast.Size();
    if (full || m_accumulatedMs >= m_blockEndMs) {
        // Saved first because EndBlock overwrites m_blockEndMs with the current time plus one
        // interval. Counting on from the due time avoids drift: due at 10000 and closed at 10100
        // with a 10 s interval, the next is due at 20000, not 20100.
        const std::uint32_t due = m_blockEndMs;
        EndBlock(r, e);
        if (!full)
            m_blockEndMs = due + IntervalMs(s);  // closed by the clock: the next is due one interval later
    }
    else if (m_completedBlocks == 0)
        m_sessionLeq = r.leq10s;

    UpdateMeter();
    UpdateDisplays();
    if (logging)
        m_log.ReportWriteTrouble();  // the log's writer met a failed write: told here, on the reading thread
}

// Counts an excursion above the warning level once, when it begins. With a limit of 85, the levels
// 84, 86, 87, 84, 86 push 0, 1, 0, 0, 1. Each reading pushes an entry, event or not, because the
// window measures its period in readings; a level equal to the limit does not exceed it.
void CLiveStatistics::CountPeak(double level) {
    const bool exceeded = level > m_settings.record.lmaxWarningLevel;
    bool event;
    if (m_peakLatch && exceeded) {
        event = false;
    } else {
        m_peakLatch = exceeded;
        event = exceeded;
    }
    m_peakEvents.Push(event ? 1.0 : 0.0);
    if (event)
        ++m_continuousPeaks;
}

// A reading more than one period after the record was due: the interval ended
// while the device was silent. Its record closes with the readings that came,
// at the time it was due; intervals without a reading are skipped (a gap) and
// the reading opens the interval it lies in.
void CLiveStatistics::CloseElapsedInterval(std::uint32_t rateMs) {
    // A reading up to one period late still belongs to the current record and is left to
    // ProcessReading, which closes the block with that reading included.
    const std::uint32_t slack = std::max<std::uint32_t>(rateMs, 1);
    if (m_accumulatedMs < m_blockEndMs || m_accumulatedMs - m_blockEndMs <= slack)
        return;
    const std::uint32_t due = m_blockEndMs;
    if (m_blockCount > 0)
        EndBlock(m_blockNewest, due / 1000);
    // This reading opens the interval it lies in; the intervals before it had none.
    const std::uint32_t interval = IntervalMs(m_settings.record);
    // Picks the first interval end strictly after now, on the old grid. With due = 10000, a 10000
    // ms interval and now = 34000, the factor is 24000 / 10000 + 1 = 3 and the next end is 40000.
    m_blockEndMs = due + ((m_accumulatedMs - due) / interval + 1) * interval;
}

// Closes the block and writes its record. Both callers make sure that at least one reading has
// arrived, which the k - 1 ranges below depend on.
void CLiveStatistics::EndBlock(const DeviceReading& r, std::uint32_t e) {
    const SettingsRecord& s = m_settings.record;
    const double q = r.leq10s;
    if (m_completedBlocks == 0)
        m_sessionLeq = q;
    else
        m_sessionLeq = NextSessionLeq(m_sessionLeq, q, static_cast<double>(e));
    // The correction is added here and in the record but not to m_sessionLeq itself, so it is not
    // averaged in again with each block.
    m_remaining.Update(q + s.leqCorrection, 10);

    const GDoubleVec& w = s.fastTimeWeighting ? m_intervalFast : m_intervalSlow;
    // All N readings, or fewer when some were lost: then only those that came,
    // with the device's ten-second maxima of each of them.
    const std::size_t k = std::min<std::size_t>(m_blockCount, w.Size());
    const bool complete = k >= w.Size();
    // Index 0 is the newest reading, so 0 to k - 1 are this block's readings; entries beyond them
    // belong to earlier blocks or are the zeros of a reset.
    double levelMin = complete ? w.Min() : w.Min(0, k - 1);
    const double levelMean = complete ? w.Mean() : MeanOfNewest(w, k);
    // With a mean of 60 and a minimum of 5, 60 - 50 is above 5 and the minimum is recorded as
    // 53.98.
    if (m_completedBlocks == 0 && levelMean - 50.0 > levelMin)
        levelMin = levelMean - 6.02;  // the first block may start with the meter still rising
    double levelMax = (s.fastTimeWeighting ? r.maxFast : r.maxSlow) + s.levelCorrection;
    if (!complete)
        levelMax = std::max((s.fastTimeWeighting ? m_blockMaxFast : m_blockMaxSlow) + s.levelCorrection, w.Max(0, k - 1));
    const double lcPeak = complete ? m_intervalPeak.Max() : m_intervalPeak.Max(0, k - 1);
    // 0 tells the log that the record is complete; otherwise it is the number of readings that
    // came, capped to fit 16 bits.
    const auto arrived = static_cast<std::uint16_t>(complete ? 0 : std::min<std::size_t>(k, 0xFFFF));
    m_log.AppendRecord(e, levelMin, levelMax, levelMean, m_sessionLeq + s.leqCorrection, lcPeak, m_overloadLatch, q,
                       10.0, arrived);
    m_overloadLatch = false;
    m_blockCount = 0;
    // Right for a block that filled up by count; a caller that closed the block by the clock
    // replaces it with a time on the grid.
    m_blockEndMs = m_accumulatedMs + IntervalMs(s);
    ++m_completedBlocks;
    m_recordSeconds = e;
}

// Each bar rises at once and falls by a fixed step per reading. The order matters, as each stage
// is the floor of the next: a under b under p. At 250 ms the steps are 9 and about 2.17, so when
// the level drops from 80 to 50, a goes to 71 and b to about 77.83.
void CLiveStatistics::UpdateMeter() {
    const bool fast = m_settings.record.fastTimeWeighting;
    const double l0 = (fast ? m_fast[0] : m_slow[0]) + SelectedCorrection(0);
    const double l1 = (fast ? m_fast[1] : m_slow[1]) + SelectedCorrection(1);
    const double k0 = m_lcPeak[0] + SelectedCorrection(0);
    const double k1 = m_lcPeak[1] + SelectedCorrection(1);
    m_a0 = std::max(m_a0 - m_dA, l0);
    m_a1 = std::max(m_a1 - m_dA, l1);
    m_b0 = std::max(m_b0 - m_dB, m_a0);
    m_b1 = std::max(m_b1 - m_dB, m_a1);
    m_p0 = std::max({m_p0 - m_dB, m_b0, k0});
    m_p1 = std::max({m_p1 - m_dB, m_b1, k1});
    m_dispB0.Push(m_b0);
    m_dispB1.Push(m_b1);
    m_dispP0.Push(m_p0);
    m_dispP1.Push(m_p1);
}

std::uint32_t CLiveStatistics::PeriodPeakCount() {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < m_peakEvents.Size(); ++i)
        if (m_peakEvents[i] != 0.0)
            ++n;
    // Not a pure query: an empty window releases the latch. A level that stays above the limit for
    // longer than the period is therefore counted again once its first event has left the window.
    if (n == 0)
        m_peakLatch = false;
    return n;
}

void CLiveStatistics::UpdateDisplays() {
    const SettingsRecord& s = m_settings.record;
    const bool fast = s.fastTimeWeighting;
    const std::size_t ch = std::min<std::size_t>(s.channelIndex, 2);
    const std::size_t pch = std::min<std::size_t>(s.channelIndex, 1);
    const double cL = s.levelCorrection;
    // Levels are stored with their correction, so hiding it means subtracting h; the session Leq
    // is stored without, so showing it means adding g.
    const double h = s.hideCorrected ? cL : 0.0;
    const double g = s.hideCorrected ? 0.0 : s.leqCorrection;
    const double h0 = ch == 0 ? h : 0.0, h1 = ch == 1 ? h : 0.0;
    const auto weighting = static_cast<std::uint32_t>(m_settings.weightingIndex);
    const GDoubleVec& lmax = fast ? m_lmaxFast : m_lmaxSlow;
    const double maxHold = (fast ? m_fastMaxHold : m_slowMaxHold) - h;
    const double level = (fast ? m_fast[ch] : m_slow[ch]) + cL - h;

    if (m_meter) {
        m_meter->SetReadouts(maxHold, lmax.Max() - h, level, m_sessionLeq + g, fast, weighting);
        const double bars[10] = {m_a0 - h0, m_a1 - h1, m_b0 - h0, m_b1 - h1, m_p0 - h0, m_p1 - h1,
                                 m_dispB0.Max() - h0, m_dispB1.Max() - h1, m_dispP0.Max() - h0, m_dispP1.Max() - h1};
        m_meter->SetBars(bars, m_displayOverload[0], m_displayOverload[1]);
        m_meter->Refresh();
    }
    if (m_toolbar)
        m_toolbar->SetElapsedText(m_elapsedText);
    if (m_spl) {
        SplReadings r;
        r.continuousLeq = m_sessionLeq + g;
        double period = 0.0, rolling = 0.0;
        if (!m_log.GetBritishValues(period, rolling))
            period = rolling = 0.0;
        r.periodLeq = period;
        r.rollingLeq = rolling;
        r.maxHold = maxHold;
        r.lmax = lmax.Max() - h;
        r.lmin = lmax.Min() - h;
        r.level = level;
        const double shownCorrection = s.hideCorrected ? 0.0 : cL;
        // A raw peak of zero or less is shown as 0, so that the correction alone does not appear
        // as a measured peak.
        r.lcPeak = m_lcPeak[pch] <= 0.0 ? 0.0 : m_lcPeak[pch] + shownCorrection;
        r.lcPeakHold = m_lcPeakHold[pch] <= 0.0 ? 0.0 : m_lcPeakHold[pch] + shownCorrection;
        r.weighting = weighting;
        r.peakWeighting = 2;
        r.logInterval = s.logInterval;
        r.elapsedText = m_elapsedText;
        const std::uint32_t elapsed = m_accumulatedMs / 1000;
        // The comparison keeps the unsigned difference from wrapping below zero.
        r.sinceRecord = elapsed > m_recordSeconds ? elapsed - m_recordSeconds : 0;
        r.overload = m_displayOverload[pch];
        r.fast = fast;
        r.periodPeakCount = PeriodPeakCount();
        r.peakCountPeriod = s.peakCountPeriod;
        r.continuousPeakCount = m_continuousPeaks;
        m_spl->SetReadings(r);
    }
}

void CLiveStatistics::PrepareStatistics() {
    const SettingsRecord& s = m_settings.record;
    const double rate = s.readingRate ? static_cast<double>(s.readingRate) : 250.0;
    const double dt = rate * 0.001;
    m_a0 = m_a1 = m_b0 = m_b1 = m_p0 = m_p1 = 0.0;
    // Fall rates of 36 and 8.6667 per second, divided by the readings per second; at 250 ms that
    // is four.
    m_dA = 36.0 / (1000.0 / rate);
    m_dB = 8.6667 / (1000.0 / rate);
    const std::size_t display = Count(s.logInterval * 1000.0 / rate);
    m_dispB0.Resize(display);
    m_dispB1.Resize(display);
    m_dispP0.Resize(display);
    m_dispP1.Resize(display);
    if (m_meter)
        m_meter->Reset(false);
    // For a log interval of 10 s at 250 ms this is 10 / 0.25 = 40 readings per record.
    const std::size_t n = AtLeastOne(s.logInterval / dt);
    m_intervalFast.Resize(n);
    m_intervalSlow.Resize(n);
    m_intervalPeak.Resize(n);
    m_lmaxFast.Resize(AtLeastOne(s.lmaxReadingTime / dt));
    m_lmaxSlow.Resize(AtLeastOne(s.lmaxReadingTime / dt));
    m_peakEvents.Resize(PeakWindowLength(s));
    m_displayOverload[0] = m_displayOverload[1] = false;
    m_host.ResetEmailCounters();
    // Comes last because it fills the windows at their new sizes and starts the elapsed time.
    ResetStatistics();
}

void CLiveStatistics::ResetStatistics() {
    CMutexLock lock(m_lock);
    m_intervalFast.Fill(0.0);
    m_intervalSlow.Fill(0.0);
    m_intervalPeak.Fill(0.0);
    m_lmaxFast.Fill(0.0);
    m_lmaxSlow.Fill(0.0);
    m_sessionLeq = 0.0;
    m_fastMaxHold = m_slowMaxHold = 0.0;
    std::fill(std::begin(m_fast), std::end(m_fast), 0.0);
    std::fill(std::begin(m_slow), std::end(m_slow), 0.0);
    std::fill(std::begin(m_lcPeak), std::end(m_lcPeak), 0.0);
    std::fill(std::begin(m_lcPeakHold), std::end(m_lcPeakHold), 0.0);
    m_overloadLatch = false;

    // In slave mode the device decides: its weighting is copied into the settings, and a code not
    // listed leaves them as they are. Otherwise the settings decide and the device is told, then
    // its measurements are restarted.
    if (m_host.IsSlaveMode()) {
        switch (m_device.GetFrequencyWeighting(false)) {
        case kDeviceWeightingA: m_settings.weightingIndex = 0; break;
        case kDeviceWeightingC: m_settings.weightingIndex = 2; break;
        case kDeviceWeightingZ: m_settings.weightingIndex = 6; break;
        default: break;
        }
        if (m_toolbar)
            m_toolbar->SetWeightingIndex(static_cast<std::uint32_t>(m_settings.weightingIndex));
    } else {
        const int code = m_settings.weightingIndex == 0   ? kDeviceWeightingA
                         : m_settings.weightingIndex == 2 ? kDeviceWeightingC
                         : m_settings.weightingIndex == 6 ? kDeviceWeightingZ
                                                          : 0;
        if (code)
            m_device.SetFrequencyWeighting(code);
        m_device.ResetMeasurements();
    }

    m_completedBlocks = 0;
    m_blockCount = 0;
    m_recordSeconds = 0;
    m_accumulatedMs = 0;
    m_blockEndMs = IntervalMs(m_settings.record);
    // Taken afresh so that time spent before the reset is not added by the next reading.
    m_previousClock = m_host.MillisecondClock();
    m_notificationMark = 0;
    m_elapsedText = FormatElapsed(0);

    // The arguments are its own current values, so a reset brings in no new target or threshold.
    m_remaining.Configure(m_remaining.PerformanceTime(), m_remaining.TargetLeq(), m_remaining.RestartWhenFinished(),
                          m_remaining.Threshold(), m_remaining.AutoStart());
    m_remaining.ClearUserPeriod();

    m_peakEvents.Fill(0.0);
    m_peakLatch = false;
    m_continuousPeaks = 0;
}

void CLiveStatistics::ResetPeaks(bool holdsOnly, bool clearPeakWindow) {
    // With no log running, a full reset goes through the host, which restarts the reading. During
    // logging only the holds and counts are cleared, so the log goes on.
    if (!holdsOnly && !m_host.IsLogging()) {
        m_host.RestartReading();
        return;
    }
    CMutexLock lock(m_lock);
    m_fastMaxHold = m_slowMaxHold = 0.0;
    std::fill(std::begin(m_lcPeak), std::end(m_lcPeak), 0.0);
    std::fill(std::begin(m_lcPeakHold), std::end(m_lcPeakHold), 0.0);
    // Without clearPeakWindow the latch is kept, so an excursion still in progress is not counted
    // at once as a new peak.
    m_continuousPeaks = 0;
    if (clearPeakWindow) {
        // A new period takes effect here, not only when reading restarts.
        m_peakEvents.Resize(PeakWindowLength(m_settings.record));
        m_peakLatch = false;
    }
}

void CLiveStatistics::SetWeighting(std::uint32_t weightingIndex) {
    CMutexLock lock(m_lock);
    m_settings.weightingIndex = static_cast<int>(weightingIndex);
    // ResetStatistics takes the same lock again, so this relies on a mutex that its owning thread
    // may lock twice.
    ResetStatistics();
}

// No reset is needed, since fast and slow windows and holds are both fed with each reading.
void CLiveStatistics::SetTimeWeighting(bool fast) { m_settings.record.fastTimeWeighting = fast; }

void CLiveStatistics::ApplyCorrectionChange(double newLeqCorrection, double newLevelCorrection) {
    SettingsRecord& s = m_settings.record;
    // The differences have to be taken before the settings are overwritten. Values stored with the
    // correction are shifted by them: going from 2 to 5 turns a stored 60 into 63. The session
    // Leq, the LCpeak holds and the block maxima are stored raw and pick up the new correction on
    // output.
    const double dLeq = newLeqCorrection - s.leqCorrection;
    const double dL = newLevelCorrection - s.levelCorrection;
    m_remaining.ShiftLeq(dLeq);
    m_intervalFast.AddToAll(dL);
    m_intervalSlow.AddToAll(dL);
    m_intervalPeak.AddToAll(dL);
    m_fastMaxHold += dL;
    m_slowMaxHold += dL;
    s.leqCorrection = newLeqCorrection;
    s.levelCorrection = newLevelCorrection;
}

// Blanks the meter and the level window only; the statistics keep their values, and the next
// reading shows them again.
void CLiveStatistics::ClearDisplays() {
    const SettingsRecord& s = m_settings.record;
    const auto weighting = static_cast<std::uint32_t>(m_settings.weightingIndex);
    if (m_meter) {
        m_meter->SetReadouts(0, 0, 0, 0, s.fastTimeWeighting, weighting);
        const double zeros[10] = {};
        m_meter->SetBars(zeros, false, false);
        m_meter->Refresh();
    }
    if (m_spl) {
        SplReadings r;
        r.weighting = weighting;
        r.peakWeighting = 2;
        r.logInterval = s.logInterval;
        r.fast = s.fastTimeWeighting;
        r.peakCountPeriod = 60;
        m_spl->SetReadings(r);
    }
}
