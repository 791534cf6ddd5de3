// The name that the Variable Definition Wizard suggests for a cell without a
// variable: the cell's column letters and row, with a trailing "C".
#pragma once

#include <string>

#include "platform/excel.h"

namespace vx {

// "B7" gives "B7C", "AB12" gives "AB12C"; a cell in column C, R or RC gives
// its letters twice, the row, its letters twice (C7 gives "CC7CC", R7
// "RR7RR", RC7 "RCRC7RCRC"). Raises the Excel error of reading the cell's
// column or row.
std::string MakeDefaultVarName(const xl::Range& range);

// The column's letters in Excel's A1 notation (1 is "A", 27 "AA", 16384
// "XFD"); empty below 1.
std::string ColumnLetters(long column);

}  // namespace vx
