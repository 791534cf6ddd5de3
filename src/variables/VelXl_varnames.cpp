// The controller's side of variable names: classification against the
// attached block's lists, the combo box's item list, and the current name.
#include "controller/VelXl.h"

#include "platform/sim_node.h"

namespace vx {

BlockReads CVelXl::AttachedBlockReads() const {
    return BlockReads(m_pInputList.Get(), m_pVarTypeList.Get(), m_pReadVarList.Get(), m_pWriteVarList.Get(),
                      m_pScaleList.Get());
}

VarClass CVelXl::ClassifyVarName(const std::string& name) {
    return vx::ClassifyVarName(name, m_pVarTypeList.Get(), m_pReadVarList.Get(), m_pWriteVarList.Get(),
                               m_pScaleList.Get());
}

bool CVelXl::IsVectorLengthName(const std::string& name) {
    return vx::IsVectorLengthName(name, m_pVarTypeList.Get());
}

void CVelXl::BuildVarNameList() {
    // Without a block the combo box keeps the items of the last one.
    if (!m_pVarTypeList) return;
    m_arrVarNames.clear();
    const long count = sim::Count(m_pVarTypeList.Get()).value_or(0);
    for (long i = 0; i < count; ++i) {
        sim::ListElement child = sim::FetchAt(m_pVarTypeList.Get(), i);
        if (!child) continue;
        std::optional<std::string> name = child.Name();
        if (!name) continue;
        m_arrVarNames.push_back(*name);
        // The child at hand is the variable's own element: its value is the
        // type keyword that a lookup by name would read again.
        // An element without a name has no length name: "L" alone is none.
        if (!name->empty() && IsVectorTypeKeyword(child.ValueText().value_or(std::string())))
            m_arrVarNames.push_back("L" + *name);
    }
}

void CVelXl::SelectCurrentVar(const std::string& name) {
    m_strCellVarName = name;
    SetComboText(name);
}

void CVelXl::SetComboText(const std::string& name) {
    m_strComboText = name;
    InvalidateRibbon();
}

}  // namespace vx
