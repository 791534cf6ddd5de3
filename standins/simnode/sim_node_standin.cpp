#include "sim_node_standin.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/executable_folder.h"
#include "platform/com_error.h"

namespace simnode {
namespace {

// The ISimNode and ISimNodeList operations: what TotalCalls adds up.
constexpr std::string_view kNodeOperations[] = {
    "GetName",  "GetValue", "PutValue", "GetAttribute", "GetChildren", "FindChild",
    "SetWriteFlag", "GetCount", "GetItem",  "GetLabel",     "FindLabel",   "DeleteRow",
};

bool IsNodeOperation(std::string_view operation) {
    return std::find(std::begin(kNodeOperations), std::end(kNodeOperations), operation) !=
           std::end(kNodeOperations);
}

// What a fault can be armed on: the operations, the query and the IDispatch
// part.
bool IsFaultable(std::string_view operation) {
    constexpr std::string_view kOthers[] = {"QueryInterface", "GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames",
                                            "Invoke"};
    auto same = [operation](std::string_view known) { return vx::kit::SameMember(known, operation); };
    return std::any_of(std::begin(kNodeOperations), std::end(kNodeOperations), same) ||
           std::any_of(std::begin(kOthers), std::end(kOthers), same);
}

// What Enter answers for a null result: no failure, and not S_OK.
constexpr HRESULT kNullAnswer = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x201);

std::map<std::string, long, std::less<>>& GlobalTally() {
    static std::map<std::string, long, std::less<>> tally;
    return tally;
}

bool IsEmpty(const VARIANT& v) { return V_VT(&v) == VT_EMPTY; }

// What an operation answers for the fault that struck it: the failure
// itself, or S_OK for a null result, with the out-parameter left null.
HRESULT Answered(HRESULT fault) { return FAILED(fault) ? fault : S_OK; }

// The argument's text for the call log; none without a log or memory.
template <class Text>
std::string Logged(Text text) noexcept {
    if (!StandinObject::Logging()) return {};
    try {
        return text();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<CallRecord>*& CallLog() {
    static std::vector<CallRecord>* log = nullptr;
    return log;
}

CallHook& Hook() {
    static CallHook hook;
    return hook;
}

int& InvokeDepth() {
    static int depth = 0;
    return depth;
}

// The call hook, for a call that crosses into the simulator's process: the
// operations an Invoke reaches are part of that one call.
void Door(const StandinObject& object, std::string_view operation) {
    if (!Hook() || InvokeDepth() > 0) return;
    // A copy: the hook may set another one while it runs.
    CallHook hook = Hook();
    hook(object, operation);
}

bool IsDoor(std::string_view operation) { return operation == "Invoke" || IsNodeOperation(operation); }

// A proxy's round trips, beside the node operations.
constexpr char kRemoteQuery[] = "RemoteQuery";
constexpr char kLastRelease[] = "LastRelease";

std::string InterfaceName(REFIID iid) {
    if (iid == __uuidof(ISimNode)) return "ISimNode";
    if (iid == __uuidof(ISimNodeList)) return "ISimNodeList";
    if (iid == IID_IDispatch) return "IDispatch";
    wchar_t text[40] = {};
    StringFromGUID2(iid, text, 40);
    return vx::ToAnsi(std::wstring_view(text));
}

// Names compared as a simulator that ignores letter case compares them: the
// letters of the ANSI code page in upper case.
std::string UpperAnsi(std::string text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The stand-in object behind an interface pointer, or null for any other.
StandinObject* StandinOf(IUnknown* object) { return dynamic_cast<StandinObject*>(object); }

// A VARIANT argument as the call log writes it: text as it is, a number in
// decimal, anything else by its type.
std::string ArgumentText(const VARIANT& v) {
    switch (V_VT(&v)) {
    case VT_BSTR: return vx::ToAnsi(V_BSTR(&v));
    case VT_I4: return std::to_string(V_I4(&v));
    case VT_I2: return std::to_string(V_I2(&v));
    default: return "vt" + std::to_string(V_VT(&v));
    }
}

long SumOfNodeOperations(const std::map<std::string, long, std::less<>>& calls) {
    long total = 0;
    for (const auto& [operation, count] : calls) {
        if (IsNodeOperation(operation)) total += count;
    }
    return total;
}

// The type information of one node interface, as a dual interface has it:
// the dispatch view for GetTypeInfo, the vtable view for DispInvoke.
struct InterfaceTypeInfo {
    vx::ComPtr<ITypeInfo> dispatch;
    vx::ComPtr<ITypeInfo> vtable;
};

InterfaceTypeInfo LoadTypeInfo(REFIID iid) {
    InterfaceTypeInfo info;
    vx::ComPtr<ITypeLib> library;
    if (FAILED(LoadRegTypeLib(LIBID_SimNodeLib, 1, 0, 0, library.Put()))) {
        const std::wstring path = vx::kit::ExecutableFolder() + L"\\simnode.tlb";
        if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put()))) return info;
    }
    if (FAILED(library->GetTypeInfoOfGuid(iid, info.dispatch.Put()))) return {};
    HREFTYPE vtableView = 0;
    if (SUCCEEDED(info.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableView)) &&
        SUCCEEDED(info.dispatch->GetRefTypeInfo(vtableView, info.vtable.Put()))) {
        return info;
    }
    info.vtable = info.dispatch;
    return info;
}

