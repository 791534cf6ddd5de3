#include "block_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "catalogue/var_types.h"
#include "common/line_words.h"
#include "platform/ansi_text.h"
#include "variables/var_def_wizard.h"

namespace vx::bench {
namespace {

// Which lists a variable is in, by its index i (the patterns repeat every 20
// and 40 indices, so every list keeps its share of the block):
//   vector                i % 10 == 4 (every i in the vectors shape; also
//                         i % 20 in {9, 19} in the cases shape)
//   READ_VAR              i % 20 in {0, 1, 4}    (3 in 20)
//   WRITE_VAR             i % 20 in {2, 3, 14}   (3 in 20)
//   SCALE                 i % 40 in {0, 5}       (1 in 20; those at 0 are read too)
//   bound to a cell       i % 20 in {0, 2, 4, 5, 7}, and the length name of
//                         each bound vector       (6 in 20; other sets in the
//                         cases and small shapes)
//   of a type the block does not offer   i % 100 in {25, 47}
//   a bound Name that is no variable     instead of i % 100 == 7
bool IsRead(int i) { return i % 20 == 0 || i % 20 == 1 || i % 20 == 4; }
bool IsWrite(int i) { return i % 20 == 2 || i % 20 == 3 || i % 20 == 14; }
bool IsScaled(int i) { return i % 40 == 0 || i % 40 == 5; }
bool IsUnoffered(int i) { return i % 100 == 25 || i % 100 == 47; }

std::string Numbered(const char* prefix, int i) {
    char text[48];
    std::snprintf(text, sizeof text, "%s_%04d", prefix, i);
    return text;
}

// The rules of one shape.
struct Rules {
    ShapeKind kind;

    bool IsVector(int i) const {
        switch (kind) {
        case ShapeKind::Vectors: return true;
        case ShapeKind::Cases: return i % 10 == 4 || i % 20 == 9 || i % 20 == 19;
        default: return i % 10 == 4;
        }
    }
    bool IsBound(int i) const {
        switch (kind) {
        case ShapeKind::Cases: {
            const int r = i % 20;
            return r == 0 || r == 2 || r == 4 || r == 5 || r == 7 || r == 8 || r == 18;
        }
        case ShapeKind::Small: {
            const int r = i % 20;
            return !(r == 1 || r == 3 || r == 6 || r == 9 || r == 12 || r == 16 || r == 19);
        }
        default: {
            const int r = i % 20;
            return r == 0 || r == 2 || r == 4 || r == 5 || r == 7;
        }
        }
    }
    // A bound Name in place of the variable that is none of the block's.
    bool IsNote(int i) const { return kind != ShapeKind::Names && i % 100 == 7; }

