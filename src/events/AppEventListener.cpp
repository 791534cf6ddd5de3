#include "events/AppEventListener.h"

#include "controller/VelXl.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/event_args.h"

namespace vx {
namespace {

bool IsSimulatorOwnWorkbook(const std::string& name) { return AnsiEqualIgnoringCase(name, kSimulatorOwnWorkbook); }

}  // namespace

CAppEventListener::CAppEventListener(std::weak_ptr<CVelXl> velXl) noexcept : m_pVelXl(std::move(velXl)) {}

CAppEventListener::~CAppEventListener() = default;

// ---- IUnknown ---------------------------------------------------------------

HRESULT CAppEventListener::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ExcelAppEvents || iid == IID_ExcelAppEventsAlt) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CAppEventListener::AddRef() noexcept { return static_cast<ULONG>(++m_nRefCount); }

ULONG CAppEventListener::Release() noexcept {
    const LONG count = --m_nRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---- IDispatch ----------------------------------------------------------------

HRESULT CAppEventListener::GetTypeInfoCount(UINT* count) noexcept {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CAppEventListener::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CAppEventListener::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept { return E_NOTIMPL; }

// The handler of an event, reading its arguments in the event's declared
// order; none for an event that the add-in does not follow. Each object
// argument is held until its handler returns.
CAppEventListener::EventHandler CAppEventListener::HandlerFor(DISPID member) noexcept {
    namespace ev = dispid::appevents;
    using Args = const EventArguments&;
    switch (member) {
    case ev::WindowActivate:
        return [](CAppEventListener& l, Args a) { l.HandleWindowActivate(a.Object(0).Get(), a.Object(1).Get()); };
    case ev::SheetSelectionChange:
        return [](CAppEventListener& l, Args a) {
            l.HandleSheetSelectionChange(a.Object(0).Get(), a.Object(1).Get());
        };
    case ev::SheetActivate: return [](CAppEventListener& l, Args a) { l.HandleSheetActivate(a.Object(0).Get()); };
    case ev::SheetDeactivate:
        return [](CAppEventListener& l, Args a) { l.HandleSheetDeactivate(a.Object(0).Get()); };
    case ev::SheetChange:
        return [](CAppEventListener& l, Args a) { l.HandleSheetChange(a.Object(0).Get(), a.Object(1).Get()); };
    case ev::NewWorkbook: return [](CAppEventListener& l, Args a) { l.HandleNewWorkbook(a.Object(0).Get()); };
    case ev::WorkbookActivate:
        return [](CAppEventListener& l, Args a) { l.HandleWorkbookActivate(a.Object(0).Get()); };
    case ev::WorkbookDeactivate:
        return [](CAppEventListener& l, Args a) { l.HandleWorkbookDeActivate(a.Object(0).Get()); };
    case ev::WorkbookBeforeClose:
        return [](CAppEventListener& l, Args a) { l.HandleBeforeWorkbookClose(a.Object(0).Get(), a.BoolReference(1)); };
    default: return nullptr;
    }
}

HRESULT CAppEventListener::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                  UINT*) noexcept {
    const EventHandler handler = HandlerFor(member);
    if (!handler) return S_OK;
    if (!params) return E_POINTER;
    if (member == dispid::appevents::WorkbookBeforeClose && params->cArgs > 2) return E_INVALIDARG;

    // The handlers may lead Excel to call back in; the listener stays alive
    // until the event is handled (each handler holds the controller itself).
    ComPtr<CAppEventListener> self(this);
    // Excel does not act on a sink's answer. A handler that ends with an error
    // of Excel's (or runs out of memory) has already done what it could; the
    // event is answered S_OK like every other, so that nothing escapes.
    try {
        handler(*this, EventArguments(*params));
    } catch (...) {
    }
    return S_OK;
}

// ---- attaching to Excel -------------------------------------------------------

void CAppEventListener::AttachToSource(IDispatch* application) {
    DebugOut("CAppEventListener::AttachToSource\n");
    if (!application) return;
    ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(application);
    if (!container) return;
    if (!FindPoint(container.Get(), IID_ExcelAppEvents) && !FindPoint(container.Get(), IID_ExcelAppEventsAlt))
        return;
    // A failed Advise leaves the listener deaf but harmless; Excel's refusal is
    // not the add-in's to report.
    m_pConnectionPoint->Advise(static_cast<IDispatch*>(this), &m_dwCookie);
}

bool CAppEventListener::FindPoint(IConnectionPointContainer* container, const IID& events) {
    if (FAILED(container->FindConnectionPoint(events, m_pConnectionPoint.Put()))) m_pConnectionPoint.Reset();
    return static_cast<bool>(m_pConnectionPoint);
}

void CAppEventListener::DetachFromSource() noexcept {
    DebugOut("CAppEventListener::DetachFromSource\n");
    if (!m_pConnectionPoint) return;
    m_pConnectionPoint->Unadvise(m_dwCookie);
    m_pConnectionPoint.Reset();
}

// ---- the workbook list ----------------------------------------------------------

int CAppEventListener::RemoveWorkBkFromList(const xl::Workbook& workbook, RemovedNodes* removed) {
    DebugOut("CAppEventListener::RemoveWorkBkFromList\n");
    const std::string key = workbook.FullName();
    DebugOutF("Workbook FullName %s\n", key.c_str());
    return RemoveWorkBkFromListGivenName(key, removed);
}

// The nodes are released when both maps are without them, and no earlier
// than the caller wants.
int CAppEventListener::RemoveWorkBkFromListGivenName(const std::string& key, RemovedNodes* removed) {
    DebugOut("CAppEventListener::RemoveWorkBkFromListGivenName\n");
    RemovedNodes taken;
    int result = 0;
    const bool listed = m_mapMainNodes.count(key) != 0;
    taken.main = TakeOut(m_mapMainNodes, key);
    if (listed) {
        DebugOutF("Removed Workbook %s found in the collection\n", key.c_str());
        result = 1;
    }
    taken.top = TakeOut(m_mapTopNodes, key);
    if (removed) *removed = std::move(taken);
    return result;
}

ComPtr<ISimNode> CAppEventListener::TakeOut(NodeMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    ComPtr<ISimNode> node = std::move(it->second);
    map.erase(it);
    return node;
}

ComPtr<ISimNode> CAppEventListener::NodeFor(const NodeMap& map, const std::string& key) {
    auto it = map.find(key);
    return it != map.end() ? it->second : nullptr;
}

bool CAppEventListener::WorkBKInList(const xl::Workbook& workbook) {
    if (!workbook) return false;
    return m_mapMainNodes.count(workbook.FullName()) != 0;
}

bool CAppEventListener::SheetInList(const xl::Worksheet& worksheet) {
    if (!worksheet) return false;
    xl::Workbook parent = xl::Workbook::Query(worksheet.Parent().Get());
    return parent && WorkBKInList(parent);
}

// ---- the handlers -------------------------------------------------------------

void CAppEventListener::HandleWorkbookActivate(IUnknown* wb) {
    DebugOut("CAppEventListener::HandleWorkbookActivate\n");
    xl::Workbook workbook = xl::Workbook::Query(wb);
    if (!workbook) return;
    if (IsSimulatorOwnWorkbook(workbook.Name())) return;
    if (SavedWorkBks() == 0) {
        DebugOut("CAppEventListener::HandleWorkbookActivate - Exiting SavedWorkBks is zero\n");
        return;
    }
    static constexpr char kNotInList[] = "CAppEventListener::HandleWorkbookActivate - Exiting WorkBKInList not in the List\n";
    if (!WorkBKInList(workbook)) {
        DebugOut(kNotInList);
        return;
    }
    ComPtr<IDispatch> activeSheet;
    if (!SwallowComError([&] { activeSheet = workbook.ActiveSheet(); })) {
        DebugOut(kNotInList);
        return;
    }
    xl::Worksheet worksheet = xl::Worksheet::Query(activeSheet.Get());
    if (!worksheet) return;
    if (!SwallowComError([&] { worksheet.Index(); })) {
        DebugOut("CAppEventListener::HandleWorkbookActivate - Exiting get_Index failed\n");
        return;
    }
    const std::shared_ptr<CVelXl> controller = m_pVelXl.lock();
    if (!controller) {
        DebugOut("CAppEventListener::HandleWorkbookActivate - Exiting m_pVelXl is NULL\n");
        return;
    }
    const std::string key = workbook.FullName();
    ComPtr<ISimNode> mainNode = MainNodeFor(key);
    if (!mainNode) return;
    ComPtr<ISimNode> topNode = NodeFor(m_mapTopNodes, key);
    controller->AttachBlock(topNode.Get(), mainNode.Get(), key);
}

void CAppEventListener::HandleSheetActivate(IUnknown* sh) {
    DebugOut("HandleSheetActivate::HandleSheetActivate\n");
    if (SavedWorkBks() == 0) return;
    xl::Worksheet worksheet = xl::Worksheet::Query(sh);
    if (!SheetInList(worksheet)) return;
    if (const std::shared_ptr<CVelXl> controller = m_pVelXl.lock()) controller->WorkbookSheetActivate(worksheet);
}

void CAppEventListener::HandleSheetSelectionChange(IUnknown* sh, IUnknown* target) {
    DebugOut("CAppEventListener::HandleSheetSelectionChange\n");
    xl::Worksheet worksheet = xl::Worksheet::Query(sh);
    if (!SheetInList(worksheet)) return;
    if (const std::shared_ptr<CVelXl> controller = m_pVelXl.lock())
        controller->SheetSelectionChange(xl::Range::Query(target));
}

void CAppEventListener::HandleWindowActivate(IUnknown* wb, IUnknown*) {
    DebugOut("CAppEventListener::HandleWindowActivate\n");
    xl::Workbook workbook = xl::Workbook::Query(wb);
    const std::shared_ptr<CVelXl> controller = m_pVelXl.lock();
    if (controller && workbook && WorkBKInList(workbook)) controller->InvalidateRibbon();
}

void CAppEventListener::HandleBeforeWorkbookClose(IUnknown* wb, VARIANT_BOOL*) {
    DebugOut("CAppEventListener::HandleBeforeWorkbookClose\n");
    if (SavedWorkBks() == 0) return;
    xl::Workbook workbook = xl::Workbook::Query(wb);
    if (!workbook) return;
    // The add-in never stops a workbook from closing: Cancel stays as it is.
    // The workbook's nodes go once the block is released, if it is.
    RemovedNodes removed;
    if (RemoveWorkBkFromList(workbook, &removed) != 1 || SavedWorkBks() != 0) return;
    if (const std::shared_ptr<CVelXl> controller = m_pVelXl.lock()) controller->ReleasePointers();
}

void CAppEventListener::HandleSheetChange(IUnknown*, IUnknown*) { DebugOut("CAppEventListener::HandleSheetChange\n"); }

void CAppEventListener::HandleSheetDeactivate(IUnknown*) { DebugOut("CAppEventListener::HandleSheetDeactivate\n"); }

void CAppEventListener::HandleWorkbookDeActivate(IUnknown*) { DebugOut("HandleWorkbookDeActivate\n"); }

void CAppEventListener::HandleNewWorkbook(IUnknown*) { DebugOut("CAppEventListener::HandleNewWorkbook\n"); }

}  // namespace vx