// Loaded once per process; empty when the library cannot be had.
const InterfaceTypeInfo& TypeInfoOf(REFIID iid) {
    static const InterfaceTypeInfo node = LoadTypeInfo(__uuidof(ISimNode));
    static const InterfaceTypeInfo list = LoadTypeInfo(__uuidof(ISimNodeList));
    return iid == __uuidof(ISimNode) ? node : list;
}

// The IDispatch part of a node object, served from the type library: each
// member reaches the object's vtable method, which counts the operation.
HRESULT ServeTypeInfoCount(REFIID iid, UINT* count) {
    if (!count) return E_POINTER;
    *count = TypeInfoOf(iid).dispatch ? 1 : 0;
    return S_OK;
}

HRESULT ServeTypeInfo(REFIID iid, UINT index, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    const InterfaceTypeInfo& type = TypeInfoOf(iid);
    if (!type.dispatch) return E_NOTIMPL;
    if (index != 0) return DISP_E_BADINDEX;
    type.dispatch.CopyTo(info);
    return S_OK;
}

HRESULT ServeIDsOfNames(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    const InterfaceTypeInfo& type = TypeInfoOf(iid);
    if (!type.vtable) return E_NOTIMPL;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(type.vtable.Get(), names, count, ids);
}

HRESULT ServeInvoke(REFIID iid, void* object, DISPID member, REFIID riid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    const InterfaceTypeInfo& type = TypeInfoOf(iid);
    if (!type.vtable) return E_NOTIMPL;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(object, type.vtable.Get(), member, flags, params, result, exception, argumentError);
}

}  // namespace

// ---- census and tally ---------------------------------------------------------

Census TakeCensus() { return vx::kit::CensusOf("simnode"); }

long LiveObjects() { return TakeCensus().objects; }

long LiveReferences() { return TakeCensus().references; }

long Tally(std::string_view operation) {
    auto it = GlobalTally().find(operation);
    return it == GlobalTally().end() ? 0 : it->second;
}

long TotalCalls() { return SumOfNodeOperations(GlobalTally()); }

long RoundTrips() { return TotalCalls() + Tally(kRemoteQuery) + Tally(kLastRelease); }

void ResetTally() { GlobalTally().clear(); }

void SetCallLog(std::vector<CallRecord>* log) { CallLog() = log; }

CallHook SetCallHook(CallHook hook) { return std::exchange(Hook(), std::move(hook)); }

bool StandinObject::Logging() { return CallLog() != nullptr; }

long StandinObject::Calls(std::string_view operation) const {
    auto it = m_mapCalls.find(operation);
    return it == m_mapCalls.end() ? 0 : it->second;
}

long StandinObject::TotalCalls() const { return SumOfNodeOperations(m_mapCalls); }

void StandinObject::Fail(std::string_view operation, HRESULT hr, vx::kit::FailOptions options) {
    if (!IsFaultable(operation)) throw std::invalid_argument("a node or list has no operation " + std::string(operation));
    m_faults.Arm(operation, hr, options);
}

HRESULT StandinObject::Enter(const char* operation, std::string_view argument) {
    if (IsDoor(operation)) Door(*this, operation);
    ++m_mapCalls[operation];
    ++GlobalTally()[operation];
    if (CallLog() && IsNodeOperation(operation)) {
        // A record that cannot be kept for lack of memory is dropped.
        try {
            CallLog()->push_back(CallRecord{this, operation, std::string(argument)});
        } catch (const std::bad_alloc&) {
        }
    }
    const std::optional<vx::kit::Strike> strike = m_faults.Enter(std::string_view(operation));
    if (!strike) return S_OK;
    return strike->NullResult() ? kNullAnswer : strike->hr;
}

