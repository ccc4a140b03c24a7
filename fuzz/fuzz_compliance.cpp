// The compliance engine on crafted logs: a few bytes choose the profile, the
// class, the weighting, the Swedish arrangement, the start time and the Leq
// correction; the rest are records in the current layout (39 bytes each),
// whatever their values. Stored and live evaluation must agree, a verdict is
// never "compliant" while records were left out, and the texts are built.

#include "fuzz/FuzzSupport.h"
#include "log/CLeqData.h"
#include "profiles/CLiveCompliance.h"
#include "profiles/Compliance.h"
#include "profiles/ComplianceText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kHead = 11;

void Build(const unsigned char* data, std::size_t size, CLeqData& log, const compliance::Profile*& profile,
           const compliance::ProfileClass*& cls) {
    const auto& all = compliance::Profiles();
    profile = &all[data[0] % all.size()];
    cls = &profile->classes[data[1] % profile->classes.size()];
    log.header.weightingIndex = data[2] & 3u;
    log.header.flags = (data[2] >> 2) & 1u;
    log.info.guideSelector = (data[2] >> 3) & 7u;
    float correction = 0;
    std::memcpy(&correction, data + 3, 4);
    log.header.leqCorrection = correction;
    std::uint32_t start = 0;
    std::memcpy(&start, data + 7, 4);
    log.header.startTime = start;
    for (std::size_t at = kHead; at + LogRecord::kSize <= size; at += LogRecord::kSize) {
        LogRecord r;
        DecodeRecord(data + at, LogRecord::kSize, r);
        log.records.push_back(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < kHead)
        return 0;
    CLeqData log;
    const compliance::Profile* profile = nullptr;
    const compliance::ProfileClass* cls = nullptr;
    Build(data, size, log, profile, cls);

    const compliance::ComplianceResult r = compliance::EvaluateLog(log, *profile, *cls, true);
    const compliance::Coverage& c = r.coverage;
    FUZZ_CHECK(c.usableRecords + c.damagedRecords == log.records.size());
    FUZZ_CHECK(c.damagedRecords == 0 || r.verdict != compliance::Verdict::Compliant);
    FUZZ_CHECK(c.CoveredShare() >= 0 && c.CoveredShare() <= 1);
    for (const compliance::MetricResult& m : r.metrics) {
        FUZZ_CHECK(m.windowsAbove <= m.windows);
        FUZZ_CHECK(m.partialWindows <= m.windows);
        FUZZ_CHECK(m.series.size() == m.windows);
        FUZZ_CHECK(!m.hasHighest || !std::isnan(m.highest));
        FUZZ_CHECK(!(m.measurable() && m.partial) || m.windowsAbove > 0);
    }
    FUZZ_CHECK(!compliance::ResultJson(r).empty());
    FUZZ_CHECK(!compliance::ResultCsv(r).empty());
    FUZZ_CHECK(!compliance::ResultTable(r, *profile).empty());

    // The live evaluation, fed in two steps, ends with the stored verdict.
    compliance::CLiveCompliance live;
    FUZZ_CHECK(live.Select(profile->id, cls->id));
    CLeqData growing;
    growing.header = log.header;
    growing.info = log.info;
    const std::size_t half = log.records.size() / 2;
    growing.records.assign(log.records.begin(), log.records.begin() + std::ptrdiff_t(half));
    live.Follow(growing);
    growing.records = log.records;
    for (const compliance::ComplianceAlarm& a : live.Follow(growing))
        FUZZ_CHECK(!a.Text().empty());
    const compliance::CLiveCompliance::Status s = live.Snapshot();
    FUZZ_CHECK(s.result.verdict == r.verdict);
    FUZZ_CHECK(s.result.coverage.damagedRecords == c.damagedRecords);
    FUZZ_CHECK(!live.ProgressText().empty());
    return 0;
}
