#include "reference/literal.h"

#include <optional>

#include "catalogue/field_table.h"
#include "catalogue/var_description.h"
#include "controller/text_resources.h"
#include "platform/ansi_text.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/sim_node.h"
#include "variables/cell_marking.h"

namespace vx::bench::literal {
namespace {

// A BSTR value is text, anything else empty text; a failed read is empty
// text too (no read of a node's value ever raises).
std::string TextOf(ISimNode* node) { return sim::ValueText(node).value_or(std::string()); }

}  // namespace

// ---- names against the block's lists ------------------------------------------

VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars) {
    // Mend, as the add-in: without a type list nothing is a variable.
    if (!varTypes) return VC_UNDEFINED;
    HRESULT hr = S_OK;
    ComPtr<ISimNode> child = sim::ItemByName(varTypes, name, &hr);
    if (FAILED(hr)) return static_cast<VarClass>(hr);
    if (!child) return IsVectorLengthName(name, varTypes) ? VC_VECLENGTH : VC_UNDEFINED;
    if (ListHasLabel(name, scaleVars)) return VC_SCALE;
    if (ListHasValue(name, readVars)) return VC_READ;
    if (ListHasValue(name, writeVars)) return VC_WRITE;
    return VC_UNLISTED;
}

bool ListHasValue(const std::string& name, ISimNodeList* list) {
    const long count = sim::Count(list).value_or(0);
    for (long position = 0; position < count; ++position) {
        ComPtr<ISimNode> child = sim::ItemAt(list, position);
        if (!child) continue;
        // Mend, as the add-in: a value that cannot be read names nothing.
        std::optional<std::string> value = sim::ValueText(child.Get());
        if (value && AnsiEqualIgnoringCase(*value, name)) return true;
    }
    return false;
}

bool ListHasLabel(const std::string& name, ISimNodeList* list) {
    if (!list) return false;
    Bstr label = Bstr::FromAnsi(name);
    long position = -1;
    if (FAILED(list->FindLabel(label.Get(), 0, &position))) return false;
    return position != -1;
}

bool IsVectorVar(const std::string& name, ISimNodeList* varTypes) {
    ComPtr<ISimNode> child = sim::ItemByName(varTypes, name);
    if (!child) return false;
    return IsVectorTypeKeyword(TextOf(child.Get()));
}

bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes) {
    if (name.size() < 2) return false;
    if (name[0] != 'L' && name[0] != 'l') return false;
    return IsVectorVar(name.substr(1), varTypes);
}

// ---- the type list ---------------------------------------------------------------

void BuildVarTypeList(ISimNode* offered, std::vector<VarTypeEntry>& list) {
    // The catalogue itself is data; the add-in's table is the one to compare with.
    std::vector<VarTypeEntry> catalogue;
    vx::BuildVarTypeList(nullptr, catalogue);
    list.clear();
    if (!offered) {
        list = catalogue;
        return;
    }
    ComPtr<ISimNodeList> children = sim::GetChildren(offered);
    if (!children) return;
    const long count = sim::Count(children.Get()).value_or(0);

    std::vector<std::string> keywords;
    const std::string text = TextOf(offered);
    if (!text.empty()) {
        keywords = SplitOfferedText(text);
    } else {
        for (long position = 0; position < count; ++position) {
            ComPtr<ISimNode> child = sim::ItemAt(children.Get(), position);
            if (!child) continue;
            std::optional<Variant> value = sim::Value(child.Get());
            if (value && value->Type() == VT_BSTR) keywords.push_back(value->TextOrEmpty());
        }
    }

    std::vector<std::string> unknown;
    for (const std::string& keyword : keywords) {
        bool found = false;
        for (const VarTypeEntry& entry : catalogue) {
            if (entry.strKeyword == keyword) {
                list.push_back(entry);
                found = true;
                break;
            }
        }
        if (!found) unknown.push_back(keyword);
    }
    for (const std::string& keyword : unknown) list.push_back(VarTypeEntry{keyword, KeywordToDisplayName(keyword), {}});
}

// ---- descriptions ----------------------------------------------------------------

