// A variable name against a Calculator block's lists: its class (read, write,
// scale, vector length, unlisted, undefined) and the list tests behind it.
// The lists are passed in, so that any block's lists can be used, not only
// the attached one's.
//
// Absent lists: a null varTypes list defines no variable (VC_UNDEFINED, no
// vector), and a null read, write or scale list contains no name; so without
// a block nothing is marked as a variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/identities.h"

namespace vx {

// The class of a name. Any other negative value is the failure code with which
// the simulator answered the lookup in "FVN_VARTYPE", passed on as the class.
enum VarClass : std::int32_t {
    VC_READ = 0,
    VC_WRITE = 1,
    VC_SCALE = 2,
    VC_VECLENGTH = 3,
    VC_UNLISTED = -1,
    VC_UNDEFINED = -2,
};

// First that holds: a failing lookup in varTypes gives its code; a name that
// is not in varTypes is VC_VECLENGTH when it is a vector's length name, else
// VC_UNDEFINED; then "SCALE" wins over "READ_VAR", which wins over "WRITE_VAR";
// a defined name in none of them is VC_UNLISTED.
VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars);

// Classifies many names against one block's lists, as ClassifyVarName does,
// for a command that walks all of a workbook's Names: the values of
// "READ_VAR" and "WRITE_VAR" are read once, on first need, instead of once
// per name. Lives for one command only, since the simulator may change the
// block between commands.
class VarClassifier {
public:
    VarClassifier(ISimNodeList* varTypes, ISimNodeList* readVars, ISimNodeList* writeVars,
                  ISimNodeList* scaleVars) noexcept
        : m_varTypes(varTypes), m_readVars(readVars), m_writeVars(writeVars), m_scaleVars(scaleVars) {}

    VarClass Classify(const std::string& name);

private:
    ISimNodeList* m_varTypes;
    ISimNodeList* m_readVars;
    ISimNodeList* m_writeVars;
    ISimNodeList* m_scaleVars;
    std::optional<std::vector<std::string>> m_readValues;
    std::optional<std::vector<std::string>> m_writeValues;
};

// The texts of a list's values, in list order; a child that cannot be had or
// read is left out, and a value that is no text is empty text.
std::vector<std::string> ListValues(ISimNodeList* list);

// Whether the variable's type keyword marks a vector ("-VEC" in any case).
bool IsVectorVar(const std::string& name, ISimNodeList* varTypes);
// "L" or "l" followed by the name of a vector variable.
bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes);

// Whether a child's value (text) equals name ignoring case.
bool ListHasValue(const std::string& name, ISimNodeList* list);
// Whether a child is labelled name, as the simulator compares labels.
bool ListHasLabel(const std::string& name, ISimNodeList* list);

}  // namespace vx
