#include "wizard/wizard_object.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <new>

#include "VuriRirivIriZaZUD.h"
#include "inproc/inproc_server.h"
#include "platform/identities.h"
#include "wizard/wizard_dialog.h"
#include "wizard/wizard_state.h"

namespace vx::standin::wizard {
namespace {

// The identity of an object argument (not held), and whether it answers
// iid; nothing for a VARIANT that holds no object by value.
void* IdentityOf(const VARIANT& v) noexcept {
    if (V_VT(&v) != VT_DISPATCH && V_VT(&v) != VT_UNKNOWN) return nullptr;
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(V_UNKNOWN(&v), IID_IUnknown);
    return identity.Get();
}

bool Answers(const VARIANT& v, const IID& iid) noexcept {
    if (V_VT(&v) != VT_DISPATCH && V_VT(&v) != VT_UNKNOWN) return false;
    return static_cast<bool>(QueryAs<IUnknown>(V_UNKNOWN(&v), iid));
}

void RecordShow(const VARIANT& addIn, const VARIANT& mainNode, BSTR name, LONG parentWindow) {
    RecordedShow show{};
    show.record.addInType = V_VT(&addIn);
    show.record.addInAnswersMMConnectExcel = Answers(addIn, __uuidof(IMMConnectExcel));
    show.record.addInIdentity = IdentityOf(addIn);
    show.record.mainNodeType = V_VT(&mainNode);
    show.record.mainNodeIsNull =
        V_VT(&mainNode) == VT_EMPTY || (V_VT(&mainNode) == VT_DISPATCH && V_DISPATCH(&mainNode) == nullptr);
    show.record.mainNodeIdentity = IdentityOf(mainNode);
    show.record.parentWindow = parentWindow;
    show.name = AnsiOf(name);
    State().shows.push_back(std::move(show));
}

// Window handles keep 32 significant bits, so that a handle survives its trip
// through a 32-bit integer; it is widened with its sign.
HWND OwnerFrom(LONG parentWindow) noexcept {
    HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(parentWindow));
    return (window && IsWindow(window)) ? window : nullptr;
}

template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

WizardState& State() {
    static WizardState state;
    return state;
}

// ---- WizardEventsPoint ------------------------------------------------------

WizardEventsPoint::WizardEventsPoint(VarDefWizard* container) noexcept
    : ComObject("wizard", "WizardEventsPoint"), m_container(container) {}

WizardEventsPoint::~WizardEventsPoint() { DropConnections(); }

HRESULT WizardEventsPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = vx::IID_IExcelAddinEvents;
    return S_OK;
}

HRESULT WizardEventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    if (!m_container) return E_UNEXPECTED;  // the wizard is gone
    *container = static_cast<IConnectionPointContainer*>(m_container);
    (*container)->AddRef();
    return S_OK;
}

HRESULT WizardEventsPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie) *cookie = 0;
    if (const HRESULT fault = ServerFault("Advise"); FAILED(fault)) return fault;
    if (!sink || !cookie) return E_POINTER;
    if (!m_container) return E_UNEXPECTED;
    return Guarded([&] {
        // As a real connection point does: the sink must answer the event
        // interface itself, not only IDispatch.
        ComPtr<IDispatch> events = QueryAs<IDispatch>(sink, vx::IID_IExcelAddinEvents);
        if (!events) return CONNECT_E_CANNOTCONNECT;
        m_connections.push_back({m_nextCookie, std::move(events)});
        ++State().connectedSinks;
        *cookie = m_nextCookie++;
        return S_OK;
    });
}

HRESULT WizardEventsPoint::Unadvise(DWORD cookie) {
    if (const HRESULT fault = ServerFault("Unadvise"); FAILED(fault)) return fault;
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [cookie](const Connection& connection) { return connection.cookie == cookie; });
    if (it == m_connections.end()) return CONNECT_E_NOCONNECTION;
    // Released after it left the list, so that its destruction finds the
    // list consistent.
    ComPtr<IDispatch> leaving = std::move(it->sink);
    m_connections.erase(it);
    --State().connectedSinks;
    return S_OK;
}

HRESULT WizardEventsPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
}

