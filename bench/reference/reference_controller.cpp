#include "reference/reference_controller.h"

#include "controller/attached_block.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"
#include "help/help_launcher.h"
#include "help/install_paths.h"
#include "platform/com_error.h"
#include "platform/sim_node.h"
#include "reference/literal.h"
#include "variables/cell_marking.h"
#include "variables/excel_names.h"

namespace vx::bench {

ReferenceController::ReferenceController(IDispatch* application)
    : m_pApplication(xl::Application::Query(application)) {}

// ---- attachment ------------------------------------------------------------------

void ReferenceController::AttachBlock(ISimNode* topNode, ISimNode* mainNode, const std::string& workbookFullName) {
    m_pMainNode = ComPtr<ISimNode>(mainNode);
    m_pTopNode = ComPtr<ISimNode>(topNode);
    ComPtr<ISimNode> input = sim::FindChild(mainNode, kSimInput);
    // Mend, as the add-in: without "Input" the lists of an earlier block go.
    m_pInputList = nullptr;
    m_pVarTypeList = nullptr;
    m_pReadVarList = nullptr;
    m_pWriteVarList = nullptr;
    m_pScaleList = nullptr;
    if (!input) return;

    m_pInputList = sim::GetChildren(sim::FindChild(mainNode, kSimInput).Get());
    m_pVarTypeList = sim::GetChildren(sim::FindChild(input.Get(), kSimInputVarType).Get());
    m_pReadVarList = sim::GetChildren(sim::FindChild(input.Get(), kSimInputReadVar).Get());
    m_pWriteVarList = sim::GetChildren(sim::FindChild(input.Get(), kSimInputWriteVar).Get());
    m_pScaleList = sim::GetChildren(sim::FindChild(input.Get(), kSimInputScale).Get());
    // Not the node algorithms under measurement, but part of the action's
    // time: the add-in's own registry lookups and help set-up are made here
    // too, with the add-in's helpers.
    m_strHelpFile = GetInstallDir(kRegVersion) + "xlcalcguide.chm";

    ComPtr<ISimNode> typeNode = sim::FindChild(input.Get(), kSimInputVarType);
    if (!typeNode) return;
    std::optional<Variant> attribute = sim::Attribute(typeNode.Get(), kSimAttrOfferedTypes);
    if (!attribute) return;
    ComPtr<ISimNode> allowedTypes = QueryAs<ISimNode>(attribute->ObjectOrNull());
    m_vecVarTypes.clear();
    literal::BuildVarTypeList(allowedTypes.Get(), m_vecVarTypes);
    FillVarTypeFields(m_vecVarTypes);

    if (xl::Workbook workbook = BlockWorkbook(m_pApplication, workbookFullName)) WorkbookActivate(workbook);
    if (!m_pHelpLauncher) m_pHelpLauncher = CreateHelpLauncher();
    if (m_pHelpLauncher && m_strHelpRoot.empty()) {
        m_strHelpRoot = GetHelpRoot();
        InitHelpLauncher(m_pHelpLauncher.Get(), m_strHelpRoot);
    }
}

void ReferenceController::WorkbookActivate(const xl::Workbook& workbook) {
    xl::Worksheet sheet = xl::Worksheet::Query(workbook.ActiveSheet().Get());
    if (sheet && sheet.Index() == 1) {
        m_nEnabled = 1;
        xl::Range cell = m_pApplication.ActiveCell();
        if (cell) SelectCurrentVar(vx::CellVarName(cell));
    } else {
        m_nEnabled = 0;
    }
}

void ReferenceController::SheetSelectionChange(const xl::Range& range) {
    if (range) SelectCurrentVar(vx::CellVarName(range));
}

void ReferenceController::SelectCurrentVar(const std::string& name) {
    m_strCellVarName = name;
    m_strComboText = name;
}

// ---- names and marks -------------------------------------------------------------

VarClass ReferenceController::ClassifyVarName(const std::string& name) {
    return literal::ClassifyVarName(name, m_pVarTypeList.Get(), m_pReadVarList.Get(), m_pWriteVarList.Get(),
                                    m_pScaleList.Get());
}

void ReferenceController::MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass) {
    literal::MarkVarCell(name, range, varClass, m_pInputList.Get(), m_vecVarTypes);
}

void ReferenceController::BuildVarNameList() {
    if (!m_pVarTypeList) return;
    m_arrVarNames.clear();
    const long count = sim::Count(m_pVarTypeList.Get()).value_or(0);
    for (long i = 0; i < count; ++i) {
        ComPtr<ISimNode> child = sim::ItemAt(m_pVarTypeList.Get(), i);
        if (!child) continue;
        std::optional<std::string> name = sim::Name(child.Get());
        if (!name) continue;
        m_arrVarNames.push_back(*name);
        if (literal::IsVectorVar(*name, m_pVarTypeList.Get())) m_arrVarNames.push_back("L" + *name);
    }
}

