// The workbook controller: the one object that holds the attached Calculator
// block, the block's variable type list, the ribbon's state, the wizard
// connection and the help state, and that answers the ribbon callbacks.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/var_types.h"
#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/identities.h"
#include "platform/office.h"
#include "platform/wizard.h"
#include "variables/var_names.h"

namespace vx {

// A toolbar macro object per workbook. The add-in never creates one; the map
// that holds them only answers lookups with none.
class CToolBarMacros {};

class CVarDefEvents;

class CVelXl {
public:
    CVelXl(IDispatch* application, IDispatch* addIn);
    ~CVelXl();
    CVelXl(const CVelXl&) = delete;
    CVelXl& operator=(const CVelXl&) = delete;

    // ---- block attachment and Excel's workbook events ----------------------
    void AttachBlock(ISimNode* topNode, ISimNode* mainNode, const std::string& workbookFullName);
    void WorkbookActivate(const xl::Workbook& workbook);
    void WorkbookSheetActivate(const xl::Worksheet& worksheet);
    void SheetSelectionChange(const xl::Range& range);
    void ReleasePointers();
    // Asks Office for every ribbon callback again; S_OK without a ribbon.
    // A failing Invalidate raises ComError.
    HRESULT InvalidateRibbon();

    // ---- variable names ----------------------------------------------------
    VarClass ClassifyVarName(const std::string& name);
    bool IsVectorLengthName(const std::string& name);
    void BuildVarNameList();
    void SelectCurrentVar(const std::string& name);
    void SetComboText(const std::string& name);

    // ---- cell marking ------------------------------------------------------
    void MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass);
    // The same within a command, describing from what the command has read.
    void MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass, BlockReads& reads);

    // ---- ribbon callbacks --------------------------------------------------
    void OnLoad(IDispatch* ribbonUI);
    long GetItemCount();
    // The item's text; false leaves the label untouched.
    bool GetItemLabel(long index, std::string& label);
    void OnChange(const std::string& text);
    // Binds the combo box text to the active cell; warns when that fails.
    void ApplyComboText();
    HRESULT ButtonClicked(IDispatch* control);
    bool GetButtonLabel(IDispatch* control, std::string& label);
    bool GetScreenTip(IDispatch* control, std::string& tip);
    bool GetSuperTip(IDispatch* control, std::string& tip);
    HRESULT GetImage(IDispatch* control, IPictureDisp** picture);

    // ---- the button commands -----------------------------------------------
    void CmdDefine();
    void CmdCancel();
    void CmdDelete();
    void CmdRefresh();
    void CmdChanged();
    void CmdHelp();

    // ---- binding and the wizard --------------------------------------------
    // False only when Excel refused the name for the cell or marking failed.
    bool DefineVarAtActiveCell(const std::string& name);
    HRESULT LaunchVarDefWizard();
    // Asks the wizard to close and disconnects its event sink; the wizard
    // object is kept for the next launch.
    void CloseVarDefWizard();

    // ---- the simulator's requests ------------------------------------------
    // The toolbar object of the active workbook; the add-in never makes one.
    CToolBarMacros* FindWorkbookToolBar();
    // Raises the Excel error that ends the marking, and a failed ribbon refresh.
    void UpdateVarCell(ISimNode* mainNode, const std::string& name, const xl::Range& range,
                       VARIANT_BOOL toolBarOnly);

    // ---- the controller's state, in declaration order ----------------------
    std::string m_strHelpFile;
    xl::Application m_pApplication;
    ComPtr<ISimNodeList> m_pInputList;
    ComPtr<ISimNodeList> m_pVarTypeList;
    ComPtr<ISimNodeList> m_pReadVarList;
    ComPtr<ISimNodeList> m_pWriteVarList;
    ComPtr<ISimNodeList> m_pScaleList;
    ComPtr<ISimNode> m_pMainNode;
    ComPtr<ISimNode> m_pTopNode;
    ComPtr<IDispatch> m_pAddIn;
    ComPtr<IVarDefWizard> m_pDefVarWizard;
    ComPtr<IRibbonUI> m_pRibbonUI;
    DWORD m_dwWizardCookie = 0;
    std::vector<VarTypeEntry> m_vecVarTypes;
    std::string m_strCellVarName;
    std::map<std::string, std::unique_ptr<CToolBarMacros>> m_mapToolBarMacros;
    std::vector<std::string> m_arrVarNames;
    std::string m_strComboText;
    std::int32_t m_nEnabled = 0;
    ComPtr<IDispatch> m_pHelpLauncher;
    std::string m_strHelpRoot;
    std::string m_strHelpTopic;

    // The wizard's event sink while it is connected to the wizard. The sink
    // points back at this controller, which unbinds it before it goes, so
    // that an event the wizard raises later finds no controller.
    ComPtr<CVarDefEvents> m_pWizardSink;

private:
    // What one command reads of the attached block; a fresh one per command.
    BlockReads AttachedBlockReads() const;
    // Cancel's work; true when the active cell's Name was deleted.
    bool CancelCellBinding();
    void ReleaseBlockLists();
    void ShowGroup(bool shown);
    void ShowForActiveSheet(const xl::Worksheet& sheet, bool emptyWhenNoCell);
    void SelectActiveCellVar(bool emptyWhenNoCell);
    void ActivateBlockWorkbook(const std::string& workbookFullName);
    bool ConnectWizardSink();
    void DisconnectWizardSink();
    // The help launcher's parts of attachment and shutdown.
    void SetUpHelp();
    void CloseHelpLauncher();
};

}  // namespace vx
