// The simulator's update requests: a range re-marked against the lists of
// the block registered for a workbook, which need not be the attached one.
#include "controller/VelXl.h"

#include "catalogue/var_types.h"
#include "controller/text_resources.h"
#include "platform/com_error.h"
#include "platform/sim_node.h"
#include "variables/cell_marking.h"

namespace vx {

CToolBarMacros* CVelXl::FindWorkbookToolBar() {
    xl::Workbook workbook;
    SwallowComError([&] { workbook = m_pApplication.ActiveWorkbook(); });
    if (!workbook) return nullptr;
    const std::string name = workbook.Name();
    if (name.empty()) return nullptr;
    // A lookup remembers the workbook, with no toolbar object.
    return m_mapToolBarMacros[name].get();
}

void CVelXl::UpdateVarCell(ISimNode* mainNode, const std::string& name, const xl::Range& range,
                           VARIANT_BOOL toolBarOnly) {
    if (toolBarOnly == 1) {
        InvalidateRibbon();
        return;
    }
    if (!mainNode) return;
    ComPtr<ISimNode> input = sim::FindChild(mainNode, kSimInput);
    if (!input) return;

    // The request's own references to the block's lists, and its own road;
    // the attached block's are neither read nor changed. "FVN_VARTYPE" is
    // looked up once.
    const sim::Road road = sim::NewRoad(m_nodeRoad);
    ComPtr<ISimNodeList> inputList = sim::GetChildren(input.Get());
    ComPtr<ISimNode> typeNode = sim::FindChild(input.Get(), kSimInputVarType);
    ComPtr<ISimNodeList> varTypes = sim::GetChildren(typeNode.Get());
    ComPtr<ISimNodeList> readVars = sim::ChildrenOf(input.Get(), kSimInputReadVar);
    ComPtr<ISimNodeList> writeVars = sim::ChildrenOf(input.Get(), kSimInputWriteVar);
    ComPtr<ISimNodeList> scaleVars = sim::ChildrenOf(input.Get(), kSimInputScale);
    if (!typeNode) return;
    std::optional<Variant> offered = sim::Attribute(typeNode.Get(), kSimAttrOfferedTypes);
    if (!offered) return;
    ComPtr<ISimNode> offeredTypes = QueryAs<ISimNode>(offered->ObjectOrNull());

    std::vector<VarTypeEntry> types;
    BuildVarTypeList(offeredTypes.Get(), types, road);
    FillVarTypeFields(types);
    // The description finds "FVN_VARTYPE" among the inputs: the node and list
    // in hand, whose elements the classification reads.
    BlockReads reads(inputList.Get(), varTypes.Get(), readVars.Get(), writeVars.Get(), scaleVars.Get(),
                     typeNode.Get(), road);
    const VarClass varClass = reads.Names().Classify(name);
    MarkVarCell(name, range, varClass, reads.Inputs(), types, LengthPrefixFor(varClass));
    InvalidateRibbon();
}

}  // namespace vx