// ---- the combo box ---------------------------------------------------------------

long ReferenceController::GetItemCount() {
    BuildVarNameList();
    return static_cast<long>(m_arrVarNames.size());
}

bool ReferenceController::GetItemLabel(long index, std::string& label) const {
    if (index < 0 || static_cast<size_t>(index) >= m_arrVarNames.size()) return false;
    if (m_arrVarNames[static_cast<size_t>(index)].empty()) return false;
    label = m_arrVarNames[static_cast<size_t>(index)];
    return true;
}

void ReferenceController::OnChange(const std::string& text) {
    m_strComboText = text;
    ApplyComboText();
}

void ReferenceController::ApplyComboText() {
    if (m_strComboText.empty()) return;
    if (DefineVarAtActiveCell(m_strComboText)) return;
    WarnComboTextRejected(m_pApplication);
}

// The Excel side, as the add-in binds: the Name set first, the old cell of
// the name unmarked when the add-in can have bound it, the cell's old
// variable Name deleted.
bool ReferenceController::DefineVarAtActiveCell(const std::string& name) {
    const CellBinding binding = BindNameToActiveCell(m_pApplication, name);
    if (binding.result == CellBinding::kStopped) return true;
    if (binding.result == CellBinding::kRefused) return false;
    if (!SwallowComError([&] { MarkCellForVar(name, binding.cell, ClassifyVarName(name)); })) return false;
    SelectCurrentVar(name);
    return true;
}

// ---- the buttons -----------------------------------------------------------------

void ReferenceController::CmdDefine() {
    // The wizard launch that follows reads no node.
    SwallowComError([&] { ApplyComboText(); });
}

void ReferenceController::CmdCancel() {
    SwallowComError([&] { CancelBody(); });
}

void ReferenceController::CancelBody() {
    xl::Range cell = m_pApplication.ActiveCell();
    UnmarkCell(cell);
    Variant value = cell.GetName();
    // Mend, as the add-in: the cell's variable Name, not a hidden Name or a
    // Name of the sheet that Excel answers first.
    xl::Name cellName = VariableNameOf(xl::Name::Query(value.ObjectOrNull()), cell);
    if (!cellName) return;
    const std::string name = GetNameText(cellName);
    // The first Name of exactly that text is the cell's.
    xl::Name item = FindNameByText(m_pApplication.ActiveWorkbook().GetNames(), name);
    if (!item) return;
    DeleteName(item);
    SelectCurrentVar("");
}

void ReferenceController::CmdDelete() {
    SwallowComError([&] {
        xl::Range cell = m_pApplication.ActiveCell();
        if (!cell) return;
        // Mend, as the add-in: the cell's variable Name.
        xl::Name cellName = vx::CellName(cell);
        if (!cellName) return;
        const std::string name = GetNameText(cellName);
        if (!IsTextLibraryLoaded()) LoadTextResources();
        if (literal::IsVectorLengthName(name, m_pVarTypeList.Get())) {
            ShowLengthDeleteRefusal(name);
            return;
        }
        if (!ConfirmDeleteVariable(name)) return;
        CancelBody();
        if (literal::IsVectorVar(name, m_pVarTypeList.Get())) {
            xl::Names names = m_pApplication.ActiveWorkbook().GetNames();
            // Mend, as the add-in: a missing length Name leaves no length cell
            // to clear, and the variable still leaves the block. The length
            // Name goes, with its cell's marks, only when it binds one cell of
            // the first worksheet as the add-in binds one (a visible
            // workbook-level Name); any other Name of that text stays with its
            // cells as they are.
            const std::string lengthName = "L" + name;
            if (NameLookedUp(names, lengthName)) {
                const xl::Worksheet sheet = m_pApplication.ActiveWorkbook().FirstWorksheet();
                if (xl::Range range = sheet ? VariableCellOn(names, sheet, lengthName) : xl::Range()) {
                    UnmarkCell(range);
                    if (xl::Name again = NameLookedUp(names, lengthName)) DeleteName(again);
                }
            }
        }
        if (m_pVarTypeList) {
            const long count = sim::Count(m_pVarTypeList.Get()).value_or(0);
            for (long i = 0; i < count; ++i) {
                Bstr label;
                Variant empty;
                if (FAILED(m_pVarTypeList->GetLabel(0, i, empty.Raw(), label.Put()))) continue;
                if (label.Ansi() == name) {
                    m_pVarTypeList->DeleteRow(0, i);
                    break;
                }
            }
        }
    });
}

