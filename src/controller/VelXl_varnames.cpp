// The controller's side of variable names: classification against the
// attached block's lists, the combo box's item list, and the current name.
#include "controller/VelXl.h"

#include "platform/sim_node.h"

namespace vx {

VarClass CVelXl::ClassifyVarName(const std::string& name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    return ReadsOf(block.get()).Names().Classify(name);
}

bool CVelXl::IsVectorLengthName(const std::string& name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    return block && block->Reads().Names().IsVectorLengthName(name);
}

void CVelXl::BuildVarNameList() {
    // The block in hand for the whole list, which is in place only when it is
    // complete: every element is a call that lets others in.
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    // Without a block the combo box keeps the items of the last one.
    if (!block || !block->m_pVarTypeList) return;
    ISimNodeList* varTypes = block->m_pVarTypeList.Get();
    std::vector<std::string> names;
    const long count = sim::Count(varTypes).value_or(0);
    for (long i = 0; i < count; ++i) {
        sim::ListElement child = sim::FetchAt(varTypes, i, block->Road());
        if (!child) continue;
        std::optional<std::string> name = child.Name();
        if (!name) continue;
        names.push_back(*name);
        // The child at hand is the variable's own element: its value is the
        // type keyword that a lookup by name would read again.
        // An element without a name has no length name: "L" alone is none.
        if (!name->empty() && IsVectorTypeKeyword(child.ValueText().value_or(std::string())))
            names.push_back("L" + *name);
    }
    m_arrVarNames = std::move(names);
}

void CVelXl::SelectCurrentVar(const std::string& name) {
    m_strCellVarName = name;
    SetComboText(name);
}

void CVelXl::SetComboText(const std::string& name) {
    ++m_nNamesShown;
    m_strComboText = name;
    InvalidateRibbon();
}

}  // namespace vx
