#pragma once
// The live snapshot as JSON ("kalvora.live/1") and as metrics for a scraper:
// the Prometheus text format 0.0.4, or OpenMetrics 1.0.0 when asked for.

#include "profiles/CLiveCompliance.h"
#include "remote/LiveSnapshot.h"

#include <string>
#include <vector>

namespace remote {

inline constexpr const char* kSchema = "kalvora.live/1";
inline constexpr const char* kPrometheusType = "text/plain; version=0.0.4; charset=utf-8";
inline constexpr const char* kOpenMetricsType = "application/openmetrics-text; version=1.0.0; charset=utf-8";

// "2026-12-18T21:04:05+01:00": local time with its offset (ms > 0: ".123" after the seconds).
std::string IsoLocalTime(std::int64_t seconds, int milliseconds = -1);

// The file name of a log's path, as the messages name it.
std::string LogFileName(const std::string& path);

// The whole snapshot, history included when it holds records.
// `buffer`: room to write into (a string used before), emptied first.
std::string LiveJson(const LiveSnapshot& snapshot, std::string buffer = {});
// {"schema":..., "logger":..., "minutes":N, "records":[...]} for /api/history.
std::string HistoryJson(const LiveSnapshot& snapshot, int minutes, const std::vector<HistoryRecord>& records);
// One record as the WebSocket pushes it: {"schema":...,"type":"record",...}.
std::string RecordJson(const LiveSnapshot& snapshot, const HistoryRecord& record);

// What a published record names its log by: the file's name and its start (seconds since 1970 UTC).
struct LogIdentity {
    std::string file;
    std::int64_t start = 0;
    bool operator==(const LogIdentity&) const = default;
};

// The publisher's messages, with the live view's header (timeMs < 0: no time, as in the Last Will).
std::string PublishedRecordJson(std::int64_t timeMs, const std::string& logger, const LogIdentity& log,
                                std::uint64_t index, const HistoryRecord& record);
std::string StateJson(std::int64_t timeMs, const std::string& logger, const std::string& state);
std::string ComplianceJson(const LiveSnapshot& snapshot);
std::string AlarmJson(std::int64_t timeMs, const std::string& logger, const compliance::ComplianceAlarm& alarm);

// Whether an Accept header asks for OpenMetrics over the classic text format.
bool WantsOpenMetrics(const std::string& accept);
std::string MetricsText(const LiveSnapshot& snapshot, bool openMetrics);

}  // namespace remote
