// The benchmark's Calculator block, generated in the node stand-in's text
// format, and the workbook bindings that go with it.
//
// The whole block has V = 1000 variables in "FVN_VARTYPE" (one in ten a
// vector), N = 300 Names on the first worksheet, R = W = 150 entries in
// "READ_VAR" and "WRITE_VAR" and S = 50 in "SCALE", with the field inputs of
// every variable's type filled. A fraction of the block keeps these
// proportions: the sizes follow from V.
#pragma once

#include <string>
#include <vector>

namespace vx::bench {

struct BlockShape {
    int variables = 0;  // V
    int bound = 0;      // N
    int reads = 0;      // R
    int writes = 0;     // W
    int scales = 0;     // S
};

// The block at that fraction of the whole (1.0); V is rounded to a multiple
// of 20 and is at least 20.
BlockShape ShapeAt(double fraction);

struct Binding {
    std::string name;
    std::string cell;  // on the first worksheet, "B2"
};

struct GeneratedBlock {
    BlockShape shape;
    std::string text;               // the block, for simnode::Block::Parse
    std::vector<Binding> bindings;  // the Names of the first worksheet, N of them
    std::vector<std::string> cells; // every cell the actions touch or the bindings hold

    // What the user actions work on.
    std::string pickName;     // a read variable without a cell, picked for freeCell
    std::string freeCell;     // a cell without a Name
    Binding defineBinding;    // a bound write variable, defined again at its cell
    Binding cancelBinding;    // a bound read variable
    Binding deleteBinding;    // a bound vector variable (its length name is bound too)
    Binding updateBinding;    // a bound write variable
};

// absentAsNull: the lists answer an absent item by no node (else by a
// failure code, E_INVALIDARG).
GeneratedBlock GenerateBlock(const BlockShape& shape, bool absentAsNull);

}  // namespace vx::bench
