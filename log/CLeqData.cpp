#include "log/CLeqData.h"

#include "base/FileIO.h"
#include "base/TextFormat.h"
#include "log/LeqMath.h"
#include "log/UsableRecords.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

using namespace leq;
using leqmath::CombineLeq;

namespace {

using text::Format;
using text::LocalTime;

// Buffered reading in large chunks; Peek makes n bytes contiguous without consuming them.
class ChunkReader {
public:
    explicit ChunkReader(std::FILE* f) : m_f(f), m_buf(1 << 16) {}

    const std::uint8_t* Peek(std::size_t n) {
        if (m_len - m_pos < n && !Fill(n))
            return nullptr;
        return m_buf.data() + m_pos;
    }
    const std::uint8_t* Take(std::size_t n) {
        const std::uint8_t* p = Peek(n);
        if (p)
            m_pos += n;
        return p;
    }
    bool failed() const { return m_error; }
    std::size_t Available() const { return m_len - m_pos; }

private:
    bool Fill(std::size_t n) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_len - m_pos);
        m_len -= m_pos;
        m_pos = 0;
        if (m_buf.size() < n)
            m_buf.resize(n);
        while (m_len < n && !m_eof) {
            const std::size_t got = std::fread(m_buf.data() + m_len, 1, m_buf.size() - m_len, m_f);
            m_len += got;
            if (got == 0) {
                m_eof = true;
                m_error = std::ferror(m_f) != 0;
            }
        }
        return m_len >= n;
    }

    std::FILE* m_f;
    std::vector<std::uint8_t> m_buf;
    std::size_t m_pos = 0, m_len = 0;
    bool m_eof = false, m_error = false;
};

}  // namespace

// Only a file we created as a regular file is deleted; never a device or the like.
void RemoveFailedFile(const std::string& file) {
    if (fileio::IsRegularFile(file))
        fileio::Remove(file);
}

namespace {

// The highest levelMax and lcPeak and the lowest levelMin of records.
struct Extremes {
    float top = -200.0f, bottom = 200.0f, peak = -200.0f;
    void Follow(const LogRecord* r, std::size_t n) {
        // Accumulators of this batch alone: begun from constants, they live only
        // inside the loop, which calls nothing, so they stay in registers. (Begun
        // from the members, they would share the members' life across the
        // reads between batches, and be stored and reloaded every record.)
        float t = -200.0f, b = 200.0f, pk = -200.0f;
        for (std::size_t k = 0; k < n; ++k) {
            pk = r[k].lcPeak > pk ? r[k].lcPeak : pk;
            t = r[k].levelMax > t ? r[k].levelMax : t;
            b = r[k].levelMin < b ? r[k].levelMin : b;
        }
        top = t > top ? t : top;
        bottom = b < bottom ? b : bottom;
        peak = pk > peak ? pk : peak;
    }
};

// The first index in [from, to) whose elapsed time is not after its
// predecessor's; 0 when there is none.
std::size_t FirstDisordered(const LogRecord* r, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
        if (r[k].elapsed <= r[k - 1].elapsed)
            return k;
    return 0;
}

std::string Hex32(std::uint32_t v) { return Format("0x%08X", v); }

}  // namespace

CLeqData::CLeqData() : defaultInfo(MakeDefaultInfo()) {
    records.reserve(kReservedRecords);
    rollingLeq.reserve(kReservedRecords);
    selectionLeq.reserve(kReservedRecords);
    CLeqData::Reset();
}

CLeqData::~CLeqData() = default;

void CLeqData::ClearRecords() {
    m_britishPending.store(false, std::memory_order_release);
    m_disordered = 0;
    m_leftOut = 0;
    records.clear();
    rollingLeq.clear();
    selectionLeq.clear();
}

std::size_t CLeqData::LeaveOutDamagedRecords() {
    leq::CUsableRecords check;
    std::size_t kept = 0;
    for (const LogRecord& r : records)
        if (check.Take(r))
            records[kept++] = r;
    if (kept == records.size())
        return 0;
    records.resize(kept);
    m_leftOut += check.LeftOut();
    m_disordered = 0;
    header.recordCount = static_cast<std::uint32_t>(records.size());
    selectionLeq.assign(records.size(), 0.0f);
    if (IsBritish()) {
        rollingLeq.clear();
        m_britishPending.store(true, std::memory_order_release);
    }
    RecomputeExtremes();
    return check.LeftOut();
}

