#include "controller/VelXl.h"

#include "catalogue/var_types.h"
#include "help/help_launcher.h"
#include "help/install_paths.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/sim_node.h"
#include "variables/excel_names.h"
#include "variables/var_def_events.h"

#include <utility>

namespace vx {
namespace {

constexpr char kHelpFileName[] = "xlcalcguide.chm";

}  // namespace

CVelXl::CVelXl(IDispatch* application, IDispatch* addIn)
    : m_pApplication(xl::Application::Query(application)), m_pAddIn(addIn) {}

CVelXl::~CVelXl() {
    m_mapToolBarMacros.clear();
    m_pRibbonUI = nullptr;
    CloseHelpLauncher();
    // The wizard goes with the members without disconnecting its sink; the
    // sink no longer reaches this controller.
    if (m_pWizardSink) m_pWizardSink->Unbind();
}

// ---- block attachment -----------------------------------------------------

void CVelXl::AttachBlock(ISimNode* topNode, ISimNode* mainNode, const std::string& workbookFullName) {
    const std::uint64_t attachment = ++m_nAttachments;
    std::shared_ptr<const AttachedBlock> block = AttachedBlock::Read(topNode, mainNode, m_nodeRoad);
    // Reading the block let calls in: a hand-over, a re-attachment or a
    // release that came meanwhile is the later word.
    if (attachment != m_nAttachments) return;
    // Without an "Input" child the lists of an earlier block would no longer
    // describe the attached one, so they go with it. The block replaced goes
    // last, when this attachment is done.
    const std::shared_ptr<const AttachedBlock> replaced = std::exchange(m_pBlock, block);
    if (!block->HasInput()) return;

    m_strHelpFile = GetInstallDir(kRegVersion) + kHelpFileName;
    DebugOut("help file: " + m_strHelpFile);

    if (!block->TypesRead()) return;
    ActivateBlockWorkbook(workbookFullName);
    SetUpHelp();
}

void CVelXl::ActivateBlockWorkbook(const std::string& workbookFullName) {
    if (xl::Workbook workbook = BlockWorkbook(m_pApplication, workbookFullName)) WorkbookActivate(workbook);
}

// ---- workbook, sheet and selection changes ---------------------------------

void CVelXl::WorkbookActivate(const xl::Workbook& workbook) {
    DebugOut("CVelXl::WorkbookActivate\n");
    ShowForActiveSheet(xl::Worksheet::Query(workbook.ActiveSheet().Get()), false);
}

void CVelXl::WorkbookSheetActivate(const xl::Worksheet& worksheet) {
    DebugOut("CVelXl::WorkbookSheetActivate\n");
    ShowForActiveSheet(worksheet, true);
}

// The group is shown, with the active cell's variable name, exactly when the
// active sheet is the first worksheet.
void CVelXl::ShowForActiveSheet(const xl::Worksheet& sheet, bool emptyWhenNoCell) {
    if (sheet && sheet.Index() == 1) {
        ShowGroup(true);
        SelectActiveCellVar(emptyWhenNoCell);
    } else {
        ShowGroup(false);
    }
}

void CVelXl::SheetSelectionChange(const xl::Range& range) {
    if (!range) return;
    SelectCurrentVar(CellVarName(range));
}

void CVelXl::ShowGroup(bool shown) {
    const std::int32_t enabled = shown ? 1 : 0;
    if (m_nEnabled == enabled) return;
    m_nEnabled = enabled;
    InvalidateRibbon();
}

// Shows the active cell's variable name. A workbook activation without an
// active cell leaves the combo text as it is; a sheet activation shows an
// empty name then, and also when the active cell cannot be read.
void CVelXl::SelectActiveCellVar(bool emptyWhenNoCell) {
    xl::Range cell;
    if (emptyWhenNoCell) {
        SwallowComError([&] { cell = m_pApplication.ActiveCell(); });
        SelectCurrentVar(cell ? CellVarName(cell) : std::string());
        return;
    }
    cell = m_pApplication.ActiveCell();
    if (cell) SelectCurrentVar(CellVarName(cell));
}

// ---- release and the ribbon -----------------------------------------------

// The block is let go before the wizard is closed: closing it calls out, and
// an attachment that comes in meanwhile must find no block to release after
// it. The block's nodes go last, when this release is done.
void CVelXl::ReleasePointers() {
    ++m_nAttachments;
    const std::shared_ptr<const AttachedBlock> released = std::move(m_pBlock);
    m_pBlock = nullptr;
    if (m_pDefVarWizard) CloseVarDefWizard();
}

HRESULT CVelXl::InvalidateRibbon() {
    if (!m_pRibbonUI) return S_OK;
    return ThrowIfFailed(m_pRibbonUI->Invalidate(), __uuidof(IRibbonUI));
}

// ---- the help launcher ---------------------------------------------------------

// The launcher is made at the first attachment that can make it, and
// initialised until a help root has been found.
void CVelXl::SetUpHelp() {
    if (!m_pHelpLauncher) m_pHelpLauncher = CreateHelpLauncher();
    if (!m_pHelpLauncher || !m_strHelpRoot.empty()) return;
    const std::string root = GetHelpRoot();
    if (!root.empty()) {
        m_strHelpRoot = root;
        m_strHelpTopic = HelpTopicAddress(root);
    }
    InitHelpLauncher(m_pHelpLauncher.Get(), m_strHelpRoot);
}

std::vector<std::string> CVelXl::ToolBarWorkbooks() const {
    std::vector<std::string> names;
    for (const auto& entry : m_mapToolBarMacros) names.push_back(entry.first);
    return names;
}

// Runs in the destructor: when there is no memory to name the method, the
// launcher goes unclosed with the last reference.
void CVelXl::CloseHelpLauncher() {
    if (!m_pHelpLauncher) return;
    try {
        InvokeHelpMethod(m_pHelpLauncher.Get(), kHelpClose, {});
    } catch (const std::bad_alloc&) {
    }
    m_pHelpLauncher = nullptr;
}

}  // namespace vx
