#include "catalogue/var_types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/ansi_text.h"
#include "platform/com_ptr.h"
#include "platform/sim_node.h"

namespace vx {
namespace {

using FieldList = std::span<const std::int32_t>;

// Identifying fields shared by many types (indices into g_FieldDescs).
constexpr std::int32_t kBlockFields[] = {0, 6, 7, 8, 9, 10, 11, 14};
constexpr std::int32_t kCostingFields[] = {6, 7, 8, 9, 10, 11, 14};
constexpr std::int32_t kBlockVecFields[] = {0, 6, 7, 14};
constexpr std::int32_t kConfigFields[] = {0, 6};
constexpr std::int32_t kStreamVarFields[] = {1, 2, 6, 14};
constexpr std::int32_t kFlowFields[] = {1, 2, 3, 14};
constexpr std::int32_t kFracFields[] = {1, 2, 3};
constexpr std::int32_t kStreamFields[] = {1};
constexpr std::int32_t kStreamPropFields[] = {1, 12};
constexpr std::int32_t kSubstreamFields[] = {1, 2};
constexpr std::int32_t kCompAttrVarFields[] = {1, 2, 3, 5, 11};
constexpr std::int32_t kCompAttrVecFields[] = {1, 2, 3, 5};
constexpr std::int32_t kSubsAttrVarFields[] = {1, 2, 5, 11};
constexpr std::int32_t kSubsAttrVecFields[] = {1, 2, 5};
constexpr std::int32_t kHeatWorkFields[] = {1, 14};
constexpr std::int32_t kProfileFields[] = {1, 11, 14};
constexpr std::int32_t kParameterFields[] = {4, 13, 14, 15};
constexpr std::int32_t kLocalParamFields[] = {13, 14, 15};
constexpr std::int32_t kUnaryFields[] = {6, 8, 9};
constexpr std::int32_t kUnaryElemFields[] = {6, 8, 9, 11};
constexpr std::int32_t kBinaryFields[] = {6, 8, 9, 10};
constexpr std::int32_t kBinaryElemFields[] = {6, 8, 9, 10, 11};

struct CatalogueRow {
    std::string_view keyword;
    std::string_view displayName;
    FieldList fields;
};

// The built-in catalogue; its order is the order of a list built without
// offered types.
constexpr std::array<CatalogueRow, 51> kCatalogue = {{
    {"BLOCK-VAR", "Block-Var", kBlockFields},
    {"BLOCK-VEC", "Block-Vec", kBlockVecFields},
    {"CONFIG-VAR", "Config-Var", kConfigFields},
    {"STREAM-VAR", "Stream-Var", kStreamVarFields},
    {"MOLE-FLOW", "Mole-Flow", kFlowFields},
    {"MOLE-FRAC", "Mole-Frac", kFracFields},
    {"MASS-FLOW", "Mass-Flow", kFlowFields},
    {"MASS-FRAC", "Mass-Frac", kFracFields},
    {"STDVOL-FLOW", "StdVol-Flow", kFlowFields},
    {"STDVOL-FRAC", "StdVol-Frac", kFracFields},
    {"STREAM-VEC", "Stream-Vec", kStreamFields},
    {"STREAM-PROP", "Stream-Prop", kStreamPropFields},
    {"SUBSTRM-VEC", "Substrm-Vec", kSubstreamFields},
    {"COMPATTR-VAR", "Compattr-Var", kCompAttrVarFields},
    {"COMPATTR-VEC", "Compattr-Vec", kCompAttrVecFields},
    {"SUBSATTR-VAR", "PSD-Var", kSubsAttrVarFields},
    {"SUBSATTR-VEC", "PSD-Vec", kSubsAttrVecFields},
    {"HEAT-DUTY", "Heat-Duty", kHeatWorkFields},
    {"WORK-POWER", "Work-Power", kHeatWorkFields},
    {"HEAT-TEMP", "Heat-Temp", kHeatWorkFields},
    {"HEAT-TEND", "Heat-T-End", kHeatWorkFields},
    {"QVEC", "Q-Vec", kProfileFields},
    {"TVEC", "T-Vec", kProfileFields},
    {"PARAMETER", "Parameter", kParameterFields},
    {"LOCAL-PARAM", "Local-Param", kLocalParamFields},
    {"BALANCE-VAR", "Balance-Var", kBlockFields},
    {"PRESR-VAR", "Presr-Var", {}},
    {"UNARY-PARAM", "Unary-Param", kUnaryFields},
    {"UNARY-COR-EL", "Unary-Cor-El", kUnaryElemFields},
    {"UN-COR-VEC", "Un-Cor-Vec", kUnaryFields},
    {"BI-PARAM", "Bi-Param", kBinaryFields},
    {"BI-COR-EL", "Bi-Cor-El", kBinaryElemFields},
    {"BI-COR-VEC", "Bi-Cor-Vec", kBinaryFields},
    {"NC-PARAM", "NC-Param", kUnaryElemFields},
    {"CHEM-VAR", "Chem-Var", kBlockFields},
    {"REACT-VAR", "React-Var", kBlockFields},
    {"BYPROD-VAR", "Byprod-Var", kBlockFields},
    {"CAPITAL-VAR", "Capital-Var", kCostingFields},
    {"CBLOCK-VAR", "Cblock-Var", kBlockFields},
    {"LABOR-VAR", "Labor-Var", kCostingFields},
    {"OPER-COST-VA", "Oper-Cost-Var", kCostingFields},
    {"PRODUCT-VAR", "Product-Var", kBlockFields},
    {"PROFIT-VAR", "Profit-Var", kCostingFields},
    {"RAW-MAT-VAR", "Raw-Mat-Var", kBlockFields},
    {"STARTUP-VAR", "Startup-Var", kCostingFields},
    {"UNIT-VAR", "Unit-Var", kBlockFields},
    {"UTILITY-VAR", "Costing-Utility-Var", kBlockFields},
    {"WASTE-VAR", "Waste-Var", kBlockFields},
    {"WORK-CAP-VAR", "Work-Cap-Var", kCostingFields},
    {"MEAS-VAR", "Meas-Var", kBlockFields},
    {"UTILITY", "Utility-Var", kBlockFields},
}};

// The field lists know one keyword more than the catalogue.
struct ExtraFieldRow {
    std::string_view keyword;
    FieldList fields;
};
constexpr std::array<ExtraFieldRow, 1> kExtraFieldLists = {{
    {"BPRESR-VAR", kBlockFields},
}};

VarTypeEntry EntryOf(const CatalogueRow& row) {
    return VarTypeEntry{std::string(row.keyword), std::string(row.displayName), {}};
}

const CatalogueRow* FindInCatalogue(std::string_view keyword) {
    auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                           [&](const CatalogueRow& row) { return row.keyword == keyword; });
    return it == kCatalogue.end() ? nullptr : &*it;
}

FieldList FieldsOf(std::string_view keyword) {
    if (const CatalogueRow* row = FindInCatalogue(keyword)) return row->fields;
    for (const ExtraFieldRow& row : kExtraFieldLists) {
        if (row.keyword == keyword) return row.fields;
    }
    return {};
}

bool IsLeadingWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> SplitOfferedText(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        const size_t lineFeed = text.find('\n');
        if (lineFeed == std::string_view::npos) {
            pieces.emplace_back(text);
            return pieces;
        }
        pieces.emplace_back(text.substr(0, lineFeed));
        text.remove_prefix(lineFeed + 1);
        while (!text.empty() && IsLeadingWhiteSpace(text.front())) text.remove_prefix(1);
    }
}

