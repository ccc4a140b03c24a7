// The regulation profiles. To add a rule, append an entry: its metrics (what is
// measured over which window) and one limit per metric for every class; the
// first class is the default. NoLimit() leaves a metric out of a class. The
// evaluator, the commands and the live evaluation pick a new entry up as it is.

#include "profiles/Profiles.h"

namespace compliance {

namespace {

using Q = Quantity;
using W = WindowKind;

// Limits belong to metrics by position alone: in de-din15905-5 the 99 goes with LAeq,30min and the
// 135 with LCpeak. Inserting or reordering a metric therefore means changing the limits of every
// class in that entry. The seconds are read for Rolling and Clock windows only, and WindowText
// shows them in whole minutes, 900 as 15; the other kinds carry 0 because their length comes from
// the audience arrangement, the log or the record. Metric names are plain labels: changing the
// name does not change what is measured.
std::vector<Profile> BuildTable() {
    return {
        {"who-2022", "WHO Global standard for safe listening venues and events", "International (WHO)",
         "WHO Global standard for safe listening venues and events (2022), feature 1: "
         "at most 100 dB LAeq over any 15 minutes",
         2022,
         {{"LAeq,15min", Q::LAeq, W::Rolling, 900}},
         {{"default", "all audiences", {100}}}},

        {"se-fohmfs-2014", "Sweden, FoHMFS 2014:15", "Sweden",
         "FoHMFS 2014:15 (general advice on high sound levels): LAeq 100 dB and LAFmax 115 dB where children "
         "under 13 are not admitted, 97 dB and 110 dB with children, LAeq 90 dB and LAFmax 110 dB at events for "
         "children; LAeq,T over the evaluation periods of SP-INFO 2004:45, Rev. 2007 (clock quarters for a "
         "moving audience, hours for a seated one)",
         2014,
         {{"LAeq,T", Q::LAeq, W::SwedishPeriods, 0}, {"LAFmax", Q::LAFmax, W::Interval, 0}},
         {{"adults", "children under 13 not admitted", {100, 115}},
          {"with-children", "children under 13 admitted", {97, 110}},
          {"children-events", "events for children", {90, 110}}}},

        {"de-din15905-5", "Germany, DIN 15905-5", "Germany",
         "DIN 15905-5 (2007): rating level LAeq,30 min at most 99 dB per clock half-hour, LCpeak at most 135 dB",
         2007,
         {{"LAeq,30min", Q::LAeq, W::Clock, 1800}, {"LCpeak", Q::LCpeak, W::Interval, 0}},
         {{"default", "all audiences", {99, 135}}}},

        {"ch-v-nissg", "Switzerland, V-NISSG", "Switzerland",
         "V-NISSG (2019): LAeq over any 60 minutes at most the category's limit of 93, 96 or 100 dB, "
         "LAFmax at most 125 dB",
         2019,
         {{"LAeq,60min", Q::LAeq, W::Rolling, 3600}, {"LAFmax", Q::LAFmax, W::Interval, 0}},
         {{"93", "events up to 93 dB", {93, 125}},
          {"96", "events up to 96 dB", {96, 125}},
          {"100", "events up to 100 dB", {100, 125}}}},

        {"fr-2017-1244", "France, décret 2017-1244", "France",
         "Décret n° 2017-1244 (2017): LAeq,15 min at most 102 dB and LCeq,15 min at most 118 dB; "
         "94 dB and 104 dB at events for children under 6",
         2017,
         {{"LAeq,15min", Q::LAeq, W::Rolling, 900}, {"LCeq,15min", Q::LCeq, W::Rolling, 900}},
         {{"adults", "all ages", {102, 118}}, {"children-under-6", "events for children under 6", {94, 104}}}},

        {"nl-covenant-2019", "Netherlands, covenant on music sound levels", "Netherlands",
         "Covenant on the prevention of hearing damage in the music sector (2019): LAeq,15 min at most 103 dB "
         "at the mixing desk",
         2019,
         {{"LAeq,15min", Q::LAeq, W::Rolling, 900}},
         {{"default", "measured at the mixing desk", {103}}}},

        {"be-vlarem-cat3", "Flanders, VLAREM category 3", "Belgium (Flanders)",
         "VLAREM II, amplified music category 3: LAeq,60 min at most 100 dB and LAeq,15 min at most 102 dB",
         2013,
         {{"LAeq,60min", Q::LAeq, W::Rolling, 3600}, {"LAeq,15min", Q::LAeq, W::Rolling, 900}},
         {{"default", "category 3", {100, 102}}}},

        {"uk-event", "UK, event limits of the British guideline", "United Kingdom",
         "The British guideline's event limits: LAeq over the whole event at most 107 dB, LCpeak at most 140 dB",
         0,
         {{"LAeq,event", Q::LAeq, W::Event, 0}, {"LCpeak", Q::LCpeak, W::Interval, 0}},
         {{"default", "all audiences", {107, 140}}}},
    };
}

}  // namespace

// The table is built on the first call, once even if several threads arrive together, and so does
// not depend on the order in which static objects of other files are set up. It has to be returned
// by reference and stay unchanged: FindProfile and FindClass hand out pointers into it, and an
// engine built on such a profile keeps pointers to its metric rules. Lookups take the first match,
// so an entry that repeats an earlier id would be listed but not found.
const std::vector<Profile>& Profiles() {
    static const std::vector<Profile> table = BuildTable();
    return table;
}

}  // namespace compliance
