/*
 * Spreads the settings' warning levels over three displays; the British flag changes only meterMax
 * and the second SPL threshold, which then equals the first.
 */
#include "session/WarningLevels.h"

WarningLevelSet WarningLevelsFor(const SettingsRecord& r, bool british) {
    WarningLevelSet w;
    w.meterMax = british ? r.lcPeakWarningLevel : r.lmaxWarningLevel;
    w.meterLeq = r.leqWarningLevel;
    w.splThresholds[0] = r.lcPeakWarningLevel;
    w.splThresholds[1] = british ? r.lcPeakWarningLevel : r.lmaxWarningLevel;
    w.splThresholds[2] = r.leqWarningLevel;
    w.graphLmax = r.lmaxWarningLevel;
    w.graphLeq = r.leqWarningLevel;
    w.graphLcPeak = r.lcPeakWarningLevel;
    return w;
}
