/*
 * Finds a guideline's row in one constant table, where function pointers lead to the code that
 * opens its form and, if set, the code that prepares its template. RowOf serves all three public
 * functions, so an unlisted guideline yields false or no action. Running a form does not prepare
 * it; the caller does that first.
 */
#include "report/ui/GuidelineDialogs.h"

#include "report/GuidelineForms.h"
#include "report/ui/CGuidelineDialogs.h"

namespace {

// Gives each dialog class the one plain signature the table can store. The dialog lives for this
// call only.
template <class Dialog>
bool Run(QWidget* parent, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    Dialog form(parent);
    return form.Edit(record, defaultInfo);
}

struct DialogRow {
    std::uint32_t guideline;
    bool (*run)(QWidget*, SettingsRecord&, LogInfoBlock&);
    void (*prepare)(LogInfoBlock&);  // readies the template before the form opens; nullptr: nothing to do
};

constexpr DialogRow kDialogs[] = {
    {leq::kGuidelineBritish, Run<CBritishGuide>, nullptr},
    {leq::kGuidelineSwedish, Run<CSPINFO2007Dlg>, PrepareSpInfoForm},
};

const DialogRow* RowOf(std::uint32_t guideline) {
    for (const DialogRow& row : kDialogs)
        if (row.guideline == guideline)
            return &row;
    return nullptr;
}

}  // namespace

bool HasGuidelineDialog(std::uint32_t guideline) { return RowOf(guideline) != nullptr; }

void PrepareGuidelineDialog(std::uint32_t guideline, LogInfoBlock& defaultInfo) {
    const DialogRow* row = RowOf(guideline);
    if (row && row->prepare)
        row->prepare(defaultInfo);
}

bool RunGuidelineDialog(std::uint32_t guideline, QWidget* parent, SettingsRecord& record, LogInfoBlock& defaultInfo) {
    const DialogRow* row = RowOf(guideline);
    return row && row->run(parent, record, defaultInfo);
}
