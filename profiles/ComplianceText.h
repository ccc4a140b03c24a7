#pragma once
// The evaluation and the profile table as text for people (a table), for
// programs (JSON) and for spreadsheets (CSV of the window series). Levels are
// shown to 0.1 dB, the precision they are compared at; times are ISO 8601
// local times with their offset.

#include "profiles/Compliance.h"
#include "report/ReportText.h"

#include <string>

namespace compliance {

// "not measurable from this log", "no LCpeak in this log", "too little data".
const char* MeasurabilityText(Measurability m);

std::string ResultTable(const ComplianceResult& r, const Profile& profile);
std::string ResultJson(const ComplianceResult& r);
// metric,window_start,window_end,value_db,limit_db,exceeded,contains_gap,partial (needs the series).
std::string ResultCsv(const ComplianceResult& r);
// The same handed to `sink` as it is built, so a long series is never held whole.
void WriteResultCsv(const ComplianceResult& r, report::ITextSink& sink);

// One line per profile: id, name, windows, limits per class.
std::string ProfilesText();
std::string ProfilesJson();

}  // namespace compliance
