// The workbook controller: the one object that holds the attached Calculator
// block, the ribbon's state, the wizard connection and the help state, and
// that answers the ribbon callbacks and runs the commands.
//
// The add-in object owns it by shared ownership; the application event
// listener and the wizard's event sink hold weak references and take a strong
// one for the length of each call. Every node call and every message box lets
// other calls in (the simulator's, Excel's events, the wizard's), so each
// operation works with what it took at its start: its own reference to the
// attached block (AttachedBlock) and copies of the names it acts on. A later
// step that depends on the world after such a call reads it again.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/var_types.h"
#include "controller/attached_block.h"
#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/identities.h"
#include "platform/office.h"
#include "platform/sim_node.h"
#include "platform/wizard.h"
#include "variables/var_names.h"

namespace vx {

// A toolbar macro object per workbook. The add-in never creates one; the map
// that holds them only answers lookups with none.
class CToolBarMacros {};

class CVarDefEvents;

class CVelXl : public std::enable_shared_from_this<CVelXl> {
public:
    CVelXl(IDispatch* application, IDispatch* addIn);
    ~CVelXl();
    CVelXl(const CVelXl&) = delete;
    CVelXl& operator=(const CVelXl&) = delete;

    // ---- block attachment and Excel's workbook events ----------------------
    // Reads the block and attaches it, unless another attachment or a release
    // came in while it was read: the later one stands.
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

    // ---- ribbon callbacks --------------------------------------------------
    void OnLoad(IDispatch* ribbonUI);
    // VARIANT_TRUE while the group is shown, for every control.
    VARIANT_BOOL GetEnabled() const noexcept { return m_nEnabled == 1 ? VARIANT_TRUE : VARIANT_FALSE; }
    long GetItemCount();
    // The item's text; false leaves the label untouched.
    bool GetItemLabel(long index, std::string& label);
    std::string GetText() const { return m_strComboText; }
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
    bool DefineVarAtActiveCell(std::string name);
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

    // The road on which the blocks attached from now on, and the update
    // requests, fetch their list elements (the benchmark compares the two).
    void UseNodeRoad(sim::NodeRoad road) noexcept { m_nodeRoad = road; }

    // ---- read only, what no interface of Office, Excel or the simulator
    // shows: for tests and the benchmark ---------------------------------------
    // The attached block; null without one.
    std::shared_ptr<const AttachedBlock> Attached() const noexcept { return m_pBlock; }
    const std::string& CurrentCellVarName() const noexcept { return m_strCellVarName; }
    const std::string& HelpFile() const noexcept { return m_strHelpFile; }
    const std::string& HelpTopic() const noexcept { return m_strHelpTopic; }
    IDispatch* AddInObject() const noexcept { return m_pAddIn.Get(); }
    // The wizard object, null until the first launch made it.
    IVarDefWizard* DefVarWizard() const noexcept { return m_pDefVarWizard.Get(); }
    // The workbook names that toolbar lookups have remembered.
    std::vector<std::string> ToolBarWorkbooks() const;

private:
    // Cancel's work; true when the active cell's Name was deleted.
    bool CancelCellBinding();
    // Marking within a command, from what it has read of its block.
    void MarkCellForVar(const std::string& name, const xl::Range& range, VarClass varClass,
                        const AttachedBlock* block, BlockReads& reads);
    // The text a length cell's comment starts with, for a class that needs it.
    static std::string LengthPrefixFor(VarClass varClass);
    void ShowGroup(bool shown);
    void ShowForActiveSheet(const xl::Worksheet& sheet, bool emptyWhenNoCell);
    void SelectActiveCellVar(bool emptyWhenNoCell);
    void ActivateBlockWorkbook(const std::string& workbookFullName);
    bool ConnectWizardSink();
    void DisconnectWizardSink();
    // The help launcher's parts of attachment and shutdown.
    void SetUpHelp();
    void CloseHelpLauncher();

    // ---- the controller's state, in declaration order ----------------------
    std::string m_strHelpFile;
    xl::Application m_pApplication;
    // The attached block: m_pInputList, m_pVarTypeList, m_pReadVarList,
    // m_pWriteVarList, m_pScaleList, m_pMainNode, m_pTopNode and
    // m_vecVarTypes, as one object.
    std::shared_ptr<const AttachedBlock> m_pBlock;
    ComPtr<IDispatch> m_pAddIn;
    ComPtr<IVarDefWizard> m_pDefVarWizard;
    ComPtr<IRibbonUI> m_pRibbonUI;
    DWORD m_dwWizardCookie = 0;
    std::string m_strCellVarName;
    std::map<std::string, std::unique_ptr<CToolBarMacros>> m_mapToolBarMacros;
    std::vector<std::string> m_arrVarNames;
    std::string m_strComboText;
    std::int32_t m_nEnabled = 0;
    ComPtr<IDispatch> m_pHelpLauncher;
    std::string m_strHelpRoot;
    std::string m_strHelpTopic;

    // The wizard's event sink while it is connected to the wizard. It reaches
    // this controller through a weak reference, and is unbound before the
    // wizard is asked to close, so that an event the wizard raises from then
    // on finds no controller.
    ComPtr<CVarDefEvents> m_pWizardSink;
    // Counts the closings of the wizard: a launch that a closing overtook
    // while it called the wizard stops.
    std::uint64_t m_nWizardClosings = 0;
    // Counts the attachments and releases begun: an attachment that a later
    // one (or a release) overtook while it read its block stops.
    std::uint64_t m_nAttachments = 0;
    // Counts the names shown (SelectCurrentVar, SetComboText): a binding
    // whose own name was overtaken by another shown meanwhile leaves that one.
    std::uint64_t m_nNamesShown = 0;
    sim::NodeRoad m_nodeRoad = sim::kDefaultNodeRoad;
};

}  // namespace vx
