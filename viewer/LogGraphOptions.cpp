/*
 * Ties each stored value name to a member of LogGraphOptions in a single table, which both Load
 * and Save go through, so reading and writing cannot drift apart. The showGrid member has no entry
 * and is therefore neither read nor written here.
 */
#include "viewer/LogGraphOptions.h"

#include "base/SettingsEntries.h"

#include <climits>

namespace viewer {

namespace {

using O = LogGraphOptions;
namespace V = LogFrameValue;
using settings::Bool;

// The order matters: reading stops at the first value it cannot read, so an entry inserted in the
// middle would cut off those after it for settings saved without it.
const settings::EntryList<O> kGraphEntries{RegKey::LogFrame, settings::Reading::Chain,
                                      {
                                          Bool(V::ShowMax, &O::showMax),
                                          Bool(V::ShowMin, &O::showMin),
                                          Bool(V::ShowMean, &O::showMean),
                                          Bool(V::ShowLcPeak, &O::showLcPeak),
                                          Bool(V::ShowPeriod, &O::showPeriod),
                                          Bool(V::ShowSession, &O::showSession),
                                          Bool(V::ShowRolling, &O::showRolling),
                                          Bool(V::ListenLog, &O::listenToLogChannel),
                                          Bool(V::ListenBoth, &O::listenToBothChannels),
                                          Bool(V::Boost, &O::boostPlayback),
                                          settings::IntOr(V::VisibleTime, &O::visibleTime, 1, INT_MAX, 0),
                                          Bool(V::ShowZoomed, &O::showZoomed),
                                      }};

}  // namespace

bool LogGraphOptions::Load() { return kGraphEntries.Load(*this) == static_cast<int>(kGraphEntries.entries.size()); }

bool LogGraphOptions::Save() const { return kGraphEntries.Save(*this); }

}  // namespace viewer
