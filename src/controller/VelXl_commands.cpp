// The six button commands of the ribbon group.
#include "controller/VelXl.h"

#include "controller/ribbon_commands.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"
#include "help/help_launcher.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/sim_node.h"
#include "variables/cell_marking.h"
#include "variables/excel_names.h"

namespace vx {
namespace {

// The label at a position; empty when it cannot be read.
std::optional<std::string> LabelAt(ISimNodeList* list, long position) {
    Bstr label;
    Variant empty;
    if (FAILED(list->GetLabel(0, position, empty.Raw(), label.Put()))) return std::nullopt;
    return label.Ansi();
}

// Removes the block's first entry labelled exactly name (letter case
// counts). FindLabel answers a position in one call, where comparing the
// labels one by one costs a call per entry; but the simulator compares labels
// its own way. Every exact match is a match of its search too, so a found
// label that is exactly the name is the first exact one; a found label of
// other letter case leaves the entries after it to compare, and a failed
// search all of them.
void RemoveVarEntry(ISimNodeList* varTypes, const std::string& name) {
    Bstr wanted = Bstr::FromAnsi(name);
    long position = -1;
    long first = 0;
    if (SUCCEEDED(varTypes->FindLabel(wanted.Get(), 0, &position))) {
        if (position < 0) return;
        if (LabelAt(varTypes, position) == name) {
            varTypes->DeleteRow(0, position);
            return;
        }
        first = position + 1;
    }
    const long count = sim::Count(varTypes).value_or(0);
    for (long i = first; i < count; ++i) {
        if (LabelAt(varTypes, i) != name) continue;
        varTypes->DeleteRow(0, i);
        return;
    }
}

}  // namespace

HRESULT CVelXl::ButtonClicked(IDispatch* control) {
    ComPtr<IRibbonControl> ribbonControl = QueryAs<IRibbonControl>(control);
    if (!ribbonControl) return S_OK;
    Bstr id;
    if (FAILED(ribbonControl->get_Id(id.Put()))) return S_OK;
    const std::string controlId = id.Ansi();
    DebugOutF("ButtonClicked... %s", controlId.c_str());

    std::optional<RibbonCommand> command = CommandFromControlId(controlId);
    if (!command) return S_OK;
    // The commands end quietly at an Excel or ribbon error; the user sees
    // only the boxes of Delete and of the combo text's warning.
    SwallowComError([&] {
        switch (*command) {
        case CMD_DEFINE: CmdDefine(); break;
        case CMD_CANCEL: CmdCancel(); break;
        case CMD_DELETE: CmdDelete(); break;
        case CMD_REFRESH: CmdRefresh(); break;
        case CMD_CHANGED: CmdChanged(); break;
        case CMD_HELP: CmdHelp(); break;
        case CMD_COMBO: break;
        }
    });
    return S_OK;
}

void CVelXl::CmdDefine() {
    ApplyComboText();
    LaunchVarDefWizard();
}

void CVelXl::CmdCancel() { CancelCellBinding(); }

// The active cell is one cell: it loses its marks whether it is bound or
// not. Its Name goes only when it is a variable's; Excel may answer another
// Name of the cell first (a solver's hidden one, a Name of the sheet), which
// stays.
bool CVelXl::CancelCellBinding() {
    DebugOut("ButtonClicked... ButtonCancelClick called");
    xl::Range cell = m_pApplication.ActiveCell();
    MarkCellForVar("", cell, VC_UNDEFINED);
    Variant value = cell.GetName();
    xl::Name cellName = VariableNameOf(xl::Name::Query(value.ObjectOrNull()), cell);
    if (!cellName) return false;
    const std::string name = GetNameText(cellName);
    // The first Name of exactly that text is the cell's.
    xl::Name item = FindNameByText(m_pApplication.ActiveWorkbook().GetNames(), name);
    if (!item) return false;
    DeleteName(item);
    InvalidateRibbon();
    SelectCurrentVar("");
    return true;
}

// Delete acts on the variable it asks about. The question's box lets calls
// in and leaves Excel to the user, so what is active after OK need not be
// what was asked about: the block, the workbook and the name are taken
// before the box, and the variable's Name is looked up again by its text
// after it. A binding that another cell has, or got meanwhile, is never
// touched.
void CVelXl::CmdDelete() {
    DebugOut("ButtonClicked... ButtonDeleteClick called");
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    xl::Range cell = m_pApplication.ActiveCell();
    if (!cell) return;
    xl::Name cellName = CellName(cell);
    if (!cellName) return;
    const std::string name = GetNameText(cellName);
    // A Name without text names no variable.
    if (name.empty()) return;
    const xl::Workbook workbook = m_pApplication.ActiveWorkbook();
    if (!IsTextLibraryLoaded()) LoadTextResources();

    // The length test and the vector test read the same elements.
    BlockReads reads = ReadsOf(block.get());
    // A length cell goes only together with its vector.
    if (reads.Names().IsVectorLengthName(name)) {
        ShowLengthDeleteRefusal(name);
        return;
    }
    if (!ConfirmDeleteVariable(name)) return;

    // The binding goes as Cancel removes one, but of the variable asked about.
    DebugOut("ButtonClicked... ButtonCancelClick called");
    xl::Names names = workbook.GetNames();
    if (xl::Name variable = FindNameByText(names, name)) {
        // The variable's cell on the first worksheet loses its marks, then
        // its Name goes. A Name of that text over several cells is the
        // user's now: its cells keep their formatting.
        const std::string text = GetNameText(variable);
        if (xl::Worksheet sheet = workbook.FirstWorksheet()) {
            xl::Range range = sheet.GetRange(text);
            if (range && IsSingleCell(range)) MarkCellForVar("", range, VC_UNDEFINED);
        }
        DeleteName(variable);
        InvalidateRibbon();
        // The combo box shows the active cell's variable: the asked-about
        // cell's is gone, and the user may have selected another cell
        // meanwhile, or a binding came in.
        xl::Range active;
        SwallowComError([&] { active = m_pApplication.ActiveCell(); });
        SelectCurrentVar(active ? CellVarName(active) : std::string());
    } else if (SwallowComError([&] { names.Item(name); })) {
        // Excel answers the lookup of a Name it does not have with an error.
        // Any other answer means that it may still have one the exact search
        // could not find, and the variable may still be bound: it stays.
        return;
    }
    // Without its Name (gone meanwhile, or deleted above) the variable
    // leaves the block: a cell whose Name stayed would be bound to a
    // variable the block no longer has.

    if (reads.Names().IsVectorVar(name)) {
        // The length Name goes with its cell's marks when it binds one cell
        // of the first worksheet, as the add-in binds one. Excel's lookup may
        // also find a Name of that text that the add-in never makes (the
        // user's over several cells, a hidden one, one of the active sheet,
        // one elsewhere): it stays, with its cells as they are. A vector
        // without a length Name has no length cell to clear. Either way the
        // variable leaves the block below.
        const std::string lengthName = "L" + name;
        if (NameLookedUp(names, lengthName)) {
            const xl::Worksheet sheet = workbook.FirstWorksheet();
            if (xl::Range range = sheet ? VariableCellOn(names, sheet, lengthName) : xl::Range()) {
                MarkCellForVar("", range, VC_UNDEFINED);
                if (xl::Name again = NameLookedUp(names, lengthName)) DeleteName(again);
            }
        }
    }

    if (block && block->m_pVarTypeList) RemoveVarEntry(block->m_pVarTypeList.Get(), name);
    InvalidateRibbon();
}

// Refresh reads all that the marks need first and writes the cells
// afterwards: the reads let calls in, and each cell is then marked where its
// Name refers to by then.
//
// Only the Names the add-in can have made are marked: visible workbook-level
// Names of one cell of the first worksheet. The user's Names of several
// cells, constants and formulas, Names of other sheets or of one sheet,
// Excel's own and hidden ones keep their cells as they are, and are not
// classified either. A Name whose text gives no range on the first worksheet
// (Excel raises for it) is passed over like one without a range; any other
// error of Excel ends the command.
void CVelXl::CmdRefresh() {
    DebugOut("ButtonClicked... ButtonRefreshClick called");
    InvalidateRibbon();
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    xl::Workbook workbook = m_pApplication.ActiveWorkbook();
    xl::Worksheet sheet = workbook.FirstWorksheet();
    if (!sheet) return;

    xl::Names names;
    SwallowComError([&] { names = workbook.GetNames(); });
    if (names) {
        const long count = CountNames(names);
        std::vector<std::string> texts;
        for (long i = 1; i <= count; ++i) {
            std::string name = GetNameText(names.Item(i));
            if (VariableCellOn(names, sheet, name)) texts.push_back(std::move(name));
        }
        // Every datum of the block is read once for all these Names: the
        // lists, each variable's element and each field value.
        BlockReads reads = ReadsOf(block.get());
        reads.Names().ExpectNames(static_cast<long>(texts.size()));
        struct Planned {
            std::string name;
            std::optional<CellMarks> marks;
        };
        std::vector<Planned> planned;
        for (std::string& name : texts) {
            const VarClass varClass = reads.Names().Classify(name);
            std::optional<CellMarks> marks =
                CellMarksFor(name, varClass, reads.Inputs(), TypesOf(block.get()), LengthPrefixFor(varClass));
            planned.push_back({std::move(name), std::move(marks)});
        }
        for (const Planned& p : planned) {
            if (!p.marks) continue;
            if (xl::Range range = VariableCellOn(names, sheet, p.name)) WriteCellMarks(range, *p.marks);
        }
    }

    SwallowComError([&] {
        xl::Range cell = m_pApplication.ActiveCell();
        if (!cell) return;
        if (xl::Name cellName = CellName(cell)) SetComboText(GetNameText(cellName));
    });
}

void CVelXl::CmdChanged() {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    if (!block) return;
    ComPtr<ISimNode> handle = sim::ItemByName(block->m_pInputList.Get(), kSimInputHandle);
    if (!handle) return;
    std::optional<Variant> value = sim::Value(handle.Get());
    if (!value) return;
    // A value that is no number cannot be written back: then nothing is
    // written, rather than leaving the input at the marker value. Empty
    // would convert to 0, a value the input never held.
    Variant saved;
    if (value->Type() == VT_EMPTY || FAILED(VariantChangeType(saved.Put(), &value->Raw(), 0, VT_I4))) return;

    Variant empty;
    handle->SetWriteFlag(1);
    handle->PutValue(empty.Raw(), Variant::I4(99999).Raw());
    handle->PutValue(empty.Raw(), saved.Raw());
    handle->SetWriteFlag(0);
}

void CVelXl::CmdHelp() {
    if (!m_pHelpLauncher) return;
    InvokeHelpMethod(m_pHelpLauncher.Get(), kHelpDisplayTopic, {m_strHelpTopic});
}

}  // namespace vx
