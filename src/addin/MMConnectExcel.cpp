#include "addin/MMConnectExcel.h"

#include "addin/ribbon_document.h"
#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/excel.h"

#include <cstdio>
#include <new>

namespace vx {
namespace {

constexpr TypeLibSource kAddInLibrary{LIBID_VuriRirivIriZaZUDLib, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale, true};
constexpr TypeLibSource kAddInDesignerLibrary{LIBID_AddInDesigner, kAddInDesignerMajor, kAddInDesignerMinor,
                                              LOCALE_NEUTRAL, false};
constexpr TypeLibSource kOfficeLibrary{LIBID_Office, kOfficeMajor, kOfficeMinor, LOCALE_NEUTRAL, false};

std::string OwnProgId() {
    char progId[64];
    std::snprintf(progId, sizeof progId, kProgIdFormat, kAddInVersion);
    return progId;
}

// Writes a text result for Office; the caller frees it.
HRESULT PutText(BSTR* out, const std::string& text) {
    *out = Bstr::FromAnsi(text).Detach();
    return S_OK;
}

}  // namespace

template <>
std::optional<HRESULT> InvokeDirectly<IMMConnectExcel>(IMMConnectExcel& object, DISPID member, WORD flags,
                                                       const DISPPARAMS& params, VARIANT* result) {
    // Exactly Office's call, one control by position; any other shape of the
    // call is the type library's to convert or refuse.
    constexpr DISPID kGetImage = 0x6002000F;
    if (member != kGetImage || !(flags & DISPATCH_METHOD) || params.cNamedArgs != 0 || params.cArgs != 1 ||
        !params.rgvarg || V_VT(&params.rgvarg[0]) != VT_DISPATCH)
        return std::nullopt;
    IPictureDisp* picture = nullptr;
    const HRESULT hr = object.GetImage(V_DISPATCH(&params.rgvarg[0]), &picture);
    if (FAILED(hr)) {
        if (picture) picture->Release();
        return std::nullopt;
    }
    if (result) {
        VariantInit(result);
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = picture;
    } else if (picture) {
        picture->Release();
    }
    return S_OK;
}

CMMConnectExcel::CMMConnectExcel() noexcept
    : TypeLibDispatch<IMMConnectExcel>(kAddInLibrary),
      TypeLibDispatch<_IDTExtensibility2>(kAddInDesignerLibrary),
      TypeLibDispatch<IRibbonExtensibility>(kOfficeLibrary) {}

CMMConnectExcel::~CMMConnectExcel() = default;

HRESULT CMMConnectExcel::CreateInstance(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    CMMConnectExcel* created = new (std::nothrow) CMMConnectExcel();
    if (!created) return E_OUTOFMEMORY;
    // Held across the query, so that a refused query destroys the object.
    ComPtr<IMMConnectExcel> holder(static_cast<IMMConnectExcel*>(created));
    return created->QueryInterface(iid, object);
}

// ---- IUnknown -------------------------------------------------------------------

HRESULT CMMConnectExcel::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IMMConnectExcel))
        *object = static_cast<IMMConnectExcel*>(this);
    else if (iid == __uuidof(_IDTExtensibility2))
        *object = static_cast<_IDTExtensibility2*>(this);
    else if (iid == __uuidof(IRibbonExtensibility))
        *object = static_cast<IRibbonExtensibility*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CMMConnectExcel::AddRef() noexcept { return ++m_nRefCount; }

ULONG CMMConnectExcel::Release() noexcept {
    const ULONG count = --m_nRefCount;
    if (count == 0) {
        // The member lock goes before the base parts drop their type
        // information; this one is held until the last part is gone.
        ModuleLock whileDestroyed;
        delete this;
    }
    return count;
}

HRESULT CMMConnectExcel::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
    return iid == __uuidof(IMMConnectExcel) ? S_OK : S_FALSE;
}

// ---- _IDTExtensibility2 ------------------------------------------------------------

// A failing Excel call ends the connection where it happened and is answered
// with its own HRESULT; what was done before it stays done.
HRESULT CMMConnectExcel::OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch*,
                                      SAFEARRAY** custom) noexcept {
    if (!Application) return E_POINTER;
    return ComBoundary([&] {
        m_pApplication = ComPtr<IDispatch>(Application);
        PublishToAddInEntry();
        if (!m_pVelXl) m_pVelXl = std::make_shared<CVelXl>(Application, m_pAddIn.Get());
        if (ConnectMode != ext_cm_Startup) return OnStartupComplete(custom);
        return S_OK;
    });
}

// Sets this object as the Object of the add-in's own entry in Excel's COM
// add-in collection, where the simulator looks for it.
void CMMConnectExcel::PublishToAddInEntry() {
    xl::Application application = xl::Application::Query(m_pApplication.Get());
    if (!application) throw ComError(E_NOINTERFACE, IID_ExcelApplication);
    xl::COMAddIns addIns = application.GetCOMAddIns();
    const long count = addIns.Count();
    const std::string progId = OwnProgId();
    for (long i = 1; i <= count; ++i) {
        xl::COMAddIn entry = addIns.Item(i);
        if (!AnsiEqualIgnoringCase(entry.ProgId(), progId)) continue;
        entry.PutObject(static_cast<IMMConnectExcel*>(this));
        // The published object keeps itself alive for the rest of the
        // process: this reference is never given back.
        AddRef();
        m_pAddIn = entry.GetObject();
        return;
    }
}