std::vector<ComPtr<IDispatch>> WizardEventsPoint::Sinks() const {
    std::vector<ComPtr<IDispatch>> sinks;
    for (const Connection& connection : m_connections) sinks.push_back(connection.sink);
    return sinks;
}

void WizardEventsPoint::Orphan() noexcept {
    m_container = nullptr;
    DropConnections();
}

void WizardEventsPoint::DropConnections() noexcept {
    std::vector<Connection> leaving;
    leaving.swap(m_connections);
    State().connectedSinks -= static_cast<int>(leaving.size());
}

// ---- VarDefWizard -----------------------------------------------------------

VarDefWizard::VarDefWizard() : ComObject("wizard", "VarDefWizard") {
    m_events = ComPtr<WizardEventsPoint>::Attach(new WizardEventsPoint(this));
    State().wizards.push_back(this);
}

VarDefWizard::~VarDefWizard() {
    CloseDialogOf(this);
    std::erase(State().wizards, this);
    m_events->Orphan();
    m_events = nullptr;
}

HRESULT VarDefWizard::Create(REFIID iid, void** out) noexcept {
    return Guarded([&] {
        ComPtr<VarDefWizard> wizard = ComPtr<VarDefWizard>::Attach(new VarDefWizard());
        return wizard->QueryInterface(iid, out);
    });
}

HRESULT VarDefWizard::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    if (ids) std::fill(ids, ids + count, DISPID_UNKNOWN);
    return DISP_E_UNKNOWNNAME;
}

HRESULT VarDefWizard::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT VarDefWizard::ShowWizard(VARIANT addIn, VARIANT mainNode, BSTR name, LONG parentWindow) {
    return Guarded([&] {
        RecordShow(addIn, mainNode, name, parentWindow);
        if (const HRESULT fault = ServerFault("ShowWizard"); FAILED(fault)) return fault;
        // The add-in object and the block's main node come as objects by
        // value; a main node may be missing (no block attached).
        if (V_VT(&addIn) != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        if (V_VT(&mainNode) != VT_DISPATCH && V_VT(&mainNode) != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
        return ShowDialog(this, OwnerFrom(parentWindow), text);
    });
}

HRESULT VarDefWizard::CloseWizard() {
    ++State().closeCalls;
    if (const HRESULT fault = ServerFault("CloseWizard"); FAILED(fault)) return fault;
    CloseDialogOf(this);
    return S_OK;
}

HRESULT VarDefWizard::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points) *points = nullptr;
    return E_NOTIMPL;
}

HRESULT VarDefWizard::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (const HRESULT fault = ServerFault("FindConnectionPoint"); FAILED(fault)) return fault;
    if (!IsEqualIID(iid, vx::IID_IExcelAddinEvents)) return CONNECT_E_NOCONNECTION;
    *point = m_events.Get();
    (*point)->AddRef();
    return S_OK;
}

HRESULT VarDefWizard::Fire(DISPID id, const VARIANT* args, size_t count) {
    HRESULT answer = S_OK;
    for (const ComPtr<IDispatch>& sink : m_events->Sinks()) {
        // Each sink gets its own copies, reversed as automation lays them out,
        // so that one sink cannot spoil the arguments of the next.
        std::vector<OwnedVariant> copies(count);
        std::vector<VARIANTARG> reversed(count);
        HRESULT hr = S_OK;
        for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            hr = VariantCopy(&copies[i].value, const_cast<VARIANT*>(&args[i]));
            reversed[count - 1 - i] = copies[i].value;
        }
        if (SUCCEEDED(hr)) {
            DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(count), 0};
            hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
        if (FAILED(hr) && SUCCEEDED(answer)) answer = hr;
    }
    return answer;
}

void VarDefWizard::DialogFinished(bool ok, const std::wstring& text) {
    // A sink may release the last reference on the wizard while it is called.
    ComPtr<VarDefWizard> keepAlive(this);
    CloseDialogOf(this);
    if (ok) {
        OwnedVariant name;
        V_BSTR(&name.value) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!V_BSTR(&name.value)) throw std::bad_alloc();
        V_VT(&name.value) = VT_BSTR;
        Fire(kEventVariableDefined, &name.value, 1);
    }
    Fire(kEventFinished, nullptr, 0);
}

}  // namespace vx::standin::wizard