void ReferenceController::CmdRefresh() {
    SwallowComError([&] {
        xl::Workbook workbook = m_pApplication.ActiveWorkbook();
        xl::Worksheet sheet = workbook.FirstWorksheet();
        if (!sheet) return;
        xl::Names names;
        SwallowComError([&] { names = workbook.GetNames(); });
        if (names) {
            const long count = CountNames(names);
            for (long i = 1; i <= count; ++i) {
                const std::string name = GetNameText(names.Item(i));
                // Mend, as the add-in: a Name the add-in cannot have made
                // (one of a sheet, one of Excel's own, a hidden one) is
                // skipped, and so is one whose text gives no range on the
                // first worksheet (Excel raises its error 1004 for it) or a
                // range of more than one cell. A skipped Name is not
                // classified. The cell is marked with the Name's own text:
                // Excel's lookup by that text, which ignores letter case,
                // finds this very Name, since a workbook holds one Name of a
                // text in any letter case.
                xl::Range range = VariableCellOn(names, sheet, name);
                if (!range) continue;
                const VarClass varClass = ClassifyVarName(name);
                MarkCellForVar(name, range, varClass);
            }
        }
        SwallowComError([&] {
            xl::Range cell = m_pApplication.ActiveCell();
            if (!cell) return;
            // Mend, as the add-in: the cell's variable Name.
            if (xl::Name cellName = CellName(cell)) m_strComboText = GetNameText(cellName);
        });
    });
}

void ReferenceController::CmdChanged() {
    if (!m_pMainNode) return;
    ComPtr<ISimNode> handle = sim::ItemByName(m_pInputList.Get(), kSimInputHandle);
    if (!handle) return;
    std::optional<Variant> value = sim::Value(handle.Get());
    if (!value) return;
    // Mend, as the add-in: a value that is no number is not written back.
    Variant saved;
    if (FAILED(VariantChangeType(saved.Put(), &value->Raw(), 0, VT_I4))) return;
    Variant empty;
    handle->SetWriteFlag(1);
    handle->PutValue(empty.Raw(), Variant::I4(99999).Raw());
    handle->PutValue(empty.Raw(), saved.Raw());
    handle->SetWriteFlag(0);
}

// ---- update requests -------------------------------------------------------------

HRESULT ReferenceController::UpdateExcel(ISimNode* mainNode, const std::string& name, IUnknown* range,
                                         VARIANT_BOOL mode) {
    // No toolbar object is ever registered.
    if (mode == VARIANT_TRUE) return E_FAIL;
    HRESULT result = S_OK;
    xl::Range cell;
    if (range) cell = xl::Range::Wrap(QueryAs<IDispatch>(range, IID_ExcelRange, &result));
    if (mode == 1) return result;
    // Mend, as the add-in: a range of several cells is marked as no range.
    if (cell && !IsSingleCell(cell)) cell = xl::Range();
    try {
        UpdateVarCell(mainNode, name, cell);
    } catch (const ComError& error) {
        return error.Code();
    }
    return result;
}

void ReferenceController::UpdateVarCell(ISimNode* mainNode, const std::string& name, const xl::Range& range) {
    if (!mainNode) return;
    ComPtr<ISimNode> input = sim::FindChild(mainNode, kSimInput);
    if (!input) return;
    ComPtr<ISimNodeList> inputList = sim::GetChildren(input.Get());
    ComPtr<ISimNodeList> varTypes = sim::ChildrenOf(input.Get(), kSimInputVarType);
    ComPtr<ISimNodeList> readVars = sim::ChildrenOf(input.Get(), kSimInputReadVar);
    ComPtr<ISimNodeList> writeVars = sim::ChildrenOf(input.Get(), kSimInputWriteVar);
    ComPtr<ISimNodeList> scaleVars = sim::ChildrenOf(input.Get(), kSimInputScale);
    ComPtr<ISimNode> typeNode = sim::FindChild(input.Get(), kSimInputVarType);
    if (!typeNode) return;
    std::optional<Variant> attribute = sim::Attribute(typeNode.Get(), kSimAttrOfferedTypes);
    if (!attribute) return;
    ComPtr<ISimNode> offered = QueryAs<ISimNode>(attribute->ObjectOrNull());
    std::vector<VarTypeEntry> types;
    literal::BuildVarTypeList(offered.Get(), types);
    FillVarTypeFields(types);
    const VarClass varClass =
        literal::ClassifyVarName(name, varTypes.Get(), readVars.Get(), writeVars.Get(), scaleVars.Get());
    literal::MarkVarCell(name, range, varClass, inputList.Get(), types);
}

}  // namespace vx::bench
