// The marks of a cell bound to a block variable: a double border and a font in
// the colour of the variable's class, and a comment that describes the
// variable. Marking with VC_UNDEFINED removes them.
#pragma once

#include <string>
#include <vector>

#include "catalogue/input_reads.h"
#include "catalogue/var_types.h"
#include "platform/excel.h"
#include "variables/var_names.h"

namespace vx {

// Writes or clears all marks of range for a variable of class varClass; the
// description comes from inputList (the children of the block's "Input"
// node) and varTypeList. An absent range, border collection or font makes it
// a no-op, and so does a class that is a failure code. Errors that Excel
// raises propagate, leaving the marks written so far.
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 std::vector<VarTypeEntry>& varTypeList);
// The same, describing from what the command has read of the block's inputs.
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, InputReads& inputs,
                 std::vector<VarTypeEntry>& varTypeList);

// The comment of a vector's length cell "L" + X: the library's length prefix,
// a blank, X, a blank, and the field items of X's description.
std::string LengthCellText(const std::string& lengthName, ISimNodeList* inputList,
                           std::vector<VarTypeEntry>& varTypeList);
std::string LengthCellText(const std::string& lengthName, InputReads& inputs, std::vector<VarTypeEntry>& varTypeList);

}  // namespace vx
