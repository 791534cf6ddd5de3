// The controller's side of the user actions, as written down step by step:
// block attachment, the combo box's items, binding a name to the active cell,
// the button commands and the simulator's update requests. What reads or
// writes the simulator's nodes is written out here (with literal.h), in the
// order of the steps; what touches no node (the Excel side of binding and
// marking, the Name lookups, the message boxes, the search for the block's
// workbook, the help set-up) runs through the add-in's own code, so that the
// results and the times compare. The ribbon and the wizard make no node
// calls and are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/var_types.h"
#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/identities.h"
#include "variables/var_names.h"

namespace vx::bench {

class ReferenceController {
public:
    explicit ReferenceController(IDispatch* application);

    void AttachBlock(ISimNode* topNode, ISimNode* mainNode, const std::string& workbookFullName);
    void SheetSelectionChange(const xl::Range& range);

    // Ribbon callbacks.
    long GetItemCount();
    bool GetItemLabel(long index, std::string& label) const;
    void OnChange(const std::string& text);

    // Button commands; like the add-in, each ends quietly at an Excel error.
    void CmdDefine();
    void CmdCancel();
    void CmdDelete();
    void CmdRefresh();
    void CmdChanged();

    // UpdateExcel after its lookup of the block: the result for the range
    // handed over (S_OK without one) and the mode.
    HRESULT UpdateExcel(ISimNode* mainNode, const std::string& name, IUnknown* range, VARIANT_BOOL mode);

    const std::vector<std::string>& Items() const { return m_arrVarNames; }
    const std::string& ComboText() const { return m_strComboText; }
    const std::string& CellVarName() const { return m_strCellVarName; }

private:
    VarClass ClassifyVarName(const std::string& name);
    void MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass);
    void BuildVarNameList();
    void SelectCurrentVar(const std::string& name);
    void ApplyComboText();
    bool DefineVarAtActiveCell(const std::string& name);
    void WorkbookActivate(const xl::Workbook& workbook);
    void CancelBody();
    void UpdateVarCell(ISimNode* mainNode, const std::string& name, const xl::Range& range);

    xl::Application m_pApplication;
    ComPtr<ISimNodeList> m_pInputList;
    ComPtr<ISimNodeList> m_pVarTypeList;
    ComPtr<ISimNodeList> m_pReadVarList;
    ComPtr<ISimNodeList> m_pWriteVarList;
    ComPtr<ISimNodeList> m_pScaleList;
    ComPtr<ISimNode> m_pMainNode;
    ComPtr<ISimNode> m_pTopNode;
    std::vector<VarTypeEntry> m_vecVarTypes;
    std::string m_strCellVarName;
    std::vector<std::string> m_arrVarNames;
    std::string m_strComboText;
    std::int32_t m_nEnabled = 0;
    std::string m_strHelpFile;
    ComPtr<IDispatch> m_pHelpLauncher;
    std::string m_strHelpRoot;
};

}  // namespace vx::bench
