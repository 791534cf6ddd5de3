// The six button commands of the ribbon group.
#include "controller/VelXl.h"

#include "controller/ribbon_commands.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"
#include "help/help_launcher.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/sim_node.h"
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

bool CVelXl::CancelCellBinding() {
    DebugOut("ButtonClicked... ButtonCancelClick called");
    xl::Range cell = m_pApplication.ActiveCell();
    MarkCellForVar("", cell, VC_UNDEFINED);
    Variant value = cell.GetName();
    xl::Name cellName = xl::Name::Query(value.ObjectOrNull());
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

void CVelXl::CmdDelete() {
    DebugOut("ButtonClicked... ButtonDeleteClick called");
    xl::Range cell = m_pApplication.ActiveCell();
    if (!cell) return;
    xl::Name cellName = CellName(cell);
    if (!cellName) return;
    const std::string name = GetNameText(cellName);
    // A Name without text names no variable.
    if (name.empty()) return;
    if (!IsTextLibraryLoaded()) LoadTextResources();

    // The length test and the vector test read the same elements.
    BlockReads reads = AttachedBlockReads();
    // A length cell goes only together with its vector.
    if (reads.Names().IsVectorLengthName(name)) {
        const std::string vector = name.substr(1);
        ShowMessageBox(nullptr,
                       UiText(text::DeleteLengthRefusal1) + name + UiText(text::DeleteLengthRefusal2) + vector +
                           UiText(text::DeleteLengthRefusal3) + vector + ".",
                       UiText(text::DeleteLengthRefusalCaption), MB_OK);
        return;
    }
    const std::string question = UiText(text::DeleteQuestion);
    if (ShowMessageBox(nullptr, question + name + " ? ", question, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) return;

    // The variable leaves the block only together with its Name: a cell
    // whose Name stayed would be bound to a variable the block no longer has.
    if (!CancelCellBinding()) return;

    if (reads.Names().IsVectorVar(name)) {
        // A vector whose length Name is missing has no length cell to clear;
        // the variable still leaves the block below.
        const std::string lengthName = "L" + name;
        xl::Names names = m_pApplication.ActiveWorkbook().GetNames();
        if (xl::Name length = NameLookedUp(names, lengthName)) {
            const std::string text = GetNameText(length);
            xl::Worksheet sheet = m_pApplication.ActiveWorkbook().FirstWorksheet();
            if (sheet) {
                if (xl::Range range = sheet.GetRange(text)) MarkCellForVar("", range, VC_UNDEFINED);
            }
            if (xl::Name again = NameLookedUp(names, lengthName)) DeleteName(again);
        }
    }

    if (m_pVarTypeList) RemoveVarEntry(m_pVarTypeList.Get(), name);
    InvalidateRibbon();
}

void CVelXl::CmdRefresh() {
    DebugOut("ButtonClicked... ButtonRefreshClick called");
    InvalidateRibbon();
    xl::Workbook workbook = m_pApplication.ActiveWorkbook();
    xl::Worksheet sheet = workbook.FirstWorksheet();
    if (!sheet) return;

    xl::Names names;
    SwallowComError([&] { names = workbook.GetNames(); });
    if (names) {
        // Every datum of the block is read once for all Names of the
        // workbook: the lists, each variable's element and each field value.
        BlockReads reads = AttachedBlockReads();
        const long count = CountNames(names);
        reads.Names().ExpectNames(count);
        for (long i = 1; i <= count; ++i) {
            const std::string name = GetNameText(names.Item(i));
            const VarClass varClass = reads.Names().Classify(name);
            xl::Name found = names.Item(name);
            if (!found) continue;
            const std::string text = GetNameText(found);
            if (xl::Range range = sheet.GetRange(text, text)) MarkCellForVar(text, range, varClass, reads);
        }
    }

    SwallowComError([&] {
        xl::Range cell = m_pApplication.ActiveCell();
        if (!cell) return;
        if (xl::Name cellName = CellName(cell)) SetComboText(GetNameText(cellName));
    });
}

void CVelXl::CmdChanged() {
    if (!m_pMainNode) return;
    ComPtr<ISimNode> handle = sim::ItemByName(m_pInputList.Get(), kSimInputHandle);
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