HRESULT CMMConnectExcel::OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) noexcept {
    // At host shutdown Excel calls OnBeginShutdown itself.
    if (RemoveMode != ext_dm_HostShutdown) OnBeginShutdown(custom);
    m_pApplication.Reset();
    return S_OK;
}

HRESULT CMMConnectExcel::OnAddInsUpdate(SAFEARRAY**) noexcept { return E_NOTIMPL; }

HRESULT CMMConnectExcel::OnStartupComplete(SAFEARRAY**) noexcept {
    if (m_pAppEventListener) return S_OK;
    return ComBoundary([&] {
        CAppEventListener* listener = new CAppEventListener(m_pVelXl);
        m_pAppEventListener = ComPtr<CAppEventListener>(listener);
        m_pAppEventListener->AttachToSource(m_pApplication.Get());
        return S_OK;
    });
}

HRESULT CMMConnectExcel::OnBeginShutdown(SAFEARRAY**) noexcept {
    LetGoOfListenerAndController();
    return S_OK;
}

// The listener goes first, so that no event reaches a controller that is
// going. Both fields are empty before anything is let go: detaching and
// releasing call out, and a call that comes in meanwhile finds neither. A
// call still running further up the stack holds its own references, so the
// listener and the controller go when the last of them returns; the
// listener's and the wizard sink's weak references to the controller then
// lead nowhere.
void CMMConnectExcel::LetGoOfListenerAndController() noexcept {
    const ComPtr<CAppEventListener> listener = std::move(m_pAppEventListener);
    m_pAppEventListener = nullptr;
    const std::shared_ptr<CVelXl> controller = std::move(m_pVelXl);
    m_pVelXl = nullptr;
    if (listener) listener->DetachFromSource();
}

// ---- IRibbonExtensibility ---------------------------------------------------------------

// Every ribbon that Excel asks about gets the same document.
HRESULT CMMConnectExcel::GetCustomUI(BSTR, BSTR* RibbonXml) noexcept {
    if (!RibbonXml) return E_POINTER;
    *RibbonXml = SysAllocString(kRibbonDocument);
    return *RibbonXml ? S_OK : E_OUTOFMEMORY;
}

// ---- IMMConnectExcel: the simulator's methods -----------------------------------------

// Every method below works with its own references to the listener and the
// controller, taken at its start: a node call or message box further down
// lets the simulator's CEReleasePointers (or Excel's shutdown) in, which
// empties the add-in's fields.

HRESULT CMMConnectExcel::CESetExcelBlockNodes(ISimNode* topnode, ISimNode* mainnode, BSTR* bsName) noexcept {
    if (!bsName) return E_POINTER;
    const ComPtr<CAppEventListener> listener = m_pAppEventListener;
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    // Before start-up completes, or after shutdown, the nodes have nowhere to go.
    if (!listener || !controller) return E_FAIL;
    return ComBoundary([&] {
        const std::string key = ToAnsi(*bsName);
        // The nodes of an earlier hand-over go when this one is done.
        CAppEventListener::RemovedNodes earlier;
        listener->RemoveWorkBkFromListGivenName(key, &earlier);
        if (mainnode) {
            DebugOut("CESetExcelBlockNodes:: Adding WorkBookName\n");
            DebugOutF("CESetExcelBlockNodes %s\n", key.c_str());
            listener->m_mapMainNodes[key] = ComPtr<ISimNode>(mainnode);
        }
        if (topnode) listener->m_mapTopNodes[key] = ComPtr<ISimNode>(topnode);
        if (mainnode) controller->AttachBlock(topnode, mainnode, key);
        return S_OK;
    });
}

HRESULT CMMConnectExcel::GetBlockMainNode(BSTR bsName, ISimNode** pNode) noexcept {
    if (!pNode || SysStringLen(bsName) == 0) return E_INVALIDARG;
    const ComPtr<CAppEventListener> listener = m_pAppEventListener;
    return ComBoundary([&] {
        if (!listener) return S_OK;
        if (ComPtr<ISimNode> node = listener->MainNodeFor(ToAnsi(bsName))) *pNode = node.Detach();
        return S_OK;
    });
}

HRESULT CMMConnectExcel::SetNewVarName(BSTR bsName) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return E_FAIL;
    if (SysStringLen(bsName) == 0) return E_INVALIDARG;
    return ComBoundary([&] {
        // Whatever the binding reports, a ribbon refresh that failed after it
        // included, is not the simulator's concern.
        const std::string name = ToAnsi(bsName);
        SwallowComError([&] { controller->DefineVarAtActiveCell(name); });
        return S_OK;
    });
}

