// The Calculator block attached to the controller: the nodes the simulator
// handed over, the child lists of the block's "Input" node and of four of its
// children, the block's variable type list, and the road its list elements
// are fetched on.
//
// A block is read whole when it is attached and never changed afterwards.
// Every command, ribbon refresh and update request takes its own reference
// at its start and works with that block to its end: a hand-over, a
// re-attachment or a release that comes in meanwhile (while a node call or a
// message box lets calls in) replaces or drops the controller's reference,
// and the block goes when the last one that holds it is done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/var_types.h"
#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/identities.h"
#include "platform/sim_node.h"
#include "variables/var_names.h"

namespace vx {

class AttachedBlock {
public:
    // Reads the block under mainNode: its "Input" child and that node's
    // "FVN_VARTYPE", "READ_VAR", "WRITE_VAR" and "SCALE" children, each once,
    // their child lists, and the type list of the types "FVN_VARTYPE" offers
    // (its attribute 5). A list whose node or children cannot be had stays
    // null. The elements are fetched on a road of the block's own, first
    // the road given.
    static std::shared_ptr<const AttachedBlock> Read(ISimNode* topNode, ISimNode* mainNode, sim::NodeRoad road);

    AttachedBlock(const AttachedBlock&) = delete;
    AttachedBlock& operator=(const AttachedBlock&) = delete;

    // Whether the main node has an "Input" child; without one only the nodes
    // are stored.
    bool HasInput() const noexcept { return m_bInput; }
    // Whether the types "FVN_VARTYPE" offers could be read, so that the type
    // list is the block's.
    bool TypesRead() const noexcept { return m_bTypesRead; }
    // What one command reads of the block: fresh reads on the block's road.
    BlockReads Reads() const;
    const sim::Road& Road() const noexcept { return m_road; }

    ComPtr<ISimNodeList> m_pInputList;
    ComPtr<ISimNodeList> m_pVarTypeList;
    ComPtr<ISimNodeList> m_pReadVarList;
    ComPtr<ISimNodeList> m_pWriteVarList;
    ComPtr<ISimNodeList> m_pScaleList;
    ComPtr<ISimNode> m_pMainNode;
    ComPtr<ISimNode> m_pTopNode;
    std::vector<VarTypeEntry> m_vecVarTypes;

private:
    AttachedBlock() = default;

    bool m_bInput = false;
    bool m_bTypesRead = false;
    sim::Road m_road;
};

// A command's reads of its block; without a block nothing is a variable.
BlockReads ReadsOf(const AttachedBlock* block);
// The block's type list; an empty one without a block.
const std::vector<VarTypeEntry>& TypesOf(const AttachedBlock* block) noexcept;

// The block's workbook among those open in Excel: the first whose full name
// equals workbookFullName ignoring letter case. A workbook that cannot be
// had, or whose full name cannot be read, is not the block's. None when no
// open workbook is; errors of reading the workbooks and their count
// propagate.
xl::Workbook BlockWorkbook(const xl::Application& application, const std::string& workbookFullName);

}  // namespace vx