void CLeqData::FollowExtremes(const LogRecord& r) {
    if (r.lcPeak > overallPeak)
        overallPeak = r.lcPeak;
    if (r.levelMax > overallMax)
        overallMax = r.levelMax;
    if (r.levelMin < overallMin)
        overallMin = r.levelMin;
}

void CLeqData::RecomputeExtremes() {
    overallMax = 0.0;
    overallMin = 200.0;
    overallPeak = 0.0;
    for (const LogRecord& r : records)
        FollowExtremes(r);
}

bool CLeqData::Reset() {
    ClearRecords();
    header = LogHeader{};
    header.magic = kMagicCurrent;
    header.startTime = static_cast<std::uint32_t>(std::time(nullptr));
    info = defaultInfo;
    overallMax = 90.0;
    overallMin = 50.0;
    overallPeak = 100.0;
    path.clear();
    m_error.clear();
    return true;
}

bool CLeqData::Save(const std::string& target) {
    m_error.clear();
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) {
        m_error = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    EnsureBritishValues();  // the records carry the period Leq
    header.recordCount = static_cast<std::uint32_t>(records.size());
    std::vector<std::uint8_t> buf(LogHeader::kSize + LogInfoBlock::kSize + LogRecord::kSize * records.size());
    EncodeHeader(header, buf.data());
    EncodeInfo(info, buf.data() + LogHeader::kSize);
    std::uint8_t* p = buf.data() + LogHeader::kSize + LogInfoBlock::kSize;
    for (const LogRecord& r : records) {
        EncodeRecord(r, p);
        p += LogRecord::kSize;
    }
    bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size() && std::fflush(f) == 0;
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        m_error = std::string("cannot write the file: ") + std::strerror(errno);
        RemoveFailedFile(target);
        return false;
    }
    path = target;
    return true;
}