void StandinObject::CountRoundTrip(const char* operation, std::string_view argument) {
    ++m_mapCalls[operation];
    ++GlobalTally()[operation];
    if (CallLog()) {
        try {
            CallLog()->push_back(CallRecord{this, operation, std::string(argument)});
        } catch (const std::bad_alloc&) {
        }
    }
}

// The caller's reference keeps the object alive through the hook.
void StandinObject::ReleaseStarts() { Door(*this, "Release"); }

void StandinObject::Released(ULONG remaining) noexcept {
    if (!m_proxy.alive || remaining > m_proxy.base) return;
    m_proxy = Proxy{};
    // A round trip that cannot be recorded for lack of memory is dropped.
    try {
        CountRoundTrip(kLastRelease, {});
    } catch (const std::bad_alloc&) {
    }
}

void StandinObject::HandOut(REFIID iid) {
    const IID handed = InsideInvoke() ? IID_IDispatch : iid;
    // The operation in progress is the last one logged.
    if (CallLog() && !CallLog()->empty() && !CallLog()->back().result) {
        CallLog()->back().result = this;
        CallLog()->back().newProxy = !m_proxy.alive;
    }
    if (!m_proxy.alive) {
        m_proxy.alive = true;
        m_proxy.base = RefCount() - 1;
        m_proxy.interfaces.clear();
    }
    if (std::find(m_proxy.interfaces.begin(), m_proxy.interfaces.end(), handed) == m_proxy.interfaces.end())
        m_proxy.interfaces.push_back(handed);
}

HRESULT StandinObject::Queried(REFIID iid, REFIID own) noexcept {
    try {
        const HRESULT fault = Enter("QueryInterface");
        const bool remote = m_proxy.alive && !InsideInvoke() && iid != IID_IUnknown &&
                            std::find(m_proxy.interfaces.begin(), m_proxy.interfaces.end(), iid) ==
                                m_proxy.interfaces.end();
        if (remote) CountRoundTrip(kRemoteQuery, Logged([&] { return InterfaceName(iid); }));
        // The object refuses its own interface; IUnknown and IDispatch it
        // still answers.
        return iid == own && FAILED(fault) ? fault : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void StandinObject::QueryAnswered(REFIID iid) noexcept {
    if (!m_proxy.alive || InsideInvoke() || iid == IID_IUnknown) return;
    if (std::find(m_proxy.interfaces.begin(), m_proxy.interfaces.end(), iid) != m_proxy.interfaces.end()) return;
    try {
        m_proxy.interfaces.push_back(iid);
    } catch (const std::bad_alloc&) {
    }
}

void StandinObject::OwnerReferenceGone() noexcept {
    if (m_proxy.alive && m_proxy.base > 0) --m_proxy.base;
}

bool StandinObject::InsideInvoke() { return InvokeDepth() > 0; }

StandinObject::InvokeScope::InvokeScope() { ++InvokeDepth(); }

StandinObject::InvokeScope::~InvokeScope() { --InvokeDepth(); }

// ---- IUnknown and IDispatch of nodes and lists ---------------------------------------

template <class Interface>
ULONG NodeObject<Interface>::Release() noexcept {
    ReleaseStarts();
    return vx::kit::ComObject<Interface>::Release();
}

template <class Interface>
HRESULT NodeObject<Interface>::GetTypeInfoCount(UINT* count) {
    const HRESULT fault = Enter("GetTypeInfoCount");
    if (FAILED(fault)) return fault;
    return ServeTypeInfoCount(__uuidof(Interface), count);
}

template <class Interface>
HRESULT NodeObject<Interface>::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    const HRESULT fault = Enter("GetTypeInfo");
    if (FAILED(fault)) return fault;
    return ServeTypeInfo(__uuidof(Interface), index, info);
}

template <class Interface>
HRESULT NodeObject<Interface>::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    const HRESULT fault = Enter("GetIDsOfNames");
    if (FAILED(fault)) return fault;
    return ServeIDsOfNames(__uuidof(Interface), riid, names, count, ids);
}

template <class Interface>
HRESULT NodeObject<Interface>::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    const HRESULT fault = Enter("Invoke");
    if (FAILED(fault)) return fault;
    const InvokeScope inside;
    return ServeInvoke(__uuidof(Interface), static_cast<Interface*>(this), member, riid, flags, params, result,
                       exception, argumentError);
}

