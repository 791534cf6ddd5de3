#include "catalogue/var_description.h"

#include <algorithm>
#include <optional>

#include "catalogue/field_table.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"
#include "platform/sim_node.h"

namespace vx {
namespace {

// The element of input inputName that belongs to the variable; empty when the
// input, its children or the element cannot be had.
ComPtr<ISimNode> VarElement(ISimNodeList* inputs, std::string_view inputName, const std::string& varName) {
    ComPtr<ISimNode> input = sim::ItemByName(inputs, inputName);
    if (!input) return nullptr;
    ComPtr<ISimNodeList> elements = sim::GetChildren(input.Get());
    if (!elements) return nullptr;
    return sim::ItemByName(elements.Get(), varName);
}

// Only an attribute that converts to the integer 1 marks the value; an empty
// attribute, one that does not convert, or a failed read does not.
bool IsMarkedForListing(ISimNode* element) {
    std::optional<Variant> attribute = sim::Attribute(element, kSimAttrListMark);
    if (!attribute) return false;
    Variant number;
    if (FAILED(VariantChangeType(number.Put(), &attribute->Raw(), 0, VT_I4))) return false;
    return V_I4(&number.Raw()) == 1;
}

void AppendField(std::string& text, const FieldDesc& field, const std::string& value) {
    text += ' ';
    text += field.strTag;
    text += field.bFormatValue ? KeywordToDisplayName(value) : value;
}

// Unknown type: rows 0 to 14 whose value is set and either always shown or
// marked by the simulator.
void AppendUnknownTypeFields(std::string& text, const std::string& varName, ISimNodeList* inputs) {
    for (size_t row = 0; row < kUnknownTypeFieldCount; ++row) {
        const FieldDesc& field = g_FieldDescs[row];
        ComPtr<ISimNode> element = VarElement(inputs, field.strKey, varName);
        if (!element) continue;
        const std::string value = sim::ValueText(element.Get()).value_or(std::string());
        // The mark is read only when it can decide something: each read is a
        // round trip into the simulator.
        if (value.empty()) continue;
        if (field.bAlwaysShow || IsMarkedForListing(element.Get())) AppendField(text, field, value);
    }
}

// Known type: the type's identifying fields, in their order, whenever set.
void AppendTypeFields(std::string& text, const std::string& varName, ISimNodeList* inputs,
                      const std::vector<std::int32_t>& fieldIndices) {
    for (std::int32_t index : fieldIndices) {
        if (index < 0 || static_cast<size_t>(index) >= g_FieldDescs.size()) continue;
        const FieldDesc& field = g_FieldDescs[static_cast<size_t>(index)];
        ComPtr<ISimNode> element = VarElement(inputs, field.strKey, varName);
        if (!element) continue;
        const std::string value = sim::ValueText(element.Get()).value_or(std::string());
        if (!value.empty()) AppendField(text, field, value);
    }
}

}  // namespace

std::string GetVarDescription(const std::string& varName, ISimNodeList* inputs,
                              std::vector<VarTypeEntry>& types) {
    if (varName.empty()) return {};

    ComPtr<ISimNode> typeElement = VarElement(inputs, kSimInputVarType, varName);
    if (!typeElement) {
        std::string text = "\r\n";
        AppendUnknownTypeFields(text, varName, inputs);
        return text;
    }

    std::optional<std::string> keyword = sim::ValueText(typeElement.Get());
    if (!keyword) return {};

    auto entry = std::find_if(types.begin(), types.end(),
                              [&](const VarTypeEntry& type) { return type.strKeyword == *keyword; });
    if (entry == types.end()) {
        std::string text = *keyword + "\r\n";
        AppendUnknownTypeFields(text, varName, inputs);
        return text;
    }

    std::string text = entry->strDisplayName + "\r\n";
    if (entry->vecFieldIndices.empty()) FillVarTypeFields(types);  // keeps entry valid: no insertion
    AppendTypeFields(text, varName, inputs, entry->vecFieldIndices);
    return text;
}

}  // namespace vx
