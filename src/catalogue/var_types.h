// The variable type catalogue: the simulator's type keywords with their display
// names and identifying fields, and the type list of a block, built from the
// keywords the simulator offers for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/identities.h"
#include "platform/sim_node.h"

namespace vx {

struct VarTypeEntry {
    std::string strKeyword;                 // as the simulator spells it
    std::string strDisplayName;
    std::vector<std::int32_t> vecFieldIndices;  // rows of g_FieldDescs; empty until filled
};

// Refills list. Without an offered-types node the list is the whole built-in
// catalogue in its own order. Otherwise it holds the offered keywords that the
// catalogue knows, in the simulator's order, followed by those it does not
// know (display name made from the keyword). Failed reads of the node never
// raise: an unreadable value is empty text, an unreadable child is skipped,
// and an unobtainable child list leaves the list empty. The offered node's
// children are fetched on road (a road of their own without one).
void BuildVarTypeList(ISimNode* offered, std::vector<VarTypeEntry>& list, const sim::Road& road = nullptr);

// Gives every entry the identifying fields of its keyword (case-sensitive);
// a keyword without fields gets an empty list. Running it again changes nothing.
void FillVarTypeFields(std::vector<VarTypeEntry>& list);

// MOLE-FLOW -> Mole-Flow: every hyphen-separated word capitalised. Empty text
// and numbers (digits with at most one full stop) stay as they are.
std::string KeywordToDisplayName(const std::string& text);

// The offered text, one keyword per line. What follows a line feed loses its
// leading white space (so blank lines vanish); the pieces keep their ends, so
// a carriage return before a line feed stays in its piece.
std::vector<std::string> SplitOfferedText(std::string_view text);

// A vector type's keyword contains "-VEC" in any letter case ("QVEC" is not one).
bool IsVectorTypeKeyword(const std::string& keyword);

}  // namespace vx
