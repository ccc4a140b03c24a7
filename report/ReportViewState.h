#pragma once
// What the report writers read from the log view and the main view besides the
// log itself. The log view owns one and keeps it current; the command-line tool
// fills one from its options.

#include <cstdint>
#include <string>

// Character set of an exported text report; CR LF line ends either way.
enum class ExportEncoding { Windows1252, Utf8 };

struct ReportViewState {
    // Graph selection, in elapsed seconds of the log.
    bool zoomActive = false;
    std::uint32_t zoomStart = 0;
    std::uint32_t zoomEnd = 0;

    bool fahrenheit = false;

    // Curve visibility of the graph (read by the legend strip).
    bool showMin = false;
    bool showMax = true;
    bool showMean = false;
    bool showRolling = false;
    bool showPeriod = true;
    bool showSession = true;
    bool showZoom = true;

    // Main view: print comment (UTF-8), report interval (0 = every record),
    // "Tab Separated Text" toggle.
    std::string comment;
    std::uint32_t reportInterval = 0;
    bool tabSeparated = false;

    // The exported file's characters: Windows-1252 (what authorities' tools and
    // stored reports expect) or UTF-8 without a byte-order mark.
    ExportEncoding exportEncoding = ExportEncoding::Windows1252;
};
