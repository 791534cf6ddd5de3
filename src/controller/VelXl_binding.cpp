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
//
// The new Name is set before anything else is written: when Excel refuses
// the name (one that reads as a cell reference, say), the cell keeps its
// binding and its marks, and no other cell is touched.
bool CVelXl::DefineVarAtActiveCell(std::string name) {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    const std::uint64_t shown = m_nNamesShown;
    xl::Workbook workbook;
    xl::Names names;
    long count = 0;
    if (!SwallowComError([&] {
            workbook = m_pApplication.ActiveWorkbook();
            names = workbook.GetNames();
            count = CountNames(names);
        }))
        return true;

    // The name may be bound elsewhere already: Excel moves its Name below,
    // and that cell then loses its marks. Only a cell the add-in can have
    // bound does; the user's Name of several cells, a hidden Name and a Name
    // of a sheet keep their cells' formatting.
    xl::Range earlierCell;
    if (count > 0) {
        bool stop = false;
        SwallowComError([&] {
            xl::Name earlier = names.Item(name);  // raises when there is no such Name
            const std::string text = GetNameText(earlier);
            xl::Worksheet sheet;
            xl::Range range;
            if (!SwallowComError([&] { sheet = workbook.FirstWorksheet(); }) || !sheet ||
                !SwallowComError([&] { range = sheet.GetRange(text, text); })) {
                stop = true;
                return;
            }
            if (range && IsVariableName(earlier, text) && IsSingleCell(range)) earlierCell = range;
        });
        if (stop) return true;
    }

    xl::Range cell;
    if (!SwallowComError([&] { cell = m_pApplication.ActiveCell(); }) || !cell) return true;
    const std::string current = CellVarName(cell);

    if (!SwallowComError([&] { cell.PutName(name); })) return false;
    if (earlierCell) SwallowComError([&] { MarkCellForVar("", earlierCell, VC_UNDEFINED); });
    // A cell carries one variable: the Name it held before goes, by its
    // text. Excel has given the cell the new Name beside it; a name that
    // differs from the old one in letter case only has redefined that Name,
    // and no Name has the old text any more. When the old one cannot go, the
    // cell carries both, and the binding is reported as failed.
    if (!current.empty() && current != name) {
        const bool dropped = SwallowComError([&] {
            if (xl::Name old = FindNameByText(names, current)) DeleteName(old);
        });
        if (!dropped) return false;
    }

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
