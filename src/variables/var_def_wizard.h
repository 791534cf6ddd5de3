// The name that the Variable Definition Wizard suggests for a cell without a
// variable: the cell's column letters and row, with a trailing "C"; and the
// wizard component as the add-in reaches it.
#pragma once

#include <string>

#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/wizard.h"

namespace vx {

// "B7" gives "B7C", "AB12" gives "AB12C"; a cell in column C, R or RC gives
// its letters twice, the row, its letters twice (C7 gives "CC7CC", R7
// "RR7RR", RC7 "RCRC7RCRC"). Raises the Excel error of reading the cell's
// column or row.
std::string MakeDefaultVarName(const xl::Range& range);

// The column's letters in Excel's A1 notation (1 is "A", 27 "AA", 16384
// "XFD"); empty below 1.
std::string ColumnLetters(long column);

// The suggestion for Excel's selection, in upper case: the variable name of a
// range, or for a cell without one its default name; none for anything but a
// range. Raises the Excel error of making the default name.
std::string SuggestedVarName(const ComPtr<IDispatch>& selection);

// Creates the wizard in process from its ProgID; the failure code of finding
// its class or creating it.
HRESULT CreateVarDefWizard(ComPtr<IVarDefWizard>& wizard);

// The connection point of the wizard's events; none when the wizard has
// none.
ComPtr<IConnectionPoint> WizardEventsPoint(IVarDefWizard* wizard);

}  // namespace vx
