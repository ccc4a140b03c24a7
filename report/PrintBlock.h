#pragma once
// The texts of the printed information block, without a painter: the report
// writers fill one, report/ui draws it on the page. All texts are UTF-8.

#include <string>
#include <vector>

struct PrintRow {
    std::string label;
    std::string value;
};

// A table of the Swedish results; one per column group, side by side.
struct PrintTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

struct PrintBlock {
    // The width of this label in the bold small font is the value column's offset.
    std::string valueOffsetLabel;

    // Left half, at the top: a heading and a box of large, then small rows.
    std::string locationHeading;
    std::vector<PrintRow> locationLarge;
    std::vector<PrintRow> locationSmall;

    // Right half, from the top.
    std::string equipmentHeading;
    std::vector<PrintRow> equipment;

    // Left half below the location box (Swedish only).
    std::string correctionsHeading;
    std::vector<PrintRow> corrections;

    // Left half: a heading, a box of large rows (and the tables), small rows below it.
    std::string resultsHeading;
    std::vector<PrintRow> resultsBoxed;
    std::vector<PrintTable> resultTables;
    std::vector<PrintRow> resultsAfter;

    // Right half: at the height of the results heading (generic) or below the
    // equipment list (Swedish). Rows with an empty label continue the row above.
    std::string statementHeading;
    std::vector<PrintRow> statement;
    bool statementBelowEquipment = false;
    // Dotted values, shortened from the left to fit the block.
    PrintRow placeAndDate;
    PrintRow signature;
};

// The legend strip over the log graph: the curves shown, with their colours,
// and on screen the log's correction and level values at the right end.
struct LegendEntry {
    std::string label;
    int red = 0, green = 0, blue = 0;
};

struct GraphLegend {
    std::vector<LegendEntry> entries;
    std::string overloadLabel;     // "OVERLOAD" on screen, "OVLD" on paper; a red star follows
    std::vector<PrintRow> values;  // screen only
};
