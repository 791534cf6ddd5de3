#include "addin/MMConnectExcel.h"

#include "addin/ribbon_document.h"
#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/diagnostics.h"
#include "platform/excel.h"

#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <new>
#include <utility>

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

// The DISPIDs of IMMConnectExcel, as its declaration in the type library
// gives them.
namespace callback {
constexpr DISPID OnLoad = 0x60020005, ButtonClicked = 0x60020006, GetButtonLabel = 0x60020007,
                 GetEnabled = 0x60020008, GetItemLabel = 0x60020009, GetItemCount = 0x6002000A,
                 GetText = 0x6002000B, OnChange = 0x6002000C, GetScreenTip = 0x6002000D, GetSuperTip = 0x6002000E,
                 GetImage = 0x6002000F;
}

struct NamedMember {
    const wchar_t* name;
    DISPID id;
};

// Every method by its name as declared; a name in other letter case, or
// with its parameters' names, is the library's to resolve.
constexpr NamedMember kMembers[] = {
    {L"CESetExcelBlockNodes", 0x60020000}, {L"GetBlockMainNode", 0x60020001},
    {L"SetNewVarName", 0x60020002},        {L"UpdateExcel", 0x60020003},
    {L"CEReleasePointers", 0x60020004},    {L"OnLoad", callback::OnLoad},
    {L"ButtonClicked", callback::ButtonClicked}, {L"GetButtonLabel", callback::GetButtonLabel},
    {L"GetEnabled", callback::GetEnabled},   {L"GetItemLabel", callback::GetItemLabel},
    {L"GetItemCount", callback::GetItemCount}, {L"GetText", callback::GetText},
    {L"OnChange", callback::OnChange},       {L"GetScreenTip", callback::GetScreenTip},
    {L"GetSuperTip", callback::GetSuperTip}, {L"GetImage", callback::GetImage},
};

// What a ribbon callback answered: its HRESULT and its [retval], owned here
// until it is handed on.
struct CallbackAnswer {
    HRESULT hr = S_OK;
    BSTR text = nullptr;
    VARIANT_BOOL flag = VARIANT_FALSE;
    LONG number = 0;
    IPictureDisp* picture = nullptr;

    CallbackAnswer() = default;
    CallbackAnswer(const CallbackAnswer&) = delete;
    CallbackAnswer& operator=(const CallbackAnswer&) = delete;
    ~CallbackAnswer() {
        SysFreeString(text);
        if (picture) picture->Release();
    }
};

// An IMMConnectExcel that gives, once, the answer a callback already gave:
// the type library's dispatcher makes its own answer to a callback that did
// not answer S_OK from it, as it would have from the callback itself, and
// the callback is not run again. It lives for one call, on the stack.
class RepeatedAnswer final : public IMMConnectExcel, public ISupportErrorInfo {
public:
    explicit RepeatedAnswer(CallbackAnswer& answer) noexcept : m_answer(answer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IMMConnectExcel))
            *object = static_cast<IMMConnectExcel*>(this);
        else if (iid == IID_ISupportErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    // On the stack: its references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == __uuidof(IMMConnectExcel) ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // Never answered directly, so never repeated.
    HRESULT STDMETHODCALLTYPE CESetExcelBlockNodes(ISimNode*, ISimNode*, BSTR*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE GetBlockMainNode(BSTR, ISimNode**) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE SetNewVarName(BSTR) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE UpdateExcel(BSTR, BSTR, IUnknown*, VARIANT_BOOL) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE CEReleasePointers() override { return E_UNEXPECTED; }

    HRESULT STDMETHODCALLTYPE OnLoad(IDispatch*) override { return m_answer.hr; }
    HRESULT STDMETHODCALLTYPE ButtonClicked(IDispatch*) override { return m_answer.hr; }
    HRESULT STDMETHODCALLTYPE OnChange(IDispatch*, BSTR) override { return m_answer.hr; }
    HRESULT STDMETHODCALLTYPE GetButtonLabel(IDispatch*, BSTR* text) override { return Text(text); }
    HRESULT STDMETHODCALLTYPE GetItemLabel(IDispatch*, LONG, BSTR* text) override { return Text(text); }
    HRESULT STDMETHODCALLTYPE GetText(IDispatch*, BSTR* text) override { return Text(text); }
    HRESULT STDMETHODCALLTYPE GetScreenTip(IDispatch*, BSTR* text) override { return Text(text); }
    HRESULT STDMETHODCALLTYPE GetSuperTip(IDispatch*, BSTR* text) override { return Text(text); }
    HRESULT STDMETHODCALLTYPE GetEnabled(IDispatch*, VARIANT_BOOL* flag) override {
        if (flag) *flag = m_answer.flag;
        return m_answer.hr;
    }
    HRESULT STDMETHODCALLTYPE GetItemCount(IDispatch*, LONG* number) override {
        if (number) *number = m_answer.number;
        return m_answer.hr;
    }
    HRESULT STDMETHODCALLTYPE GetImage(IDispatch*, IPictureDisp** picture) override {
        if (picture) *picture = std::exchange(m_answer.picture, nullptr);
        return m_answer.hr;
    }

private:
    HRESULT Text(BSTR* text) {
        if (text) *text = std::exchange(m_answer.text, nullptr);
        return m_answer.hr;
    }

    CallbackAnswer& m_answer;
};

}  // namespace