namespace {

// GetItem on inputs with the input's name, GetChildren of it, GetItem on that
// list with the variable's name.
ComPtr<ISimNode> ValueNode(ISimNodeList* inputs, std::string_view key, const std::string& varName) {
    ComPtr<ISimNode> input = sim::ItemByName(inputs, key);
    if (!input) return nullptr;
    ComPtr<ISimNodeList> elements = sim::GetChildren(input.Get());
    if (!elements) return nullptr;
    return sim::ItemByName(elements.Get(), varName);
}

}  // namespace

std::string GetVarDescription(const std::string& varName, ISimNodeList* inputs, std::vector<VarTypeEntry>& types) {
    if (varName.empty()) return {};

    std::string keyword;
    VarTypeEntry* entry = nullptr;
    std::string text;
    if (ComPtr<ISimNode> typeNode = ValueNode(inputs, kSimInputVarType, varName)) {
        std::optional<std::string> value = sim::ValueText(typeNode.Get());
        if (!value) return {};
        keyword = *value;
        for (VarTypeEntry& candidate : types) {
            if (candidate.strKeyword == keyword) {
                entry = &candidate;
                break;
            }
        }
        text = entry ? entry->strDisplayName : keyword;
    }
    text += "\r\n";

    if (!entry) {
        for (size_t row = 0; row < kUnknownTypeFieldCount; ++row) {
            const FieldDesc& field = g_FieldDescs[row];
            ComPtr<ISimNode> valueNode = ValueNode(inputs, field.strKey, varName);
            if (!valueNode) continue;
            const std::string value = TextOf(valueNode.Get());
            // Mend, as the add-in: only an attribute that converts to 1 marks.
            bool marked = false;
            if (std::optional<Variant> attribute = sim::Attribute(valueNode.Get(), kSimAttrListMark)) {
                Variant number;
                marked = SUCCEEDED(VariantChangeType(number.Put(), &attribute->Raw(), 0, VT_I4)) &&
                         V_I4(&number.Raw()) == 1;
            }
            if (!value.empty() && (field.bAlwaysShow || marked)) AppendField(text, field, value);
        }
        return text;
    }

    if (entry->vecFieldIndices.empty()) FillVarTypeFields(types);
    for (std::int32_t index : entry->vecFieldIndices) {
        const FieldDesc& field = g_FieldDescs[static_cast<size_t>(index)];
        ComPtr<ISimNode> valueNode = ValueNode(inputs, field.strKey, varName);
        if (!valueNode) continue;
        const std::string value = TextOf(valueNode.Get());
        if (!value.empty()) AppendField(text, field, value);
    }
    return text;
}

// ---- cell marks ------------------------------------------------------------------

namespace {

std::string LengthText(const std::string& name, ISimNodeList* inputList, std::vector<VarTypeEntry>& varTypeList) {
    const std::string x = name.substr(1);
    const std::string d = literal::GetVarDescription(x, inputList, varTypeList);
    const size_t blank = d.find(' ');
    const size_t p = blank == std::string::npos ? 0 : blank;
    const size_t count = d.size() - p + 1;
    const std::string t = count > d.size() ? d : d.substr(d.size() - count);
    if (!IsTextLibraryLoaded()) LoadTextResources();
    return ResourceText(text::LengthCommentPrefix) + "" + " " + x + " " + t;
}

}  // namespace

// The cell is written by the add-in's own code (WriteCellMarks), so the
// comment's text is read before the border, the font and the comment are
// written, where a literal marking reads it after writing the border and the
// font. The node calls are the same, in the same order, unless Excel has no
// border collection or font for the cell or fails a write, which the
// benchmark's workbooks never do.
void MarkVarCell(const std::string& name, const xl::Range& range, VarClass varClass, ISimNodeList* inputList,
                 std::vector<VarTypeEntry>& varTypeList) {
    if (!range) return;
    std::optional<ClassMarks> colours = MarksOf(varClass);
    if (!colours) return;
    CellMarks marks{colours->color, colours->lineStyle, std::nullopt};
    if (varClass != VC_UNDEFINED)
        marks.comment = varClass == VC_VECLENGTH ? LengthText(name, inputList, varTypeList)
                                                 : literal::GetVarDescription(name, inputList, varTypeList);
    WriteCellMarks(range, marks);
}

}  // namespace vx::bench::literal
