// The fixed vocabulary of a variable's identifying fields. The simulator keeps
// each field of a Calculator block's variables in one block input (a child of
// the block's "Input" node) with one element per variable; this table names
// that input, the tag the field is written with in a variable's description,
// and how the description treats it. The row number is the field index the
// type catalogue uses.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vx {

struct FieldDesc {
    std::string_view strTag;  // written in front of the value: "Block=", ...
    std::string_view strKey;  // the block input that holds the field
    bool bAlwaysShow;         // listed for an unknown type even when not marked
    bool bFormatValue;        // value written through KeywordToDisplayName
};

inline constexpr std::size_t kFieldCount = 16;
// A variable of a type that is not in the type list is described from the
// first fifteen rows only: the initial value never shows for it.
inline constexpr std::size_t kUnknownTypeFieldCount = 15;

extern const std::array<FieldDesc, kFieldCount> g_FieldDescs;

// The row of a field index 0 to 15.
inline const FieldDesc& FieldDescAt(std::size_t index) { return g_FieldDescs.at(index); }

}  // namespace vx
