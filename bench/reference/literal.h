// The yardstick: the add-in's algorithms over the simulator's nodes exactly
// as they are written down, step by step, with the mends of plain faults
// that the add-in also makes (named where they stand). Kept here, in the
// benchmark, and never linked into the add-in: it shows what the add-in's
// reads would cost without reading each datum once, and its results must
// equal the add-in's.
#pragma once

#include <string>
#include <vector>

#include "catalogue/var_types.h"
#include "platform/excel.h"
#include "platform/identities.h"
#include "variables/var_names.h"

namespace vx::bench::literal {

// ---- names against the block's lists ----
VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars);
bool ListHasValue(const std::string& name, ISimNodeList* list);
bool ListHasLabel(const std::string& name, ISimNodeList* list);
bool IsVectorVar(const std::string& name, ISimNodeList* varTypes);
bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes);

// ---- the type list and descriptions ----
void BuildVarTypeList(ISimNode* offered, std::vector<VarTypeEntry>& list);
std::string GetVarDescription(const std::string& varName, ISimNodeList* inputs, std::vector<VarTypeEntry>& types);

// ---- cell marks ----
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 std::vector<VarTypeEntry>& varTypeList);

}  // namespace vx::bench::literal
