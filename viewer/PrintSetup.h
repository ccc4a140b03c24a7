#pragma once
// The page set-up of the printed report, kept between runs under
// "Settings\Print": the printer, the paper and the orientation.

#include <string>

namespace viewer {

struct PrintSetup {
    std::string printer;       // empty: the system's default printer
    std::string paper = "A4";  // the page size's key, e.g. "A4", "Letter"
    bool landscape = false;

    // Unreadable or missing values keep their defaults.
    void Load();
    bool Save() const;
};

inline constexpr const char* kPrintKey = "Software\\Velmark\\Kalvora Beta\\Settings\\Print";

}  // namespace viewer