bool CLeqData::Load(const std::string& source, bool& noData) {
    noData = false;
    m_error.clear();
    std::FILE* f = std::fopen(source.c_str(), "rb");
    if (!f) {
        m_error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    bool ok = false;
    try {
        ok = LoadFrom(f, noData);
    } catch (const std::bad_alloc&) {
        m_error = "not enough memory for the records";
    }
    std::fclose(f);
    if (ok)
        path = source;
    return ok;
}

bool CLeqData::LoadFrom(std::FILE* f, bool& noData) {
    // The record slots of the previous log are reused (no clearing of 4.7 MB per load);
    // every failure path empties them.
    m_britishPending.store(false, std::memory_order_release);
    rollingLeq.clear();
    selectionLeq.clear();
    header = LogHeader{};
    m_disordered = 0;

    ChunkReader in(f);
    auto truncated = [&](const char* what) {
        records.clear();
        m_error = in.failed() ? std::string("read error: ") + std::strerror(errno) : std::string(what);
        return false;
    };
    const std::uint8_t* p = in.Peek(kOldHeaderSize);
    if (!p)
        return truncated("the file is too short for a log header");

    const std::uint32_t first = GetU32(p);
    if (first == kMagicCurrent || first == kMagic41 || first == kMagic40) {
        if (!(p = in.Take(LogHeader::kSize)))
            return truncated("the file is too short for a log header");
        DecodeHeader(p, LogHeader::kSize, header);
    } else {
        DecodeOldHeader(in.Take(kOldHeaderSize), kOldHeaderSize, header);
    }
    if (header.magic != kMagicCurrent && header.magic != kMagic41 && header.magic != kMagic40 &&
        header.magic != kMagic39 && header.magic != kMagic38) {
        m_error = "not a log file (unknown format " + Hex32(header.magic) + ")";
        records.clear();
        return false;
    }

    if (header.magic == kMagicCurrent || header.magic == kMagic41) {
        if (!(p = in.Take(LogInfoBlock::kSize)))
            return truncated("the information block is truncated");
        DecodeInfo(p, LogInfoBlock::kSize, info);
        if (info.infoVersion == kInfoVersionOld && info.guideline == kGuidelineSwedishFirst)
            PutF64(info.guideParams + (1829 - LogInfoBlock::kGuideParamsOffset), 1.0);
    } else {
        info = LogInfoBlock{};
        info.micClass = header.micClass;
        info.micSensitivity = header.micSensitivityStart;
    }

    overallMax = -200.0;
    overallMin = 200.0;
    overallPeak = -200.0;

    const std::size_t recSize = (header.magic == kMagicCurrent || header.magic == kMagic39) ? LogRecord::kSize
                                : header.magic == kMagic38                              ? kRecord24Size
                                                                                        : kRecord29Size;
    std::uint32_t previous = 0;
    std::size_t count = 0;
    // The extremes and the order of the times are followed batch by batch,
    // while the batch's records are still in the cache.
    Extremes extremes;
    for (;;) {
        // Whole records in the buffer are decoded as one batch.
        if (in.Available() < recSize && !in.Peek(recSize))
            break;
        const std::size_t batch = in.Available() / recSize;
        p = in.Take(batch * recSize);
        const std::size_t base = count;
        count += batch;
        if (records.size() < count)
            records.resize(count);  // slots left by the previous log are simply overwritten
        LogRecord* out = records.data() + base;
        for (std::size_t k = 0; k < batch; ++k, p += recSize) {
            LogRecord& r = out[k];  // decoded in place: no staging copy
            if (recSize == LogRecord::kSize) {
                DecodeRecord(p, recSize, r);
            } else {
                r.elapsed = GetU32(p);
                r.levelMin = GetF32(p + 4);
                r.levelMax = GetF32(p + 8);
                if (recSize == kRecord29Size) {
                    r.levelMean = GetF32(p + 12);
                    r.sessionLeq = r.periodLeq = GetF32(p + 16);
                    r.intervalLeq = GetF32(p + 20);
                    r.overload = p[24];
                } else {
                    r.levelMean = r.intervalLeq = GetF32(p + 12);
                    r.sessionLeq = r.periodLeq = GetF32(p + 16);
                    r.overload = p[20];
                }
                // Times that go back belong to a damaged file; they count for nothing
                // rather than for a negative time.
                r.duration = r.elapsed > previous ? static_cast<float>(double(r.elapsed) - double(previous)) : 0.0f;
                r.lcPeak = 0;
                r.reserved = 0;
                previous = r.elapsed;
            }
        }
        extremes.Follow(out, batch);
        if (m_disordered == 0)
            m_disordered = FirstDisordered(records.data(), base == 0 ? 1 : base, count);
    }
    records.resize(count);
    overallMax = extremes.top;
    overallMin = extremes.bottom;
    overallPeak = extremes.peak;
    if (in.failed()) {
        m_error = std::string("read error: ") + std::strerror(errno);
        return false;
    }

    if (records.empty()) {
        noData = true;
        m_error = "the file contains no records";
        return false;
    }
    header.recordCount = static_cast<std::uint32_t>(records.size());
    selectionLeq.assign(records.size(), 0.0f);

    if (IsBritish())
        m_britishPending.store(true, std::memory_order_release);
    if (info.guideline == kGuidelineSwedishFirst)
        header.uncertainty = ConvertSwedishFirstEdition(info);

    header.magic = kMagicCurrent;
    info.infoVersion = kInfoVersion;
    return true;
}

double ConvertSwedishFirstEdition(LogInfoBlock& info) {
    std::uint8_t img[LogInfoBlock::kSize];
    EncodeInfo(info, img);
    const double a = GetF64(img + 1786), b = GetF64(img + 1794), c = GetF64(img + 1802), d = GetF64(img + 1829);
    const double old1821 = GetF64(img + 1821);
    const std::uint8_t old1820 = img[1820];

    std::memset(img + 1786, 0, 1898 - 1786);  // the u32 values at 1770..1785 stay
    PutF64(img + 1786, old1821);
    PutF64(img + 1794, a - b);
    PutF64(img + 1802, c);
    PutF64(img + 1810, d);
    img[1818] = old1820;
    PutF64(img + 1819, a);
    PutF64(img + 1827, b);
    PutU32(img + 132, kGuidelineSwedish);
    DecodeInfo(img, sizeof img, info);

    const double k = (info.guideSelector == 1 || info.guideSelector == 3) ? 10.0 : 5.0;
    const double sum = std::fabs(a - b) / k + c * c + d;
    const double root = sum >= 1e-87 ? std::sqrt(sum) : 1e-38;
    return 2.0 * root;
}

// ---- statistics ----

bool CLeqData::LeqOverRange(double& leq, std::uint32_t tFrom, std::uint32_t tTo, double correction,
                            double* maxLevel) {
    return std::as_const(*this).LeqOverRange(leq, tFrom, tTo, correction, maxLevel, selectionLeq);
}

bool CLeqData::LeqOverRange(double& leq, std::uint32_t tFrom, std::uint32_t tTo, double correction,
                            double* maxLevel, std::vector<float>& running) const {
    leq = 0;
    if (maxLevel)
        *maxLevel = -200.0;
    const std::size_t n = records.size();
    if (n < 2 || tFrom < records.front().elapsed || tTo > records.back().elapsed)
        return false;
    if (running.size() < n)
        running.resize(n, 0.0f);

    if (tFrom == records.front().elapsed && tTo == records.back().elapsed) {
        leq = records.back().sessionLeq;
        if (maxLevel)
            for (const LogRecord& r : records)
                *maxLevel = std::max(*maxLevel, double(r.levelMax));
        return leq > 0;
    }

    std::size_t i = 0;
    while (i < n && records[i].elapsed < tFrom)
        ++i;
    if (i == n)
        return false;
    double top = -200.0;
    top = std::max(top, double(records[i].levelMax));
    double L = records[i].intervalLeq;
    running[i] = static_cast<float>(L + correction);
    double T = 0;
    for (std::size_t j = i + 1; j < n && records[j].elapsed <= tTo; ++j) {
        const double d = records[j].duration;
        T += d;
        L = CombineLeq(L, T - d, records[j].intervalLeq, d);
        running[j] = static_cast<float>(L + correction);
        top = std::max(top, double(records[j].levelMax));
    }
    if (maxLevel)
        *maxLevel = top;
    leq = L + correction;
    return true;
}

std::int32_t CLeqData::PeriodIndex(std::uint32_t t, bool fromFile) const {
    return PeriodIndexOf(GetBritishParams(fromFile ? info : defaultInfo), t);
}

std::int32_t CLeqData::PeriodIndexOf(const BritishParams& bp, std::uint32_t t) {
    const std::int32_t p = static_cast<std::int32_t>(bp.periodLength);
    if (p <= 0)
        return 0;  // no usable period length: the whole log is one period
    const std::int32_t dividend = static_cast<std::int32_t>(bp.periodLength - bp.periodOffset + t - 1u);
    std::int32_t q = dividend / p;
    if (dividend < 0)
        q -= 1;
    return q;
}

double CLeqData::RollingLeq(std::size_t i, std::uint32_t window) {
    if (i >= records.size())
        return 0.0;
    double sum = 0;
    std::size_t k = i;
    while (k > 0 && sum < window) {
        sum += std::floor(double(records[k].duration) + 0.5);
        --k;
    }
    double leq = 0;
    if (!LeqOverRange(leq, records[k].elapsed, records[i].elapsed, header.leqCorrection))
        return 0.0;
    return leq;
}

namespace {

// The passes over a whole log take exp and log, which are several times
// faster than pow and log10 and differ from them only in the last bits.
constexpr double kTenthLn10 = 0.23025850929940457;  // ln(10) / 10
constexpr double kTenOverLn10 = 4.3429448190325175;  // 10 / ln(10)

// Energy of a record's interval Leq, the term it adds to an energy sum per
// second. A NaN level adds nothing; levels are kept inside the range the
// guarded arithmetic works in.
double IntervalEnergy(const LogRecord& r) {
    const double level = r.intervalLeq;
    if (std::isnan(level))
        return 0.0;
    const double bound = 10.0 * leqmath::kLog10Ceiling;
    return std::exp(std::clamp(level, -bound, bound) * kTenthLn10);
}

// 10·log10(x) with the guards of EnergyToLevel.
double LevelOfEnergy(double x) {
    if (!(x >= 1e-38))
        return 10.0 * leqmath::kLog10Floor;
    if (x > 1e38)
        return 10.0 * leqmath::kLog10Ceiling;
    return std::log(x) * kTenOverLn10;
}

}  // namespace

void CLeqData::EnsureBritishValues() const {
    if (!m_britishPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_britishMutex);
    if (!m_britishPending.load(std::memory_order_relaxed))
        return;
    // The object is never created const; only what Load left open is filled in.
    CLeqData& self = const_cast<CLeqData&>(*this);
    // Both passes share the energies of the records.
    self.ComputeEnergies();
    self.RecomputePeriodLeqFromEnergies();
    self.FillRollingLeqFromEnergies(GetBritishParams(info).rollingLength);
    m_britishPending.store(false, std::memory_order_release);
}

void CLeqData::ComputeEnergies() {
    m_energy.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        m_energy[i] = IntervalEnergy(records[i]);
}

void CLeqData::FillRollingLeq(std::uint32_t window) {
    ComputeEnergies();
    FillRollingLeqFromEnergies(window);
}

void CLeqData::FillRollingLeqFromEnergies(std::uint32_t window) {
    const std::size_t n = records.size();
    rollingLeq.resize(n);
    // What each record adds to a window: energy times duration, and its duration
    // as it is and in whole seconds (halves up). Durations no record can hold
    // (NaN, infinite, negative) count for nothing.
    m_share.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double d = records[j].duration;
        const double usable = std::isfinite(d) && d > 0 ? d : 0.0;
        m_share[j] = {m_energy[j] * usable, usable, std::floor(usable + 0.5)};  // no integer cast: any float fits
    }
    // The window of record i spans records k+1..i: k is the last record from which
    // the rounded durations still reach the window's length (0 when the log is
    // shorter), so k only moves forward. energy and time are the running sums of
    // records k+1..i.
    std::size_t k = 0;
    double energy = 0, time = 0, rounded = 0;
    // Removing a loud record from a sum leaves rounding noise of its size
    // behind: once the sum falls far below what it held, it is summed anew.
    double reference = 0;
    const double length = window;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            energy += m_share[i].energy;
            time += m_share[i].time;
            rounded += m_share[i].rounded;
            reference = std::max(reference, energy);
        }
        bool removed = false;
        while (k < i && rounded - m_share[k + 1].rounded >= length) {
            ++k;
            energy -= m_share[k].energy;
            time -= m_share[k].time;
            rounded -= m_share[k].rounded;
            removed = true;
        }
        if (removed && !(energy >= reference * 1e-9)) {
            energy = time = 0;
            for (std::size_t j = k + 1; j <= i; ++j) {
                energy += m_share[j].energy;
                time += m_share[j].time;
            }
            reference = energy;
        }
        const LogRecord& rec = records[i];
        if (rec.elapsed <= window) {
            rollingLeq[i] = rec.sessionLeq;
            continue;
        }
        double leq = 0;
        if (n < 2) {
            leq = 0;  // no range over a single record
        } else if (k == 0 && i + 1 == n) {
            // The whole log: its stored session Leq, as for any range over all of it.
            leq = records.back().sessionLeq > 0 ? records.back().sessionLeq : 0.0;
        } else if (k == i) {
            leq = rec.intervalLeq + header.leqCorrection;
        } else {
            leq = LevelOfEnergy(time > 0 ? energy / time : 0.0) + header.leqCorrection;
        }
        rollingLeq[i] = static_cast<float>(leq);
    }
}

