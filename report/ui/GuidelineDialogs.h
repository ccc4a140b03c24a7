#pragma once
// The dialog table: the set-up form of each guideline that has one (the
// descriptors with `settingsForm`). A new guideline's form gets a row in
// report/ui/GuidelineDialogs.cpp.

#include "base/SettingsRecord.h"
#include "log/LeqFormat.h"

#include <cstdint>

class QWidget;

// Whether `guideline` has a set-up form.
bool HasGuidelineDialog(std::uint32_t guideline);
// Readies the template for the form of `guideline` before it opens, whether or
// not the form is then run or accepted.
void PrepareGuidelineDialog(std::uint32_t guideline, LogInfoBlock& defaultInfo);
// Opens the form of `guideline` over `parent`; true on OK with both written,
// false on Cancel or for a guideline without a form.
bool RunGuidelineDialog(std::uint32_t guideline, QWidget* parent, SettingsRecord& record, LogInfoBlock& defaultInfo);
