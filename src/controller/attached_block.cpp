#include "controller/attached_block.h"

#include "platform/ansi_text.h"
#include "platform/com_error.h"

namespace vx {

std::shared_ptr<const AttachedBlock> AttachedBlock::Read(ISimNode* topNode, ISimNode* mainNode, sim::NodeRoad road) {
    std::shared_ptr<AttachedBlock> block(new AttachedBlock());
    block->m_pMainNode = ComPtr<ISimNode>(mainNode);
    block->m_pTopNode = ComPtr<ISimNode>(topNode);
    block->m_road = sim::NewRoad(road);

    ComPtr<ISimNode> input = sim::FindChild(mainNode, kSimInput);
    if (!input) return block;
    block->m_bInput = true;

    // The "Input" node and its "FVN_VARTYPE" child are looked up once; each is
    // a round trip to the simulator's process.
    ComPtr<ISimNode> typeNode = sim::FindChild(input.Get(), kSimInputVarType);
    block->m_pInputList = sim::GetChildren(input.Get());
    block->m_pVarTypeList = sim::GetChildren(typeNode.Get());
    block->m_pReadVarList = sim::ChildrenOf(input.Get(), kSimInputReadVar);
    block->m_pWriteVarList = sim::ChildrenOf(input.Get(), kSimInputWriteVar);
    block->m_pScaleList = sim::ChildrenOf(input.Get(), kSimInputScale);

    if (!typeNode) return block;
    std::optional<Variant> offered = sim::Attribute(typeNode.Get(), kSimAttrOfferedTypes);
    if (!offered) return block;
    ComPtr<ISimNode> allowedTypes = QueryAs<ISimNode>(offered->ObjectOrNull());
    BuildVarTypeList(allowedTypes.Get(), block->m_vecVarTypes, block->m_road);
    FillVarTypeFields(block->m_vecVarTypes);
    block->m_bTypesRead = true;
    return block;
}

BlockReads AttachedBlock::Reads() const {
    return BlockReads(m_pInputList.Get(), m_pVarTypeList.Get(), m_pReadVarList.Get(), m_pWriteVarList.Get(),
                      m_pScaleList.Get(), nullptr, m_road);
}

BlockReads ReadsOf(const AttachedBlock* block) {
    return block ? block->Reads() : BlockReads(nullptr, nullptr, nullptr, nullptr, nullptr);
}

const std::vector<VarTypeEntry>& TypesOf(const AttachedBlock* block) noexcept {
    static const std::vector<VarTypeEntry> none;
    return block ? block->m_vecVarTypes : none;
}

xl::Workbook BlockWorkbook(const xl::Application& application, const std::string& workbookFullName) {
    xl::Workbooks workbooks = application.GetWorkbooks();
    const long count = workbooks.Count();
    for (long i = 1; i <= count; ++i) {
        xl::Workbook workbook;
        std::string fullName;
        if (!SwallowComError([&] {
                workbook = workbooks.Item(i);
                fullName = workbook.FullName();
            }))
            continue;
        if (workbook && AnsiEqualIgnoringCase(fullName, workbookFullName)) return workbook;
    }
    return {};
}

}  // namespace vx