void CLeqData::RecomputePeriodLeq() {
    ComputeEnergies();
    RecomputePeriodLeqFromEnergies();
}

void CLeqData::RecomputePeriodLeqFromEnergies() {
    // A running energy sum per period: the period's first record gives its own
    // Leq, each further one extends the sum.
    double energy = 0, time = 0;
    std::int32_t period = 0;
    const BritishParams bp = GetBritishParams(info);
    for (std::size_t i = 0; i < records.size(); ++i) {
        LogRecord& r = records[i];
        const std::int32_t p = PeriodIndexOf(bp, r.elapsed);
        const double d = r.duration;
        if (i == 0 || p != period) {
            period = p;
            energy = m_energy[i] * d;
            time = d;
            r.periodLeq = static_cast<float>(double(r.intervalLeq) + header.leqCorrection);
            continue;
        }
        energy += m_energy[i] * d;
        time += d;
        r.periodLeq = static_cast<float>(LevelOfEnergy(energy / time) + header.leqCorrection);
    }
}

double CLeqData::LivePeriodLeq(std::uint32_t elapsed, double intervalLeq, double duration) const {
    if (!guideline::KeepsRollingLeq(defaultInfo.guideline))
        return 0.0;
    const std::int32_t p = PeriodIndex(elapsed, false);
    std::size_t start = records.size();
    while (start > 0 && PeriodIndex(records[start - 1].elapsed, false) == p)
        --start;
    if (start == records.size())
        return intervalLeq + header.leqCorrection;
    double L = records[start].intervalLeq;
    double T = records[start].duration;
    for (std::size_t j = start + 1; j < records.size(); ++j) {
        const double d = records[j].duration;
        T += d;
        L = CombineLeq(L, T - d, records[j].intervalLeq, d);
    }
    T += duration;
    L = CombineLeq(L, T - duration, intervalLeq, duration);
    return L + header.leqCorrection;
}

