// Helpers over Excel's defined names, as the variable bindings use them: a
// variable bound to a cell is one workbook-level Name whose text is the
// variable's name.
#pragma once

#include <string>
#include <string_view>

#include "platform/com_types.h"
#include "platform/excel.h"

namespace vx {

// The Name object's text (its Name property).
std::string GetNameText(const xl::Name& nameObject);
// The text of the Name held in value when it holds an object that answers
// Excel's Name interface; empty text otherwise.
std::string NameTextFromVariant(const Variant& value);
void DeleteName(const xl::Name& nameObject);
long CountNames(const xl::Names& names);

// The first of items 1 to Count whose text equals text exactly (letter case
// counts); none when no Name has that text, and for an empty text.
xl::Name FindNameByText(const xl::Names& names, std::string_view text);

// Names.Item by text (Excel's lookup, which ignores letter case); none when
// Excel raises because there is no such Name.
xl::Name NameLookedUp(const xl::Names& names, std::string_view text);

// The Name that a cell's Name property holds; none when the cell has no Name
// (Excel raises then) or the property holds something else.
xl::Name CellName(const xl::Range& cell);

// The variable name of a cell: the text of the Name that Excel reports for
// it, or empty text when Excel raises because the cell has none.
std::string CellVarName(const xl::Range& range);

}  // namespace vx
