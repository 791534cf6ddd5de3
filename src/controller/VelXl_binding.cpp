// Binding a variable name to the active cell, and marking cells against the
// attached block.
#include "controller/VelXl.h"

#include "controller/text_resources.h"
#include "platform/com_error.h"
#include "variables/cell_marking.h"
#include "variables/excel_names.h"

namespace vx {
std::string CVelXl::LengthPrefixFor(VarClass varClass) {
    return varClass == VC_VECLENGTH ? ResourceText(text::LengthCommentPrefix) : std::string();
}

void CVelXl::MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    BlockReads reads = ReadsOf(block.get());
    MarkCellForVar(name, range, varClass, block.get(), reads);
}

void CVelXl::MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass,
                            const AttachedBlock* block, BlockReads& reads) {
    MarkVarCell(name, range, varClass, reads.Inputs(), TypesOf(block), LengthPrefixFor(varClass));
}

// ---- DefineVarAtActiveCell ----------------------------------------------------

// name is the binding's own copy, and the block the one attached when it
// starts: the node calls below let other calls in, which may change the combo
// text that the name came from, or attach another block.
bool CVelXl::DefineVarAtActiveCell(std::string name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    const std::uint64_t shown = m_nNamesShown;
    const CellBinding binding = BindNameToActiveCell(m_pApplication, name);
    if (binding.result == CellBinding::kStopped) return true;
    if (binding.result == CellBinding::kRefused) return false;
    const xl::Range& cell = binding.cell;

    bool overtaken = false;
    const bool bound = SwallowComError([&] {
        // The classification and the description read the same elements,
        // all before the cell is written.
        BlockReads reads = ReadsOf(block.get());
        const VarClass varClass = reads.Names().Classify(name);
        std::optional<CellMarks> marks =
            CellMarksFor(name, varClass, reads.Inputs(), TypesOf(block.get()), LengthPrefixFor(varClass));
        // A binding that came in meanwhile and gave the cell another name
        // stands, with its own marks.
        const std::string now = CellVarName(cell);
        if (!now.empty() && now != name) {
            overtaken = true;
            return;
        }
        if (marks) WriteCellMarks(cell, *marks);
    });
    if (!bound) return false;
    if (overtaken) return true;
    // A name shown meanwhile (a selection, another binding, an activation)
    // is the later one: it stays in the combo box.
    if (m_nNamesShown == shown) SelectCurrentVar(name);
    return true;
}

}  // namespace vx
