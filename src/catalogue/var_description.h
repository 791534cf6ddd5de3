// The description of a block variable, as a cell comment shows it: the display
// name of its type on the first line, then " " + tag + value for each field
// that identifies it. Built afresh from the block's inputs on every call.
#pragma once

#include <string>
#include <vector>

#include "catalogue/field_table.h"
#include "catalogue/input_reads.h"
#include "catalogue/var_types.h"
#include "platform/identities.h"

namespace vx {

// One field's row of a description: a blank, the field's tag and its value
// (through KeywordToDisplayName for a field that formats its value).
void AppendField(std::string& text, const FieldDesc& field, const std::string& value);

// inputs: the children of the block's "Input" node. types: a type list built by
// BuildVarTypeList; an entry whose fields are not filled yet gets them here
// (FillVarTypeFields on the whole list), which is the only change made to it.
// Nodes that cannot be had leave their row out; only a failed read of the
// variable's type value gives an empty text. The text has no line break at
// its end.
std::string GetVarDescription(const std::string& varName, ISimNodeList* inputs,
                              std::vector<VarTypeEntry>& types);

// The same from what the command has read of the inputs so far; whatever is
// still missing is read now, once.
std::string GetVarDescription(const std::string& varName, InputReads& inputs, std::vector<VarTypeEntry>& types);

// The same from a type list that is never changed (an attached block's, which
// other calls may be reading at the same time): an entry whose fields are not
// filled yet is described with the fields FillVarTypeFields would give it.
std::string GetVarDescription(const std::string& varName, InputReads& inputs, const std::vector<VarTypeEntry>& types);

}  // namespace vx