HRESULT CMMConnectExcel::UpdateExcel(BSTR bsBlockName, BSTR bsName, IUnknown* pRange,
                                     VARIANT_BOOL bToolBarUpdateOnly) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    const ComPtr<CAppEventListener> listener = m_pAppEventListener;
    if (!controller || !listener) return E_FAIL;
    return ComBoundary([&] {
        if (bToolBarUpdateOnly == VARIANT_TRUE) {
            if (!controller->FindWorkbookToolBar()) return E_FAIL;
            controller->InvalidateRibbon();
            return S_OK;
        }
        if (SysStringLen(bsBlockName) == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        xl::Range range;
        if (pRange) range = xl::Range::Wrap(QueryAs<IDispatch>(pRange, IID_ExcelRange, &hr));
        ComPtr<ISimNode> mainNode = listener->MainNodeFor(ToAnsi(bsBlockName));
        controller->UpdateVarCell(mainNode.Get(), ToAnsi(bsName), range, bToolBarUpdateOnly);
        return hr;
    });
}

HRESULT CMMConnectExcel::CEReleasePointers() noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    HRESULT hr = S_OK;
    if (controller) hr = ComBoundary([&] {
        controller->ReleasePointers();
        return S_OK;
    });
    // Everything goes, also when the block could not be released cleanly.
    LetGoOfListenerAndController();
    return hr;
}

// ---- IMMConnectExcel: the ribbon callbacks ---------------------------------------------
//
// Without a controller (before OnConnection, after shutdown) every callback
// succeeds and writes nothing.

// A text callback: nothing without a controller; otherwise the controller's
// text when it has one for the call, and the out value untouched when not.
template <class Answer>
HRESULT CMMConnectExcel::AnswerText(BSTR* out, Answer&& answer) {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    if (!out) return E_POINTER;
    return ComBoundary([&] {
        std::string text;
        return answer(*controller, text) ? PutText(out, text) : S_OK;
    });
}

HRESULT CMMConnectExcel::OnLoad(IDispatch* ribbonUI) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    return ComBoundary([&] {
        controller->OnLoad(ribbonUI);
        return S_OK;
    });
}

HRESULT CMMConnectExcel::ButtonClicked(IDispatch* ribbon) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    return ComBoundary([&] {
        controller->ButtonClicked(ribbon);
        return S_OK;
    });
}

HRESULT CMMConnectExcel::GetButtonLabel(IDispatch* ribbon, BSTR* bsLabel) noexcept {
    return AnswerText(bsLabel, [&](CVelXl& controller, std::string& label) {
        return controller.GetButtonLabel(ribbon, label);
    });
}

HRESULT CMMConnectExcel::GetEnabled(IDispatch*, VARIANT_BOOL* enabled) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    if (!enabled) return E_POINTER;
    *enabled = controller->GetEnabled();
    return S_OK;
}

HRESULT CMMConnectExcel::GetItemLabel(IDispatch*, LONG index, BSTR* label) noexcept {
    return AnswerText(label, [&](CVelXl& controller, std::string& text) {
        return controller.GetItemLabel(index, text);
    });
}

HRESULT CMMConnectExcel::GetItemCount(IDispatch*, LONG* count) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    if (!count) return E_POINTER;
    return ComBoundary([&] {
        *count = controller->GetItemCount();
        return S_OK;
    });
}

HRESULT CMMConnectExcel::GetText(IDispatch*, BSTR* label) noexcept {
    return AnswerText(label, [](CVelXl& controller, std::string& text) {
        text = controller.GetText();
        return true;
    });
}

HRESULT CMMConnectExcel::OnChange(IDispatch*, BSTR bstext) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    return ComBoundary([&] {
        // The text is stored and applied; a ribbon refresh that fails
        // afterwards does not make the change fail for Office.
        const std::string text = ToAnsi(bstext);
        SwallowComError([&] { controller->OnChange(text); });
        return S_OK;
    });
}

HRESULT CMMConnectExcel::GetScreenTip(IDispatch* ribbon, BSTR* bsLabel) noexcept {
    return AnswerText(bsLabel, [&](CVelXl& controller, std::string& tip) {
        return controller.GetScreenTip(ribbon, tip);
    });
}

HRESULT CMMConnectExcel::GetSuperTip(IDispatch* ribbon, BSTR* bsLabel) noexcept {
    return AnswerText(bsLabel, [&](CVelXl& controller, std::string& tip) {
        return controller.GetSuperTip(ribbon, tip);
    });
}

HRESULT CMMConnectExcel::GetImage(IDispatch* RibbonControl, IPictureDisp** ppdispImage) noexcept {
    const std::shared_ptr<CVelXl> controller = m_pVelXl;
    if (!controller) return S_OK;
    if (!ppdispImage) return E_POINTER;
    return ComBoundary([&] {
        // A control without a picture answers none; Office then shows none.
        controller->GetImage(RibbonControl, ppdispImage);
        return S_OK;
    });
}

}  // namespace vx
