#pragma once
// The warning levels of the level meter, the SPL window and the log graph, as
// the settings and the log's guideline make them.

#include "base/SettingsRecord.h"

struct WarningLevelSet {
    double meterMax = 0, meterLeq = 0;          // the level meter's two warning levels
    double splThresholds[3] = {};               // the SPL window's three thresholds
    double graphLmax = 0, graphLeq = 0, graphLcPeak = 0;  // the log graph's lines
};

// A British log warns on LCpeak where the others warn on Lmax.
WarningLevelSet WarningLevelsFor(const SettingsRecord& settings, bool british);