template class NodeObject<ISimNode>;
template class NodeObject<ISimNodeList>;

// ---- node -------------------------------------------------------------------------

CSimNode::CSimNode(std::string name, vx::Variant value)
    : NodeObject("SimNode"),
      m_strName(std::move(name)),
      m_value(std::move(value)),
      m_pChildren(CSimNodeList::Create()) {}

vx::ComPtr<CSimNode> CSimNode::Create(std::string name, vx::Variant value) {
    return vx::ComPtr<CSimNode>::Attach(new CSimNode(std::move(name), std::move(value)));
}

const vx::Variant* CSimNode::Attribute(long number) const {
    auto it = m_mapAttributes.find(number);
    return it == m_mapAttributes.end() ? nullptr : &it->second;
}

void CSimNode::SetAttribute(long number, vx::Variant value) { m_mapAttributes[number] = std::move(value); }

CSimNode& CSimNode::Add(std::string name, vx::Variant value) {
    vx::ComPtr<CSimNode> child = Create(std::move(name), std::move(value));
    // A child's own list answers absent items, and compares names, as its
    // parent's list does.
    child->Children().SetAbsentItem(m_pChildren->AbsentItemMode(), m_pChildren->AbsentItemFailure());
    child->Children().SetItemLookupIgnoresCase(m_pChildren->ItemLookupIgnoresCase());
    child->Children().SetLabelSearchIgnoresCase(m_pChildren->LabelSearchIgnoresCase());
    return m_pChildren->Append(std::move(child));
}

CSimNode* CSimNode::Child(std::string_view name) const { return m_pChildren->Find(name); }

bool CSimNode::Remove(std::string_view name) { return m_pChildren->Remove(name); }

STDMETHODIMP CSimNode::GetName(VARIANT reserved, BSTR* name) {
    const HRESULT fault = Enter("GetName");
    if (!name) return E_POINTER;
    *name = nullptr;
    if (fault != S_OK) return Answered(fault);
    if (!IsEmpty(reserved)) return E_INVALIDARG;
    return vx::ComBoundary([&] {
        *name = vx::Bstr::FromAnsi(m_strName).Detach();
        return S_OK;
    });
}

STDMETHODIMP CSimNode::GetValue(VARIANT reserved, VARIANT* value) {
    const HRESULT fault = Enter("GetValue");
    if (!value) return E_POINTER;
    VariantInit(value);
    if (fault != S_OK) return Answered(fault);
    if (!IsEmpty(reserved)) return E_INVALIDARG;
    return VariantCopy(value, &m_value.Raw());
}

STDMETHODIMP CSimNode::PutValue(VARIANT reserved, VARIANT value) {
    const HRESULT fault = Enter("PutValue", Logged([&] { return ArgumentText(value); }));
    if (fault != S_OK) return Answered(fault);
    if (!IsEmpty(reserved)) return E_INVALIDARG;
    return vx::ComBoundary([&] {
        vx::Variant stored = vx::Variant::CopyOf(value);
        m_vecWrites.push_back(Write{"PutValue", stored});
        m_value = std::move(stored);
        return S_OK;
    });
}

