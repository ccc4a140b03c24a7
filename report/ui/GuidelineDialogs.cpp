#include "report/ui/GuidelineDialogs.h"

#include "report/ui/CGuidelineDialogs.h"

namespace {

template <class Dialog>
bool Run(QWidget* parent, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    Dialog form(parent);
    return form.Edit(record, defaultInfo);
}

struct DialogRow {
    std::uint32_t guideline;
    bool (*run)(QWidget*, SettingsRecord&, LogInfoBlock&);
};

constexpr DialogRow kDialogs[] = {
    {leq::kGuidelineBritish, Run<CBritishGuide>},
    {leq::kGuidelineSwedish, Run<CSPINFO2007Dlg>},
};

const DialogRow* RowOf(std::uint32_t guideline) {
    for (const DialogRow& row : kDialogs)
        if (row.guideline == guideline)
            return &row;
    return nullptr;
}

}  // namespace

bool HasGuidelineDialog(std::uint32_t guideline) { return RowOf(guideline) != nullptr; }

bool RunGuidelineDialog(std::uint32_t guideline, QWidget* parent, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    const DialogRow* row = RowOf(guideline);
    return row && row->run(parent, record, defaultInfo);
}