    // The variable's name. In the cases shape: code-page-1252 letters; i % 20
    // == 9 and 15 repeat the name before them exactly (a vector after a
    // scalar, a scalar after a vector), 19 repeats it in lower case.
    std::string Name(int i) const {
        switch (kind) {
        case ShapeKind::Cases: {
            const int r = i % 20;
            if (r == 9 || r == 15) return Name(i - 1);
            if (r == 19) return AnsiLower(Name(i - 1));
            static const char* words[] = {"\xC9TAT", "GR\xD6SSE", "FL\xDCSSE", "\xC5RSAK",
                                          "N\xC6R",  "\xD8LSTR\xD6M", "S\xC9JOUR", "\xC7" "AVA"};
            return Numbered(words[(i / 2) % 8], i);
        }
        case ShapeKind::Names: return Numbered(IsVector(i) ? "FLOWS" : "FLOW", i);
        default: return Numbered(IsVector(i) ? "VEC" : "VAR", i);
        }
    }
    // The label of its "SCALE" entry: in the cases shape every second one in
    // lower case.
    std::string ScaleLabel(int i) const {
        return kind == ShapeKind::Cases && i % 40 == 5 ? AnsiLower(Name(i)) : Name(i);
    }
    // The text of its Name: in the cases shape every second bound write
    // variable is bound in lower case.
    std::string NameText(int i) const {
        return kind == ShapeKind::Cases && i % 40 == 2 ? AnsiLower(Name(i)) : Name(i);
    }
};

// The value of field index f for variable i, in the block format (a quoted
// text where the value would read as a number).
std::string FieldValue(int f, int i) {
    static const char* components[] = {"WATER", "METHANOL", "N2", "CO2"};
    static const char* variables[] = {"TEMP", "PRES", "DUTY", "MOLE-FLOW", "VFRAC"};
    static const std::string quantities[] = {"MOLE-FLOW", "TEMPERATURE", lines::Quote("12.5")};
    static const char* units[] = {"KMOL/HR", "C", "BAR", "KW"};
    char text[32];
    switch (f) {
    case 0: std::snprintf(text, sizeof text, "B%d", i % 17 + 1); return text;
    case 1: std::snprintf(text, sizeof text, "S%d", i % 23 + 1); return text;
    case 2: return "MIXED";
    case 3: return components[i % 4];
    case 4: return lines::Quote(std::to_string(i % 9 + 1));
    case 5: return "PSD";
    case 6: return variables[i % 5];
    case 7: return "PARAM";
    case 8: std::snprintf(text, sizeof text, "ID%d", i % 7); return text;
    case 9: std::snprintf(text, sizeof text, "ID%d", i % 11); return text;
    case 10: std::snprintf(text, sizeof text, "ID%d", i % 13); return text;
    case 11: return lines::Quote(std::to_string(i % 5 + 1));
    case 12: return "PS1";
    case 13: return quantities[i % 3];
    case 14: return units[i % 4];
    default: return lines::Quote("2.5");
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

std::string VarLine(int i, const Rules& rules, const TypeChoice& types) {
    const std::string name = rules.Name(i);
    if (IsUnoffered(i)) {
        // Described by the unknown-type listing: marked rows and the physical type.
        return "var " + name + (rules.IsVector(i) ? " OBSOLETE-VEC" : " OBSOLETE-VAR") +
               " +FVN_BLOCK=B1 FVN_VARIABLE=TEMP +FVN_UOM=K FVN_PHYS_QTY=HEAT-TEND +FVN_STREAM=" + FieldValue(1, i);
    }
    const std::vector<VarTypeEntry>& pool = rules.IsVector(i) ? types.vectors : types.scalars;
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
std::string ListValue(int i, const Rules& rules) {
    std::string name = rules.Name(i);
    if (i % 60 == 0 || i % 60 == 1) name = AnsiLower(name);
    return name;
}

std::string CellOf(size_t k) {
    return ColumnLetters(2 + 2 * static_cast<long>(k / 50)) + std::to_string(2 + k % 50);
}

// The variable nearest to index that has the property; -1 when none has.
int Nearest(int index, int variables, const std::function<bool(int)>& property) {
    for (int distance = 0; distance < variables; ++distance) {
        for (int i : {index - distance, index + distance}) {
            if (i >= 0 && i < variables && property(i)) return i;
        }
    }
    return -1;
}

// The Names of the names shape that are no variables: ten per variable in
// all, one in ten of them on the second worksheet.
constexpr int kNamesPerVariable = 10;
std::string OtherName(int k) {
    static const char* words[] = {"AREA", "COST", "LEVEL", "MASS", "RATE", "ZONE"};
    return Numbered(k % 10 == 9 ? "TOTAL" : words[k % 6], k);
}

}  // namespace

const char* ShapeName(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Today: return "today";
    case ShapeKind::Vectors: return "vectors";
    case ShapeKind::Cases: return "cases";
    case ShapeKind::Names: return "names";
    case ShapeKind::Small: return "small";
    }
    return "?";
}

std::optional<ShapeKind> ShapeFromName(const std::string& name) {
    for (ShapeKind kind : kAllShapes)
        if (name == ShapeName(kind)) return kind;
    return std::nullopt;
}

BlockShape ShapeAt(ShapeKind kind, double fraction) {
    const Rules rules{kind};
    BlockShape shape;
    shape.kind = kind;
    const double whole = kind == ShapeKind::Names ? 200.0 : 1000.0;
    shape.variables = kind == ShapeKind::Small
                          ? 20
                          : std::max(20, static_cast<int>(std::lround(whole * fraction / 20.0)) * 20);
    for (int i = 0; i < shape.variables; ++i) {
        shape.reads += IsRead(i);
        shape.writes += IsWrite(i);
        shape.scales += IsScaled(i);
        if (rules.IsBound(i)) shape.bound += rules.IsVector(i) && !rules.IsNote(i) ? 2 : 1;
    }
    if (kind == ShapeKind::Names) shape.bound = kNamesPerVariable * shape.variables;
    return shape;
}

GeneratedBlock GenerateBlock(const BlockShape& shape, bool absentAsNull, Lookups lookups) {
    const TypeChoice types = Catalogue();
    const Rules rules{shape.kind};
    const int v = shape.variables;
    GeneratedBlock block;
    block.shape = shape;
    block.lookups = lookups;

    std::string& text = block.text;
    text = "block CALC1\ntop SIM\nhandle 7\n";
    std::string offered;
    for (const VarTypeEntry& entry : types.all) offered += (offered.empty() ? "" : "\n") + entry.strKeyword;
    text += "offered text " + lines::Quote(offered) + "\n";
    for (int i = 0; i < v; ++i) text += VarLine(i, rules, types) + "\n";
    for (int i = 0; i < v; ++i)
        if (IsRead(i)) text += "read " + ListValue(i, rules) + "\n";
    for (int i = v - 1; i >= 0; --i)  // the other way round, so that the two walks differ
        if (IsWrite(i)) text += "write " + ListValue(i, rules) + "\n";
    for (int i = 0; i < v; ++i)
        if (IsScaled(i)) text += "scale " + rules.ScaleLabel(i) + "\n";
    text += absentAsNull ? "absent null\n" : "absent fail\n";
    if (lookups == Lookups::IgnoringCase) text += "lookups nocase\n";

    size_t cell = 0;
    for (int i = 0; i < v; ++i) {
        if (!rules.IsBound(i)) continue;
        const std::string name = rules.IsNote(i) ? Numbered("NOTE", i) : rules.NameText(i);
        block.bindings.push_back({name, CellOf(cell++)});
        if (rules.IsVector(i) && !rules.IsNote(i)) block.bindings.push_back({"L" + name, CellOf(cell++)});
    }
    if (shape.kind == ShapeKind::Names) {
        size_t other = 0;
        for (int k = 0; static_cast<int>(block.bindings.size()) < shape.bound; ++k) {
            const bool second = k % 10 == 9;
            block.bindings.push_back({OtherName(k), CellOf(second ? other++ : cell++), second ? 2 : 1});
        }
    }

    auto bindingOf = [&](int i) {
        const std::string name = i < 0 ? std::string() : rules.NameText(i);
        for (const Binding& b : block.bindings)
            if (b.name == name) return b;
        return block.bindings.front();
    };
    // A variable of its own name: bound, no note, no repeated name.
    auto plain = [&](int i) {
        if (!rules.IsBound(i) || rules.IsNote(i)) return false;
        for (int j = 0; j < v; ++j)
            if (j != i && AnsiEqualIgnoringCase(rules.Name(j), rules.Name(i))) return false;
        return rules.NameText(i) == rules.Name(i);
    };
    // Each action works on a variable of its own.
    std::vector<int> taken;
    auto first = [&](int from, std::initializer_list<std::function<bool(int)>> choices) {
        for (const auto& choice : choices) {
            const int i = Nearest(from, v, [&](int j) {
                return std::find(taken.begin(), taken.end(), j) == taken.end() && choice(j);
            });
            if (i >= 0) {
                taken.push_back(i);
                return i;
            }
        }
        return -1;
    };
    const int pick = first(v / 2, {[&](int i) { return IsRead(i) && !rules.IsBound(i); }});
    block.pickName = pick < 0 ? rules.Name(v - 1) : rules.Name(pick);
    block.freeCell = "A1";
    block.deleteBinding = bindingOf(first(v / 2, {[&](int i) { return plain(i) && rules.IsVector(i); }}));
    block.defineBinding = bindingOf(first(v / 2, {[&](int i) { return plain(i) && IsWrite(i); }}));
    block.updateBinding = bindingOf(first(3 * v / 4, {[&](int i) { return plain(i) && IsWrite(i); }}));
    block.cancelBinding = bindingOf(first(
        v / 2, {[&](int i) { return plain(i) && IsRead(i) && !IsScaled(i) && !rules.IsVector(i); },
                [&](int i) { return plain(i) && IsRead(i); }, [&](int i) { return plain(i); }}));
    block.undefinedBinding = block.bindings.front();
    for (const Binding& b : block.bindings) {
        if (b.sheet == 1 && (b.name.rfind("NOTE", 0) == 0 || b.name.rfind("AREA", 0) == 0)) {
            block.undefinedBinding = b;
            break;
        }
    }

    for (const Binding& b : block.bindings)
        if (b.sheet == 1) block.cells.push_back(b.cell);
    block.cells.push_back(block.freeCell);
    return block;
}

}  // namespace vx::bench
