#include "catalogue/var_description.h"

#include <algorithm>
#include <optional>

#include "catalogue/field_table.h"
#include "platform/identities.h"

namespace vx {
namespace {

// The reads of input inputName when the variable has an element there; null
// when the input, its children or the element cannot be had.
ElementReads* WithElement(InputReads& inputs, std::string_view inputName, const std::string& varName) {
    ElementReads* reads = inputs.Input(inputName);
    return reads && reads->Get(varName).node ? reads : nullptr;
}

// Unknown type: rows 0 to 14 whose value is set and either always shown or
// marked by the simulator.
void AppendUnknownTypeFields(std::string& text, const std::string& varName, InputReads& inputs) {
    for (size_t row = 0; row < kUnknownTypeFieldCount; ++row) {
        const FieldDesc& field = g_FieldDescs[row];
        ElementReads* reads = WithElement(inputs, field.strKey, varName);
        if (!reads) continue;
        const std::string value = reads->ValueText(varName).value_or(std::string());
        // The mark is read only when it can decide something: each read is a
        // round trip into the simulator.
        if (value.empty()) continue;
        if (field.bAlwaysShow || reads->IsMarked(varName)) AppendField(text, field, value);
    }
}

// Known type: the type's identifying fields, in their order, whenever set.
void AppendTypeFields(std::string& text, const std::string& varName, InputReads& inputs,
                      const std::vector<std::int32_t>& fieldIndices) {
    for (std::int32_t index : fieldIndices) {
        if (index < 0 || static_cast<size_t>(index) >= g_FieldDescs.size()) continue;
        const FieldDesc& field = g_FieldDescs[static_cast<size_t>(index)];
        ElementReads* reads = WithElement(inputs, field.strKey, varName);
        if (!reads) continue;
        const std::string value = reads->ValueText(varName).value_or(std::string());
        if (!value.empty()) AppendField(text, field, value);
    }
}

// The description; unfilled tells whether the type entry it took had no
// fields filled yet.
std::string Describe(const std::string& varName, InputReads& inputs, const std::vector<VarTypeEntry>& types,
                     bool& unfilled) {
    if (varName.empty()) return {};

    ElementReads* typeReads = WithElement(inputs, kSimInputVarType, varName);
    if (!typeReads) {
        std::string text = "\r\n";
        AppendUnknownTypeFields(text, varName, inputs);
        return text;
    }

    std::optional<std::string> keyword = typeReads->ValueText(varName);
    if (!keyword) return {};

    auto entry = std::find_if(types.begin(), types.end(),
                              [&](const VarTypeEntry& type) { return type.strKeyword == *keyword; });
    if (entry == types.end()) {
        std::string text = *keyword + "\r\n";
        AppendUnknownTypeFields(text, varName, inputs);
        return text;
    }

    // The entry is copied before any field is read: every read is a call out
    // of the process, and nothing read here may depend on the list staying
    // as it is meanwhile.
    const VarTypeEntry type = *entry;
    unfilled = type.vecFieldIndices.empty();
    std::string text = type.strDisplayName + "\r\n";
    std::vector<std::int32_t> fields = type.vecFieldIndices;
    if (fields.empty()) {
        std::vector<VarTypeEntry> filled{type};
        FillVarTypeFields(filled);
        fields = std::move(filled.front().vecFieldIndices);
    }
    AppendTypeFields(text, varName, inputs, fields);
    return text;
}

}  // namespace

void AppendField(std::string& text, const FieldDesc& field, const std::string& value) {
    text += ' ';
    text += field.strTag;
    text += field.bFormatValue ? KeywordToDisplayName(value) : value;
}

std::string GetVarDescription(const std::string& varName, ISimNodeList* inputs,
                              std::vector<VarTypeEntry>& types) {
    InputReads reads(inputs);
    return GetVarDescription(varName, reads, types);
}

std::string GetVarDescription(const std::string& varName, InputReads& inputs, std::vector<VarTypeEntry>& types) {
    bool unfilled = false;
    std::string text = Describe(varName, inputs, types, unfilled);
    if (unfilled) FillVarTypeFields(types);
    return text;
}

std::string GetVarDescription(const std::string& varName, InputReads& inputs, const std::vector<VarTypeEntry>& types) {
    bool unfilled = false;
    return Describe(varName, inputs, types, unfilled);
}

}  // namespace vx