template <>
std::optional<DISPID> DispidDirectly<IMMConnectExcel>(const wchar_t* name) {
    for (const NamedMember& member : kMembers)
        if (std::wcscmp(member.name, name) == 0) return member.id;
    return std::nullopt;
}

// Exactly Office's calls: a method (with the flags that Office and script
// hosts send), its arguments by position in their declared types. Any other
// shape of the call, and the simulator's methods, are the library's to
// convert or refuse.
template <>
std::optional<HRESULT> InvokeDirectly<IMMConnectExcel>(TypeLibDispatch<IMMConnectExcel>& dispatch,
                                                       const DispatchCall& call) {
    const DISPPARAMS& params = *call.params;
    if ((call.flags != DISPATCH_METHOD && call.flags != (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) ||
        params.cNamedArgs != 0)
        return std::nullopt;
    // The arguments arrive last first.
    auto fits = [&](std::initializer_list<VARTYPE> types) {
        if (params.cArgs != types.size()) return false;
        UINT position = params.cArgs;
        for (VARTYPE type : types)
            if (V_VT(&params.rgvarg[--position]) != type) return false;
        return true;
    };
    const VARTYPE second = call.member == callback::GetItemLabel ? VT_I4
                           : call.member == callback::OnChange   ? VT_BSTR
                                                                 : VT_EMPTY;
    if (!(second == VT_EMPTY ? fits({VT_DISPATCH}) : fits({VT_DISPATCH, second}))) return std::nullopt;
    IDispatch* const control = V_DISPATCH(&params.rgvarg[params.cArgs - 1]);
    const VARIANT& last = params.rgvarg[0];

    IMMConnectExcel& object = dispatch;
    CallbackAnswer answer;
    VARTYPE type = VT_BSTR;  // of the [retval]
    switch (call.member) {
    case callback::OnLoad: answer.hr = object.OnLoad(control), type = VT_EMPTY; break;
    case callback::ButtonClicked: answer.hr = object.ButtonClicked(control), type = VT_EMPTY; break;
    case callback::OnChange: answer.hr = object.OnChange(control, V_BSTR(&last)), type = VT_EMPTY; break;
    case callback::GetButtonLabel: answer.hr = object.GetButtonLabel(control, &answer.text); break;
    case callback::GetScreenTip: answer.hr = object.GetScreenTip(control, &answer.text); break;
    case callback::GetSuperTip: answer.hr = object.GetSuperTip(control, &answer.text); break;
    case callback::GetText: answer.hr = object.GetText(control, &answer.text); break;
    case callback::GetItemLabel: answer.hr = object.GetItemLabel(control, V_I4(&last), &answer.text); break;
    case callback::GetEnabled: answer.hr = object.GetEnabled(control, &answer.flag), type = VT_BOOL; break;
    case callback::GetItemCount: answer.hr = object.GetItemCount(control, &answer.number), type = VT_I4; break;
    case callback::GetImage: answer.hr = object.GetImage(control, &answer.picture), type = VT_DISPATCH; break;
    default: return std::nullopt;
    }
    if (answer.hr != S_OK) {
        RepeatedAnswer repeated(answer);
        return dispatch.InvokeThroughLibrary(repeated, call);
    }
    // A callback without a [retval] leaves the result as it came, as the
    // library's dispatcher does.
    VARIANT* const result = call.result;
    if (!result || type == VT_EMPTY) return S_OK;
    // Handed on as the library's dispatcher hands a [retval] on: a copy of
    // it (a text left unwritten becomes an empty text on Wine), the
    // callback's own going with the answer.
    IDispatch* picture = answer.picture;
    VARIANT retval;
    V_VT(&retval) = type | VT_BYREF;
    switch (type) {
    case VT_BSTR: V_BSTRREF(&retval) = &answer.text; break;
    case VT_BOOL: V_BOOLREF(&retval) = &answer.flag; break;
    case VT_I4: V_I4REF(&retval) = &answer.number; break;
    default: V_DISPATCHREF(&retval) = &picture; break;
    }
    return VariantCopyInd(result, &retval);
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
