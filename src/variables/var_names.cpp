#include "variables/var_names.h"

#include "catalogue/var_types.h"
#include "platform/ansi_text.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/sim_node.h"

namespace vx {

namespace {

// The steps of the classification that come before the read and write lists:
// a failed lookup, an undefined name or a length name, and "SCALE". Empty
// when the name is defined and not scaled.
std::optional<VarClass> ClassBeforeLists(const std::string& name, ISimNodeList* varTypes,
                                         ISimNodeList* scaleVars) {
    if (!varTypes) return VC_UNDEFINED;
    HRESULT hr = S_OK;
    ComPtr<ISimNode> definition = sim::ItemByName(varTypes, name, &hr);
    if (FAILED(hr)) return static_cast<VarClass>(hr);
    if (!definition) return IsVectorLengthName(name, varTypes) ? VC_VECLENGTH : VC_UNDEFINED;
    if (ListHasLabel(name, scaleVars)) return VC_SCALE;
    return std::nullopt;
}

bool HasValue(const std::vector<std::string>& values, const std::string& name) {
    for (const std::string& value : values)
        if (AnsiEqualIgnoringCase(value, name)) return true;
    return false;
}

}  // namespace

VarClass ClassifyVarName(const std::string& name, ISimNodeList* varTypes, ISimNodeList* readVars,
                         ISimNodeList* writeVars, ISimNodeList* scaleVars) {
    if (std::optional<VarClass> early = ClassBeforeLists(name, varTypes, scaleVars)) return *early;
    if (ListHasValue(name, readVars)) return VC_READ;
    if (ListHasValue(name, writeVars)) return VC_WRITE;
    return VC_UNLISTED;
}

VarClass VarClassifier::Classify(const std::string& name) {
    if (std::optional<VarClass> early = ClassBeforeLists(name, m_varTypes, m_scaleVars)) return *early;
    if (!m_readValues) m_readValues = ListValues(m_readVars);
    if (HasValue(*m_readValues, name)) return VC_READ;
    if (!m_writeValues) m_writeValues = ListValues(m_writeVars);
    if (HasValue(*m_writeValues, name)) return VC_WRITE;
    return VC_UNLISTED;
}

std::vector<std::string> ListValues(ISimNodeList* list) {
    std::vector<std::string> values;
    const long count = sim::Count(list).value_or(0);
    for (long position = 0; position < count; ++position) {
        ComPtr<ISimNode> child = sim::ItemAt(list, position);
        if (!child) continue;
        if (std::optional<std::string> value = sim::ValueText(child.Get())) values.push_back(std::move(*value));
    }
    return values;
}

bool IsVectorVar(const std::string& name, ISimNodeList* varTypes) {
    ComPtr<ISimNode> definition = sim::ItemByName(varTypes, name);
    if (!definition) return false;
    return IsVectorTypeKeyword(sim::ValueText(definition.Get()).value_or(std::string()));
}

bool IsVectorLengthName(const std::string& name, ISimNodeList* varTypes) {
    if (name.size() < 2 || (name[0] != 'L' && name[0] != 'l')) return false;
    return IsVectorVar(name.substr(1), varTypes);
}

bool ListHasValue(const std::string& name, ISimNodeList* list) {
    const long count = sim::Count(list).value_or(0);
    for (long position = 0; position < count; ++position) {
        ComPtr<ISimNode> child = sim::ItemAt(list, position);
        if (!child) continue;
        // A value that cannot be read names nothing.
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

}  // namespace vx
