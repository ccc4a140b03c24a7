/*
 * Keeps the print set-up's three fields in the settings store through one table of entry names and
 * members. Load and Save both go through that table, so the two sides cannot disagree on a name.
 */
#include "viewer/PrintSetup.h"

#include "base/SettingsEntries.h"

namespace viewer {

namespace {

using P = PrintSetup;

const settings::EntryList<P> kPrintEntries{kPrintKey, settings::Reading::Each,
                                      {
                                          settings::Text("Printer", &P::printer, std::string::npos),
                                          settings::Text("Paper", &P::paper, 63, false),
                                          settings::Bool("Landscape", &P::landscape),
                                      }};

}  // namespace

void PrintSetup::Load() { kPrintEntries.Load(*this); }

bool PrintSetup::Save() const { return kPrintEntries.Save(*this); }

}  // namespace viewer
