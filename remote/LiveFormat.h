#pragma once
// The live snapshot as JSON ("kalvora.live/1") and as metrics for a scraper:
// the Prometheus text format 0.0.4, or OpenMetrics 1.0.0 when asked for.

#include "remote/LiveSnapshot.h"

#include <string>
#include <vector>

namespace remote {

inline constexpr const char* kSchema = "kalvora.live/1";
inline constexpr const char* kPrometheusType = "text/plain; version=0.0.4; charset=utf-8";
inline constexpr const char* kOpenMetricsType = "application/openmetrics-text; version=1.0.0; charset=utf-8";

// "2026-12-18T21:04:05+01:00": local time with its offset (ms > 0: ".123" after the seconds).
std::string IsoLocalTime(std::int64_t seconds, int milliseconds = -1);

// The whole snapshot, history included when it holds records.
std::string LiveJson(const LiveSnapshot& snapshot);
// {"schema":..., "logger":..., "minutes":N, "records":[...]} for /api/history.
std::string HistoryJson(const LiveSnapshot& snapshot, int minutes, const std::vector<HistoryRecord>& records);
// One record as the WebSocket pushes it: {"schema":...,"type":"record",...}.
std::string RecordJson(const LiveSnapshot& snapshot, const HistoryRecord& record);

// Whether an Accept header asks for OpenMetrics over the classic text format.
bool WantsOpenMetrics(const std::string& accept);
std::string MetricsText(const LiveSnapshot& snapshot, bool openMetrics);

}  // namespace remote