STDMETHODIMP CSimNode::GetAttribute(LONG number, VARIANT reserved, VARIANT* value) {
    const HRESULT fault = Enter("GetAttribute", Logged([&] { return std::to_string(number); }));
    if (!value) return E_POINTER;
    VariantInit(value);
    if (fault != S_OK) return Answered(fault);
    if (!IsEmpty(reserved)) return E_INVALIDARG;
    const vx::Variant* attribute = Attribute(number);
    if (!attribute) return S_OK;
    const HRESULT copied = VariantCopy(value, const_cast<VARIANT*>(&attribute->Raw()));
    if (SUCCEEDED(copied) && (V_VT(value) == VT_DISPATCH || V_VT(value) == VT_UNKNOWN) && V_UNKNOWN(value)) {
        if (StandinObject* object = StandinOf(V_UNKNOWN(value)))
            object->HandOut(V_VT(value) == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
    }
    return copied;
}

STDMETHODIMP CSimNode::GetChildren(ISimNodeList** children) {
    const HRESULT fault = Enter("GetChildren");
    if (!children) return E_POINTER;
    *children = nullptr;
    if (fault != S_OK) return Answered(fault);
    *children = m_pChildren.Get();
    m_pChildren->AddRef();
    m_pChildren->HandOut(__uuidof(ISimNodeList));
    return S_OK;
}

STDMETHODIMP CSimNode::FindChild(BSTR name, ISimNode** child) {
    const HRESULT fault = Enter("FindChild", Logged([&] { return vx::ToAnsi(name); }));
    if (!child) return E_POINTER;
    *child = nullptr;
    if (fault != S_OK) return Answered(fault);
    return vx::ComBoundary([&] {
        CSimNode* found = m_pChildren->LookUp(vx::ToAnsi(name));
        if (!found) return DISP_E_MEMBERNOTFOUND;
        *child = found;
        found->AddRef();
        found->HandOut(__uuidof(ISimNode));
        return S_OK;
    });
}

STDMETHODIMP CSimNode::SetWriteFlag(LONG flag) {
    const HRESULT fault = Enter("SetWriteFlag", Logged([&] { return std::to_string(flag); }));
    if (fault != S_OK) return Answered(fault);
    return vx::ComBoundary([&] {
        m_vecWrites.push_back(Write{"SetWriteFlag", vx::Variant::I4(flag)});
        return S_OK;
    });
}

// ---- child list -----------------------------------------------------------------

CSimNodeList::CSimNodeList() : NodeObject("SimNodeList") {}

vx::ComPtr<CSimNodeList> CSimNodeList::Create() { return vx::ComPtr<CSimNodeList>::Attach(new CSimNodeList()); }

CSimNode* CSimNodeList::At(size_t position) const {
    return position < m_vecChildren.size() ? m_vecChildren[position].Get() : nullptr;
}

std::ptrdiff_t CSimNodeList::PositionOf(std::string_view name) const {
    auto it = std::find_if(m_vecChildren.begin(), m_vecChildren.end(),
                           [&](const vx::ComPtr<CSimNode>& child) { return child->Name() == name; });
    return it == m_vecChildren.end() ? -1 : it - m_vecChildren.begin();
}

std::ptrdiff_t CSimNodeList::PositionIgnoringCase(std::string_view name) const {
    const std::string wanted = UpperAnsi(std::string(name));
    for (size_t i = 0; i < m_vecChildren.size(); ++i) {
        if (UpperAnsi(m_vecChildren[i]->Name()) == wanted) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

CSimNode* CSimNodeList::Find(std::string_view name) const {
    const std::ptrdiff_t position = PositionOf(name);
    return position < 0 ? nullptr : m_vecChildren[static_cast<size_t>(position)].Get();
}

CSimNode* CSimNodeList::LookUp(std::string_view name) const {
    const std::ptrdiff_t position = m_bLookupIgnoresCase ? PositionIgnoringCase(name) : PositionOf(name);
    return position < 0 ? nullptr : m_vecChildren[static_cast<size_t>(position)].Get();
}

CSimNode& CSimNodeList::Append(vx::ComPtr<CSimNode> child) {
    m_vecChildren.push_back(std::move(child));
    return *m_vecChildren.back().Get();
}

bool CSimNodeList::Remove(std::string_view name) {
    const std::ptrdiff_t position = PositionOf(name);
    if (position < 0) return false;
    m_vecChildren[static_cast<size_t>(position)]->OwnerReferenceGone();
    m_vecChildren.erase(m_vecChildren.begin() + position);
    return true;
}

std::vector<std::string> CSimNodeList::Labels() const {
    std::vector<std::string> labels;
    for (const vx::ComPtr<CSimNode>& child : m_vecChildren) labels.push_back(child->Name());
    return labels;
}

namespace {

// The name under which a position of GetItem is failed, written into a
// buffer of the caller's so that a call allocates nothing.
std::string_view ItemFaultName(long position, char (&buffer)[32]) noexcept {
    const int length = std::snprintf(buffer, sizeof(buffer), "GetItem %ld", position);
    return std::string_view(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace

void CSimNodeList::FailItemAt(long position, HRESULT hr) {
    char buffer[32];
    vx::kit::FailOptions options;
    if (hr == S_OK) options.nullOf = VT_EMPTY;
    Faults().Arm(ItemFaultName(position, buffer), hr, options);
}

std::optional<vx::kit::Strike> CSimNodeList::ItemFault(long position) noexcept {
    if (Faults().Empty()) return std::nullopt;
    char buffer[32];
    return Faults().Enter(ItemFaultName(position, buffer));
}

void CSimNodeList::SetAbsentItem(AbsentItem how, HRESULT failure) {
    m_absent = how;
    m_hrAbsent = failure;
}

HRESULT CSimNodeList::AnswerAbsent(ISimNode** item) const {
    *item = nullptr;
    return m_absent == AbsentItem::NullNode ? S_OK : m_hrAbsent;
}

STDMETHODIMP CSimNodeList::GetCount(LONG* count) {
    const HRESULT fault = Enter("GetCount");
    if (!count) return E_POINTER;
    *count = 0;
    if (fault != S_OK) return Answered(fault);
    *count = static_cast<LONG>(m_vecChildren.size());
    return S_OK;
}

STDMETHODIMP CSimNodeList::GetItem(VARIANT location1, VARIANT location2, VARIANT location3, VARIANT location4,
                                   VARIANT location5, ISimNode** item) {
    const HRESULT fault = Enter("GetItem", Logged([&] { return ArgumentText(location1); }));
    if (!item) return E_POINTER;
    *item = nullptr;
    if (fault != S_OK) return Answered(fault);
    if (!IsEmpty(location2) || !IsEmpty(location3) || !IsEmpty(location4) || !IsEmpty(location5)) {
        return E_INVALIDARG;
    }
    return vx::ComBoundary([&]() -> HRESULT {
        std::ptrdiff_t position = -1;
        switch (V_VT(&location1)) {
        case VT_BSTR: {
            const std::string name = vx::ToAnsi(V_BSTR(&location1));
            position = m_bLookupIgnoresCase ? PositionIgnoringCase(name) : PositionOf(name);
            break;
        }
        case VT_I4:
        case VT_I2: {
            const long requested = V_VT(&location1) == VT_I4 ? V_I4(&location1) : V_I2(&location1);
            if (const std::optional<vx::kit::Strike> fault = ItemFault(requested))
                return fault->NullResult() ? S_OK : fault->hr;
            if (requested >= 0 && static_cast<size_t>(requested) < m_vecChildren.size()) position = requested;
            break;
        }
        default: return DISP_E_TYPEMISMATCH;
        }
        if (position < 0) return AnswerAbsent(item);
        CSimNode* child = m_vecChildren[static_cast<size_t>(position)].Get();
        *item = child;
        child->AddRef();
        child->HandOut(__uuidof(ISimNode));
        return S_OK;
    });
}

STDMETHODIMP CSimNodeList::GetLabel(LONG dimension, LONG position, VARIANT reserved, BSTR* label) {
    const HRESULT fault = Enter("GetLabel", Logged([&] { return std::to_string(position); }));
    if (!label) return E_POINTER;
    *label = nullptr;
    if (fault != S_OK) return Answered(fault);
    if (dimension != 0 || !IsEmpty(reserved)) return E_INVALIDARG;
    CSimNode* child = position < 0 ? nullptr : At(static_cast<size_t>(position));
    if (!child) return DISP_E_BADINDEX;
    return vx::ComBoundary([&] {
        *label = vx::Bstr::FromAnsi(child->Name()).Detach();
        return S_OK;
    });
}

STDMETHODIMP CSimNodeList::FindLabel(BSTR name, LONG dimension, LONG* position) {
    const HRESULT fault = Enter("FindLabel", Logged([&] { return vx::ToAnsi(name); }));
    if (!position) return E_POINTER;
    *position = -1;
    if (fault != S_OK) return Answered(fault);
    if (dimension != 0) return E_INVALIDARG;
    return vx::ComBoundary([&] {
        const std::string wanted = vx::ToAnsi(name);
        *position = static_cast<LONG>(m_bSearchIgnoresCase ? PositionIgnoringCase(wanted) : PositionOf(wanted));
        return S_OK;
    });
}

STDMETHODIMP CSimNodeList::DeleteRow(LONG dimension, LONG position) {
    const HRESULT fault = Enter("DeleteRow", Logged([&] { return std::to_string(position); }));
    if (fault != S_OK) return Answered(fault);
    if (dimension != 0) return E_INVALIDARG;
    if (position < 0 || static_cast<size_t>(position) >= m_vecChildren.size()) return DISP_E_BADINDEX;
    m_vecChildren[static_cast<size_t>(position)]->OwnerReferenceGone();
    m_vecChildren.erase(m_vecChildren.begin() + position);
    return S_OK;
}

}  // namespace simnode
