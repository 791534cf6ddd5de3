// Helpers over Excel's defined names, as the variable bindings use them: a
// variable bound to a cell is one workbook-level Name whose text is the
// variable's name.
//
// A workbook holds other Names too: the user's own (ranges, constants,
// formulas), Names of one sheet ("Sheet1!Total"), Excel's own (a print area,
// an AutoFilter's range) and the hidden Names other add-ins keep (a solver's
// model). The add-in only ever makes visible workbook-level Names of one
// cell, and leaves every other Name and its cells as they are.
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

// Whether text is one of the names Excel keeps for itself (Print_Area,
// _FilterDatabase and the others of its file formats, or any name written
// "_xlnm." + name), in any letter case, also after a sheet's "Sheet1!".
bool IsBuiltInName(std::string_view text);

// Whether a Name of that text (as Name.Name shows it) can be a variable's:
// a workbook-level Name (a Name of one sheet reads "Sheet1!Total") that is
// none of Excel's own. Empty text is no Name's.
bool IsVariableNameText(std::string_view text);

// Whether the Name can be a variable's: its text as above, and visible.
// Errors of reading Visible propagate.
bool IsVariableName(const xl::Name& name, std::string_view text);

// Whether the range is one cell. Excel raises for the count of a range of
// more cells than 32 bits count, which is no single cell either.
bool IsSingleCell(const xl::Range& range);

// sheet.Range(text, text): the range that a Name's text gives on the sheet;
// none when Excel raises its error for a text that gives none there (a Name
// of another sheet, a constant, a formula). Other errors propagate.
xl::Range RangeOnSheet(const xl::Worksheet& sheet, std::string_view text);

// The cell on sheet that the Name Excel finds for text binds: the Name's
// range there when the Name can be a variable's and the range is one cell;
// none otherwise (also when the text gives no range on the sheet). Excel's
// lookup raises when there is no such Name; that and other errors propagate.
xl::Range VariableCellOn(const xl::Names& names, const xl::Worksheet& sheet, std::string_view text);

// The variable Name among those Excel answered for a cell's Name property,
// none for a range of more than one cell: the answered Name when it can be a
// variable's. Excel answers one of the
// Names that refer to the cell, hidden ones and Names of the sheet too; for
// any other answer the cell's variable Name is the first Name of the cell's
// workbook that refers to what the answered Name refers to and can be a
// variable's. None when the cell has no such Name; errors propagate.
xl::Name VariableNameOf(const xl::Name& answered, const xl::Range& cell);

// The variable Name of a cell (VariableNameOf the Name its Name property
// holds); none when the cell has no Name (Excel raises then), the property
// holds something else, no Name of the cell can be a variable's, or a read
// fails.
xl::Name CellName(const xl::Range& cell);

// The variable name of a cell: the text of CellName, or empty text.
std::string CellVarName(const xl::Range& range);

}  // namespace vx
