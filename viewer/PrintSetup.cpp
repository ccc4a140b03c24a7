#include "viewer/PrintSetup.h"

#include "base/GRegistry.h"

namespace viewer {

void PrintSetup::Load() {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, kPrintKey, false))
        return;
    std::string text;
    if (reg.ReadText("Printer", text))
        printer = text;
    if (reg.ReadText("Paper", text) && !text.empty() && text.size() < 64)
        paper = text;
    bool on = false;
    if (reg.ReadBool("Landscape", on))
        landscape = on;
}

bool PrintSetup::Save() const {
    GRegistry reg;
    return reg.Open(GRegistry::Root::CurrentUser, kPrintKey, true) && reg.WriteText("Printer", printer) &&
           reg.WriteText("Paper", paper) && reg.WriteBool("Landscape", landscape);
}

}  // namespace viewer
