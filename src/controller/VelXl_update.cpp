// The simulator's update requests: a range re-marked against the lists of
// the block registered for a workbook, which need not be the attached one.
#include "controller/VelXl.h"

#include "catalogue/var_types.h"
#include "controller/text_resources.h"
#include "platform/com_error.h"
#include "platform/sim_node.h"
#include "variables/cell_marking.h"
#include "variables/excel_names.h"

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

// A variable is bound to one cell: a range of several cells is handed over
// as no range, and keeps its formatting.
void CVelXl::UpdateVarCell(ISimNode* mainNode, const std::string& name, const xl::Range& handed,
                           VARIANT_BOOL toolBarOnly) {
    if (toolBarOnly == 1) {
        InvalidateRibbon();
        return;
    }
    if (!mainNode) return;
    const xl::Range range = handed && IsSingleCell(handed) ? handed : xl::Range();
    ComPtr<ISimNode> input = sim::FindChild(mainNode, kSimInput);
    if (!input) return;

    // The request's own road; the attached block's lists and road are
    // neither read nor changed.
    const sim::Road road = sim::NewRoad(m_nodeRoad);
    ComPtr<ISimNode> typeNode = sim::FindChild(input.Get(), kSimInputVarType);
    if (!typeNode) return;
    std::optional<Variant> offered = sim::Attribute(typeNode.Get(), kSimAttrOfferedTypes);
    if (!offered) return;

    // The request's own references to the block's lists, each fetched when
    // the request first needs it: the classification reaches "SCALE",
    // "READ_VAR" and "WRITE_VAR" only as far as it goes, and only a
    // description reads the inputs.
    auto children = [](ComPtr<ISimNode> node) {
        return ListSource([node = std::move(node)] { return sim::GetChildren(node.Get()); });
    };
    auto childrenOf = [&input](const char* name) {
        return ListSource([input, name] { return sim::ChildrenOf(input.Get(), name); });
    };
    // The description finds "FVN_VARTYPE" among the inputs: the node in
    // hand, whose elements the classification reads.
    BlockReads reads(children(input), children(typeNode), childrenOf(kSimInputReadVar), childrenOf(kSimInputWriteVar),
                     childrenOf(kSimInputScale), typeNode.Get(), road);
    const VarClass varClass = reads.Names().Classify(name);

    // The type list serves the description only: a name that is no longer
    // defined, a failed classification and a request without a range
    // describe nothing.
    std::vector<VarTypeEntry> types;
    const bool described = varClass == VC_READ || varClass == VC_WRITE || varClass == VC_SCALE ||
                           varClass == VC_VECLENGTH || varClass == VC_UNLISTED;
    if (range && described) {
        ComPtr<ISimNode> offeredTypes = QueryAs<ISimNode>(offered->ObjectOrNull());
        BuildVarTypeList(offeredTypes.Get(), types, road);
        FillVarTypeFields(types);
    }
    MarkVarCell(name, range, varClass, reads.Inputs(), types, LengthPrefixFor(varClass));
    InvalidateRibbon();
}

}  // namespace vx
