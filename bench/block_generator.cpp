#include "block_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalogue/var_types.h"
#include "variables/var_def_wizard.h"

namespace vx::bench {
namespace {

// Which lists a variable is in, by its index i (the pattern repeats every 20
// and 40 indices, so every list keeps its share of the block):
//   vector                i % 10 == 4
//   READ_VAR              i % 20 in {0, 1, 4}    (3 in 20)
//   WRITE_VAR             i % 20 in {2, 3, 14}   (3 in 20)
//   SCALE                 i % 40 in {0, 5}       (1 in 20; those at 0 are read too)
//   bound to a cell       i % 20 in {0, 2, 4, 5, 7}, and the length name of
//                         each bound vector       (6 in 20)
//   of a type the block does not offer   i % 100 in {25, 47}
//   a bound Name that is no variable     instead of i % 100 == 7
bool IsVector(int i) { return i % 10 == 4; }
bool IsRead(int i) { return i % 20 == 0 || i % 20 == 1 || i % 20 == 4; }
bool IsWrite(int i) { return i % 20 == 2 || i % 20 == 3 || i % 20 == 14; }
bool IsScaled(int i) { return i % 40 == 0 || i % 40 == 5; }
bool IsBound(int i) { return i % 20 == 0 || i % 20 == 2 || i % 20 == 4 || i % 20 == 5 || i % 20 == 7; }
bool IsUnoffered(int i) { return i % 100 == 25 || i % 100 == 47; }
bool IsNote(int i) { return i % 100 == 7; }

std::string Numbered(const char* prefix, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s_%04d", prefix, i);
    return text;
}

std::string VarName(int i) { return Numbered(IsVector(i) ? "VEC" : "VAR", i); }

// The value of field index f for variable i, in the block format (a quoted
// text where the value would read as a number).
std::string FieldValue(int f, int i) {
    static const char* components[] = {"WATER", "METHANOL", "N2", "CO2"};
    static const char* variables[] = {"TEMP", "PRES", "DUTY", "MOLE-FLOW", "VFRAC"};
    static const char* quantities[] = {"MOLE-FLOW", "TEMPERATURE", "\"12.5\""};
    static const char* units[] = {"KMOL/HR", "C", "BAR", "KW"};
    char text[32];
    switch (f) {
    case 0: std::snprintf(text, sizeof text, "B%d", i % 17 + 1); return text;
    case 1: std::snprintf(text, sizeof text, "S%d", i % 23 + 1); return text;
    case 2: return "MIXED";
    case 3: return components[i % 4];
    case 4: std::snprintf(text, sizeof text, "\"%d\"", i % 9 + 1); return text;
    case 5: return "PSD";
    case 6: return variables[i % 5];
    case 7: return "PARAM";
    case 8: std::snprintf(text, sizeof text, "ID%d", i % 7); return text;
    case 9: std::snprintf(text, sizeof text, "ID%d", i % 11); return text;
    case 10: std::snprintf(text, sizeof text, "ID%d", i % 13); return text;
    case 11: std::snprintf(text, sizeof text, "\"%d\"", i % 5 + 1); return text;
    case 12: return "PS1";
    case 13: return quantities[i % 3];
    case 14: return units[i % 4];
    default: return "\"2.5\"";
    }
}

struct TypeChoice {
    std::vector<VarTypeEntry> scalars;
    std::vector<VarTypeEntry> vectors;
    std::vector<VarTypeEntry> all;
};

TypeChoice Catalogue() {
    TypeChoice choice;
    BuildVarTypeList(nullptr, choice.all);
    FillVarTypeFields(choice.all);
    for (const VarTypeEntry& entry : choice.all)
        (IsVectorTypeKeyword(entry.strKeyword) ? choice.vectors : choice.scalars).push_back(entry);
    return choice;
}

std::string VarLine(int i, const TypeChoice& types) {
    const std::string name = VarName(i);
    if (IsUnoffered(i)) {
        // Described by the unknown-type listing: marked rows and the physical type.
        return "var " + name + " OBSOLETE-VAR +FVN_BLOCK=B1 FVN_VARIABLE=TEMP +FVN_UOM=K FVN_PHYS_QTY=HEAT-TEND " +
               "+FVN_STREAM=" + FieldValue(1, i);
    }
    const std::vector<VarTypeEntry>& pool = IsVector(i) ? types.vectors : types.scalars;
    const VarTypeEntry& type = pool[static_cast<size_t>(i / 10) % pool.size()];
    std::string line = "var " + name + " " + type.strKeyword;
    for (std::int32_t f : type.vecFieldIndices) {
        if (f == 14 && i % 7 == 3) continue;  // some variables have no units
        static const char* keys[] = {"FVN_BLOCK",   "FVN_STREAM", "FVN_SUBS",    "FVN_COMPONEN",
                                     "FVN_PARAMNO", "FVN_ATTRIB", "FVN_VARIABLE", "FVN_SENTENCE",
                                     "FVN_ID1",     "FVN_ID2",    "FVN_ID3",     "FVN_ELEM",
                                     "FVN_PROPSET", "FVN_PHYS_QTY", "FVN_UOM",   "FVN_INIT_VAL"};
        line += std::string(" ") + keys[f] + "=" + FieldValue(f, i);
    }
    return line;
}

// A few list values are written in lower case: the lists match names
// ignoring case.
std::string ListValue(int i) {
    std::string name = VarName(i);
    if (i % 60 == 0 || i % 60 == 1) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return name;
}

std::string CellOf(size_t k) {
    return ColumnLetters(2 + 2 * static_cast<long>(k / 50)) + std::to_string(2 + k % 50);
}

// The variable nearest to index that has the property; -1 when none has.
template <class Property>
int Nearest(int index, int variables, Property property) {
    for (int distance = 0; distance < variables; ++distance) {
        for (int i : {index - distance, index + distance}) {
            if (i >= 0 && i < variables && property(i)) return i;
        }
    }
    return -1;
}

}  // namespace

BlockShape ShapeAt(double fraction) {
    BlockShape shape;
    shape.variables = std::max(20, static_cast<int>(std::lround(1000.0 * fraction / 20.0)) * 20);
    for (int i = 0; i < shape.variables; ++i) {
        shape.reads += IsRead(i);
        shape.writes += IsWrite(i);
        shape.scales += IsScaled(i);
        shape.bound += IsBound(i) ? (IsVector(i) ? 2 : 1) : 0;
    }
    return shape;
}

GeneratedBlock GenerateBlock(const BlockShape& shape, bool absentAsNull) {
    const TypeChoice types = Catalogue();
    const int v = shape.variables;
    GeneratedBlock block;
    block.shape = shape;

    std::string& text = block.text;
    text = "block CALC1\ntop SIM\nhandle 7\n";
    std::string offered;
    for (const VarTypeEntry& entry : types.all) offered += (offered.empty() ? "" : "\\n") + entry.strKeyword;
    text += "offered text \"" + offered + "\"\n";
    for (int i = 0; i < v; ++i) text += VarLine(i, types) + "\n";
    for (int i = 0; i < v; ++i)
        if (IsRead(i)) text += "read " + ListValue(i) + "\n";
    for (int i = v - 1; i >= 0; --i)  // the other way round, so that the two walks differ
        if (IsWrite(i)) text += "write " + ListValue(i) + "\n";
    for (int i = 0; i < v; ++i)
        if (IsScaled(i)) text += "scale " + VarName(i) + "\n";
    text += absentAsNull ? "absent null\n" : "absent fail\n";

    for (int i = 0; i < v; ++i) {
        if (!IsBound(i)) continue;
        const std::string name = IsNote(i) ? Numbered("NOTE", i) : VarName(i);
        block.bindings.push_back({name, CellOf(block.bindings.size())});
        if (IsVector(i)) block.bindings.push_back({"L" + name, CellOf(block.bindings.size())});
    }
    auto bindingOf = [&](int i) {
        const std::string name = i < 0 ? std::string() : VarName(i);
        for (const Binding& b : block.bindings)
            if (b.name == name) return b;
        return block.bindings.front();
    };
    auto bound = [](int i) { return IsBound(i) && !IsNote(i); };
    const int pick = Nearest(v / 2, v, [](int i) { return IsRead(i) && !IsBound(i); });
    block.pickName = pick < 0 ? VarName(v - 1) : VarName(pick);
    block.freeCell = "A1";
    block.defineBinding = bindingOf(Nearest(v / 2, v, [&](int i) { return bound(i) && IsWrite(i); }));
    block.cancelBinding =
        bindingOf(Nearest(v / 2, v, [&](int i) { return bound(i) && IsRead(i) && !IsScaled(i) && !IsVector(i); }));
    block.deleteBinding = bindingOf(Nearest(v / 2, v, [&](int i) { return bound(i) && IsVector(i); }));
    block.updateBinding = bindingOf(Nearest(3 * v / 4, v, [&](int i) { return bound(i) && IsWrite(i); }));

    for (const Binding& b : block.bindings) block.cells.push_back(b.cell);
    block.cells.push_back(block.freeCell);
    return block;
}

}  // namespace vx::bench