namespace {

// The values of the offered node's children, in child order; a child that
// cannot be fetched, or whose value cannot be read or is no text, is left out.
std::vector<std::string> ChildValues(ISimNodeList* children, const sim::Road& road) {
    std::vector<std::string> values;
    const long count = sim::Count(children).value_or(0);
    for (long position = 0; position < count; ++position) {
        sim::ListElement child = sim::FetchAt(children, position, road);
        if (!child) continue;
        std::optional<Variant> value = child.Value();
        if (value && value->Type() == VT_BSTR) values.push_back(value->TextOrEmpty());
    }
    return values;
}

// Each node call is a round trip into the simulator's process, so the child
// count and the children are read only when the node's own text is empty.
std::vector<std::string> OfferedKeywords(ISimNode* offered, ISimNodeList* children, const sim::Road& road) {
    const std::string text = sim::ValueText(offered).value_or(std::string());
    if (!text.empty()) return SplitOfferedText(text);
    return ChildValues(children, road);
}

}  // namespace

void BuildVarTypeList(ISimNode* offered, std::vector<VarTypeEntry>& list, const sim::Road& road) {
    list.clear();
    if (!offered) {
        list.reserve(kCatalogue.size());
        for (const CatalogueRow& row : kCatalogue) list.push_back(EntryOf(row));
        return;
    }
    ComPtr<ISimNodeList> children = sim::GetChildren(offered);
    if (!children) return;

    std::vector<std::string> unknown;
    for (std::string& keyword : OfferedKeywords(offered, children.Get(), road ? road : sim::NewRoad())) {
        if (const CatalogueRow* row = FindInCatalogue(keyword)) {
            list.push_back(EntryOf(*row));
        } else {
            unknown.push_back(std::move(keyword));
        }
    }
    for (std::string& keyword : unknown) {
        std::string displayName = KeywordToDisplayName(keyword);
        list.push_back(VarTypeEntry{std::move(keyword), std::move(displayName), {}});
    }
}

void FillVarTypeFields(std::vector<VarTypeEntry>& list) {
    for (VarTypeEntry& entry : list) {
        FieldList fields = FieldsOf(entry.strKeyword);
        entry.vecFieldIndices.assign(fields.begin(), fields.end());
    }
}

namespace {

bool IsNumber(std::string_view text) {
    size_t stops = 0;
    for (char c : text) {
        if (c == '.') {
            ++stops;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return stops <= 1;
}

}  // namespace

std::string KeywordToDisplayName(const std::string& text) {
    if (text.empty() || IsNumber(text)) return text;
    const size_t hyphen = text.find('-');
    if (hyphen == std::string::npos || hyphen == 0) return AnsiCapitalised(text);

    std::string result = AnsiCapitalised(std::string_view(text).substr(0, hyphen));
    std::string_view rest = std::string_view(text).substr(hyphen + 1);
    for (;;) {
        const size_t next = rest.find('-');
        result += '-';
        if (next == std::string_view::npos || next == 0) {
            result += AnsiCapitalised(rest);
            return result;
        }
        result += AnsiCapitalised(rest.substr(0, next));
        rest.remove_prefix(next + 1);
    }
}

bool IsVectorTypeKeyword(const std::string& keyword) {
    return AnsiUpper(keyword).find("-VEC") != std::string::npos;
}

}  // namespace vx