// ---- time texts ----

std::string CLeqData::FormatRecordTime(std::uint32_t elapsed, bool withDate, bool roundTo5) const {
    std::int64_t t = std::int64_t(header.startTime) + elapsed;
    if (roundTo5)
        t -= t % 5;
    std::tm tm{};
    if (!LocalTime(t, tm))
        return "<ERROR>";
    if (withDate)
        return Format("%s %u %u  %02u:%02u:%02u", text::MonthAbbr(tm.tm_mon), unsigned(tm.tm_mday),
                      unsigned(tm.tm_year + 1900), unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec));
    return Format("%02u:%02u:%02u", unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec));
}

std::string CLeqData::FormatLogClock(bool withDate, bool withTime, std::uint32_t t, std::uint32_t guideline) const {
    std::int64_t when = t;
    if (t == 0) {
        when = std::int64_t(header.startTime) + (selectionActive ? visibleFirst : 0);
        when -= when % 5;
    }
    std::tm tm{};
    if (!LocalTime(when, tm))
        return "<ERROR>";
    const unsigned day = tm.tm_mday, year = tm.tm_year + 1900, hour = tm.tm_hour, min = tm.tm_min, sec = tm.tm_sec;
    if (guideline::IsSwedishText(guideline)) {
        if (withDate && withTime)
            return Format("%u %s %u  %02u:%02u:%02u", day, text::MonthSwedish(tm.tm_mon), year, hour, min, sec);
        if (withDate)
            return Format("%u %s %u", day, text::MonthSwedish(tm.tm_mon), year);
        return Format("%02u:%02u:%02u", hour, min, sec);
    }
    const unsigned h12 = hour > 12 ? hour - 12 : hour;
    const char* suffix = hour >= 12 ? "pm" : "am";
    if (withDate && withTime)
        return Format("%s %u %u  %02u:%02u:%02u%s", text::MonthAbbr(tm.tm_mon), day, year, h12, min, sec, suffix);
    if (withDate)
        return Format("%s %u %u", text::MonthAbbr(tm.tm_mon), day, year);
    return Format("%02u:%02u:%02u%s", h12, min, sec, suffix);
}

std::string CLeqData::FormatDuration(std::uint32_t s) {
    const unsigned long d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60, r = s % 60;
    std::string text;
    if (d > 0)
        text += Format("%lud", d);
    if (d || h)
        text += Format("%02luh", h);
    if (d || h || m)
        text += Format("%02lum", m);
    text += Format("%02lus", r);
    return text;
}

std::string CLeqData::FormatLogDuration(std::uint32_t seconds) const {
    if (seconds == 0)
        seconds = records.empty() ? 0 : records.back().elapsed;
    return FormatDuration(seconds);
}

std::string CLeqData::FormatIntervalLabel(std::uint32_t seconds) {
    if (seconds % 60 == 0)
        return Format("%lum", static_cast<unsigned long>(seconds / 60));
    return Format("%lus", static_cast<unsigned long>(seconds));
}
