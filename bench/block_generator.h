// The benchmark's Calculator blocks, generated in the node stand-in's text
// format, and the workbook bindings that go with them, in five shapes:
//
//   today    V = 1000 variables in "FVN_VARTYPE" (one in ten a vector),
//            N = 300 Names on the first worksheet, R = W = 150 entries in
//            "READ_VAR" and "WRITE_VAR", S = 50 in "SCALE", the field inputs
//            of every variable's type filled
//   vectors  the same with every variable a vector (each bound vector's length
//            name bound too, so N = 500)
//   cases    the same with names in code-page-1252 letters, names that occur
//            twice in "FVN_VARTYPE" (a scalar before a vector of the same
//            name, a vector before a scalar), names that differ from an
//            earlier one in letter case only, "SCALE" labels and Names that
//            differ from their variable in letter case; run with a simulator
//            that compares names exactly and with one that ignores case
//   names    V = 200 variables and N = 2000 Names, most of them not variables,
//            one in ten of those on the second worksheet
//   small    20 variables and 15 Names, at any size
//
// A fraction of the whole keeps a shape's proportions: the sizes follow
// from V.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx::bench {

enum class ShapeKind { Today, Vectors, Cases, Names, Small };

inline constexpr ShapeKind kAllShapes[] = {ShapeKind::Today, ShapeKind::Vectors, ShapeKind::Cases, ShapeKind::Names,
                                           ShapeKind::Small};

const char* ShapeName(ShapeKind kind);
std::optional<ShapeKind> ShapeFromName(const std::string& name);

struct BlockShape {
    ShapeKind kind = ShapeKind::Today;
    int variables = 0;  // V: elements of "FVN_VARTYPE"
    int bound = 0;      // N: Names of the workbook
    int reads = 0;      // R
    int writes = 0;     // W
    int scales = 0;     // S
};

// The shape at that fraction of the whole (1.0); V is rounded to a multiple
// of 20 and is at least 20 (the small shape is 20 at every size).
BlockShape ShapeAt(ShapeKind kind, double fraction);

struct Binding {
    std::string name;
    std::string cell;  // "B2"
    int sheet = 1;     // 1: the first worksheet; 2: the second
};

// How the simulator compares names in its lookups.
enum class Lookups { Exact, IgnoringCase };

struct GeneratedBlock {
    BlockShape shape;
    Lookups lookups = Lookups::Exact;
    std::string text;               // the block, for simnode::Block::Parse
    std::vector<Binding> bindings;  // the workbook's Names, N of them
    std::vector<std::string> cells; // every cell of the first worksheet that the actions touch or the bindings hold

    // What the user actions work on.
    std::string pickName;     // a read variable without a cell, picked for freeCell
    std::string freeCell;     // a cell without a Name
    Binding defineBinding;    // a bound write variable, defined again at its cell
    Binding cancelBinding;    // a bound read variable
    Binding deleteBinding;    // a bound vector variable (its length name is bound too)
    Binding updateBinding;    // a bound write variable
    Binding undefinedBinding; // a bound Name that is no variable of the block
};

// absentAsNull: the lists answer an absent item by no node (else by a
// failure code, E_INVALIDARG).
GeneratedBlock GenerateBlock(const BlockShape& shape, bool absentAsNull, Lookups lookups = Lookups::Exact);

}  // namespace vx::bench
