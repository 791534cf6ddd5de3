#include "targets.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "call_log.h"
#include "variables/var_def_events.h"
#include "wizard/wizard_probe.h"
#include "module/module.h"
#include "platform/com_types.h"

namespace vx::fuzz {
namespace {

// ---- out parameters ---------------------------------------------------------------

// A value no call may take for its own: what an out parameter holds before
// the call, so that the fuzzer sees whether it was written.
template <class T>
T* Sentinel() noexcept {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x5EB50000));
}

// An out parameter of type T* (a BSTR or an interface pointer): now and then
// a null pointer, otherwise a slot holding the sentinel. A value written is
// released afterwards; one written by a failing call breaks the contract.
template <class T>
class OutParam {
public:
    OutParam(Rng& rng) noexcept : m_null(rng.Chance(4)) {}
    ~OutParam() { Take(); }
    T** Get() noexcept { return m_null ? nullptr : &m_value; }
    void After(HRESULT hr) {
        if (m_value != Sentinel<T>() && m_value && FAILED(hr)) ReportViolation("a failed call wrote an out value");
        Take();
    }

private:
    void Take() noexcept {
        if (m_value == Sentinel<T>() || !m_value) return;
        if constexpr (std::is_same_v<T, OLECHAR>) {
            SysFreeString(m_value);
        } else {
            m_value->Release();
        }
        m_value = Sentinel<T>();
    }

    bool m_null;
    T* m_value = Sentinel<T>();
};

// The custom array of the lifecycle methods: a null pointer, a pointer to
// null, or a pointer to an empty array.
class CustomArray {
public:
    explicit CustomArray(Rng& rng) : m_kind(rng.Below(3)) {
        if (m_kind == 2) {
            SAFEARRAYBOUND bound{0, 0};
            m_array = SafeArrayCreate(VT_VARIANT, 1, &bound);
        }
    }
    ~CustomArray() {
        if (m_array) SafeArrayDestroy(m_array);
    }
    SAFEARRAY** Get() noexcept { return m_kind == 0 ? nullptr : &m_array; }

private:
    unsigned m_kind;
    SAFEARRAY* m_array = nullptr;
};

// ---- typed arguments --------------------------------------------------------------

ISimNode* NodeArg(World& world, Rng& rng) {
    if (world.Nodes().empty() || rng.Chance(10)) return nullptr;
    return rng.Pick(world.Nodes());
}

IDispatch* ControlArg(World& world, Rng& rng, ArgumentMaker& make) {
    if (rng.Chance(65)) return rng.Pick(world.controls).Get()->Dispatch();
    return make.AnyObject();
}

Bstr TextArg(ArgumentMaker& make) { return Bstr::Attach(make.NewText()); }

Bstr KeyArg(World& world, Rng& rng, ArgumentMaker& make) {
    return rng.Chance(60) ? Bstr::FromAnsi(world.Key()) : TextArg(make);
}

VARIANT_BOOL BoolArg(Rng& rng) {
    return rng.Pick<VARIANT_BOOL>({VARIANT_TRUE, VARIANT_FALSE, 1, static_cast<VARIANT_BOOL>(rng.Int32())});
}

const IID* const kInterfaces[] = {&IID_IUnknown,          &IID_IDispatch,          &__uuidof(IMMConnectExcel),
                                  &__uuidof(_IDTExtensibility2), &__uuidof(IRibbonExtensibility),
                                  &IID_ISupportErrorInfo, &IID_IClassFactory,      &IID_IConnectionPointContainer,
                                  &IID_ExcelAppEvents,    &__uuidof(ISimNode),     &IID_IMarshal,
                                  &IID_NULL};

IID AnyIid(Rng& rng) {
    if (rng.Chance(85)) return *kInterfaces[rng.Below(std::size(kInterfaces))];
    IID random;
    random.Data1 = static_cast<unsigned long>(rng.Next());
    random.Data2 = static_cast<unsigned short>(rng.Next());
    random.Data3 = static_cast<unsigned short>(rng.Next());
    const std::uint64_t rest = rng.Next();
    for (int i = 0; i < 8; ++i) random.Data4[i] = static_cast<unsigned char>(rest >> (8 * i));
    return random;
}

// ---- IUnknown and IDispatch, for every object target --------------------------------

HRESULT CallQueryInterface(IUnknown* object, Rng& rng, const char* target) {
    NoteCall(target, "QueryInterface");
    const IID iid = AnyIid(rng);
    if (rng.Chance(3)) return object->QueryInterface(iid, nullptr);
    void* asked = Sentinel<void>();
    const HRESULT hr = object->QueryInterface(iid, &asked);
    if (SUCCEEDED(hr) && asked) {
        static_cast<IUnknown*>(asked)->Release();
    } else if (asked != nullptr) {
        ReportViolation("QueryInterface left its out pointer set on failure");
    }
    return hr;
}

HRESULT CallAddRefRelease(IUnknown* object, const char* target) {
    NoteCall(target, "AddRef/Release");
    object->AddRef();
    object->Release();
    return S_OK;
}

HRESULT CallTypeInfo(IDispatch* object, Rng& rng, const char* target) {
    if (rng.Chance(40)) {
        NoteCall(target, "GetTypeInfoCount");
        UINT count = 0;
        return object->GetTypeInfoCount(rng.Chance(5) ? nullptr : &count);
    }
    NoteCall(target, "GetTypeInfo");
    OutParam<ITypeInfo> info(rng);
    const HRESULT hr = object->GetTypeInfo(rng.Pick<UINT>({0, 0, 1, UINT_MAX}), rng.Pick<LCID>({0, 0x409, 1024}),
                                           info.Get());
    info.After(hr);
    return hr;
}

const wchar_t* const kMemberNames[] = {
    L"CESetExcelBlockNodes", L"GetBlockMainNode", L"SetNewVarName", L"UpdateExcel",   L"CEReleasePointers",
    L"OnLoad",               L"ButtonClicked",    L"GetButtonLabel", L"GetEnabled",   L"GetItemLabel",
    L"GetItemCount",         L"GetText",          L"OnChange",       L"GetScreenTip", L"GetSuperTip",
    L"GetImage",             L"onload",           L"OnConnection",   L"Invoke",       L"QueryInterface",
    L"",                     L"bsName",           L"NoSuchMember"};

HRESULT CallGetIDsOfNames(IDispatch* object, Rng& rng, const char* target) {
    const UINT count = rng.Pick<UINT>({1, 1, 1, 2, 3, 0});
    NoteCall(target, "GetIDsOfNames", count);
    std::vector<LPOLESTR> names(count);
    std::vector<std::wstring> random;
    random.reserve(count);
    for (LPOLESTR& name : names) {
        switch (rng.Weighted({80, 10, 10})) {
        case 0: name = const_cast<LPOLESTR>(kMemberNames[rng.Below(std::size(kMemberNames))]); break;
        case 1: name = nullptr; break;
        default: name = random.emplace_back(1 + rng.Below(300), static_cast<wchar_t>(L'a' + rng.Below(26))).data(); break;
        }
    }
    std::vector<DISPID> ids(count + 1, 0x1234);
    const IID iid = rng.Chance(92) ? IID_NULL : AnyIid(rng);
    return object->GetIDsOfNames(iid, rng.Chance(4) ? nullptr : names.data(), count, rng.Pick<LCID>({0, 0x409, 1024}),
                                 rng.Chance(4) ? nullptr : ids.data());
}

// ---- Invoke -----------------------------------------------------------------------

WORD AnyFlags(Rng& rng) {
    return rng.Pick<WORD>({DISPATCH_METHOD, DISPATCH_METHOD, DISPATCH_METHOD, DISPATCH_METHOD, DISPATCH_METHOD,
                           DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT,
                           DISPATCH_PROPERTYPUTREF, 0, 0xFFFF});
}

// Invokes member with the frame's arguments and random extras: flags,
// interface id, named arguments, result, exception information and argument
// error present or not; now and then a DISPPARAMS that is missing or does not
// hold together (counts without arrays).
HRESULT InvokeWith(IDispatch* object, DISPID member, ArgumentFrame& frame, Rng& rng) {
    std::vector<DISPID> named;
    WORD flags = AnyFlags(rng);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF) && frame.Count() && rng.Chance(70)) {
        named.push_back(DISPID_PROPERTYPUT);
    } else if (frame.Count() && rng.Chance(5)) {
        named.push_back(rng.Pick<DISPID>({0, 1, 2, 7, DISPID_PROPERTYPUT, -1}));
    }
    DISPPARAMS params = frame.Params(named);
    DISPPARAMS* passed = &params;
    switch (rng.Weighted({96, 1, 1, 1, 1})) {
    case 1: passed = nullptr; break;
    case 2:  // a count without its array
        params.rgvarg = nullptr;
        params.cArgs = std::max<UINT>(params.cArgs, 1);
        params.rgdispidNamedArgs = nullptr;
        params.cNamedArgs = 0;
        break;
    case 3:  // a named argument without its name
        if (params.cArgs) {
            params.rgdispidNamedArgs = nullptr;
            params.cNamedArgs = 1;
        }
        break;
    case 4:  // more named arguments than arguments
        if (!named.empty()) params.cNamedArgs = params.cArgs + 1;
        break;
    default: break;
    }
    if (Tracing() && passed) {
        std::printf("fuzz:   flags 0x%x, %u arguments (%u named):", flags, params.cArgs, params.cNamedArgs);
        for (UINT i = 0; params.rgvarg && i < params.cArgs; ++i) std::printf(" 0x%x", V_VT(&params.rgvarg[params.cArgs - 1 - i]));
        std::printf("\n");
    }
    Variant result;
    EXCEPINFO exception{};
    UINT argError = 0x1234;
    const IID iid = rng.Chance(96) ? IID_NULL : AnyIid(rng);
    const HRESULT hr = object->Invoke(member, iid, rng.Pick<LCID>({0, 0, 0x409, 1024}), flags, passed,
                                      rng.Chance(85) ? result.Put() : nullptr, rng.Chance(50) ? &exception : nullptr,
                                      rng.Chance(50) ? &argError : nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

DISPID AnyDispid(Rng& rng, const std::vector<DISPID>& own) {
    switch (rng.Weighted({75, 8, 8, 9})) {
    case 0: return rng.Pick(own);
    case 1: return rng.Pick(own) + rng.Pick({-1, 1, 0x10, -0x10000});
    case 2:
        return rng.Pick<DISPID>({0, DISPID_UNKNOWN, DISPID_NEWENUM, DISPID_PROPERTYPUT, DISPID_EVALUATE, 0x60010000,
                                 0x60010002, 0x60000000, 0x60000001, 0x60020010, 1, 2, 3, 4, 5});
    default: return rng.Int32();
    }
}

// ---- the add-in object by vtable ---------------------------------------------------

IMMConnectExcel& Face(World& world) { return *world.addIn.Get(); }
_IDTExtensibility2& Lifecycle(World& world) { return world.AddIn(); }

using VtableCall = HRESULT (*)(World&, Rng&, ArgumentMaker&);

struct VtableMethod {
    const char* name;
    unsigned weight;
    VtableCall call;
};

template <class Callback>
HRESULT TextCallback(World& world, Rng& rng, ArgumentMaker& make, Callback callback) {
    OutParam<OLECHAR> text(rng);
    const HRESULT hr = callback(ControlArg(world, rng, make), text.Get());
    text.After(hr);
    return hr;
}

const VtableMethod kVtableMethods[] = {
    {"CESetExcelBlockNodes", 8,
     [](World& w, Rng& r, ArgumentMaker& m) {
         Bstr key = KeyArg(w, r, m);
         BSTR raw = key.Get();
         return Face(w).CESetExcelBlockNodes(NodeArg(w, r), NodeArg(w, r), r.Chance(8) ? nullptr : &raw);
     }},
    {"GetBlockMainNode", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         Bstr key = KeyArg(w, r, m);
         OutParam<ISimNode> node(r);
         const HRESULT hr = Face(w).GetBlockMainNode(key.Get(), node.Get());
         node.After(hr);
         return hr;
     }},
    {"SetNewVarName", 6, [](World& w, Rng&, ArgumentMaker& m) { return Face(w).SetNewVarName(TextArg(m).Get()); }},
    {"UpdateExcel", 8,
     [](World& w, Rng& r, ArgumentMaker& m) {
         Bstr key = KeyArg(w, r, m), name = TextArg(m);
         return Face(w).UpdateExcel(key.Get(), name.Get(), m.AnyUnknown(), BoolArg(r));
     }},
    {"CEReleasePointers", 1, [](World& w, Rng&, ArgumentMaker&) { return Face(w).CEReleasePointers(); }},
    {"OnLoad", 3,
     [](World& w, Rng& r, ArgumentMaker& m) {
         return Face(w).OnLoad(r.Chance(60) ? w.ribbon->Dispatch() : m.AnyObject());
     }},
    {"ButtonClicked", 8,
     [](World& w, Rng& r, ArgumentMaker& m) { return Face(w).ButtonClicked(ControlArg(w, r, m)); }},
    {"GetButtonLabel", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         return TextCallback(w, r, m, [&](IDispatch* c, BSTR* t) { return Face(w).GetButtonLabel(c, t); });
     }},
    {"GetEnabled", 4,
     [](World& w, Rng& r, ArgumentMaker& m) {
         VARIANT_BOOL enabled = 0x5EB5;
         return Face(w).GetEnabled(ControlArg(w, r, m), r.Chance(4) ? nullptr : &enabled);
     }},
    {"GetItemLabel", 6,
     [](World& w, Rng& r, ArgumentMaker& m) {
         const LONG index = m.NewNumber();
         return TextCallback(w, r, m, [&](IDispatch* c, BSTR* t) { return Face(w).GetItemLabel(c, index, t); });
     }},
    {"GetItemCount", 6,
     [](World& w, Rng& r, ArgumentMaker& m) {
         LONG count = 0x5EB5;
         return Face(w).GetItemCount(ControlArg(w, r, m), r.Chance(4) ? nullptr : &count);
     }},
    {"GetText", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         return TextCallback(w, r, m, [&](IDispatch* c, BSTR* t) { return Face(w).GetText(c, t); });
     }},
    {"OnChange", 8,
     [](World& w, Rng& r, ArgumentMaker& m) {
         Bstr text = TextArg(m);
         return Face(w).OnChange(ControlArg(w, r, m), text.Get());
     }},
    {"GetScreenTip", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         return TextCallback(w, r, m, [&](IDispatch* c, BSTR* t) { return Face(w).GetScreenTip(c, t); });
     }},
    {"GetSuperTip", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         return TextCallback(w, r, m, [&](IDispatch* c, BSTR* t) { return Face(w).GetSuperTip(c, t); });
     }},
    {"GetImage", 5,
     [](World& w, Rng& r, ArgumentMaker& m) {
         OutParam<IPictureDisp> picture(r);
         const HRESULT hr = Face(w).GetImage(ControlArg(w, r, m), picture.Get());
         picture.After(hr);
         return hr;
     }},
    {"OnConnection", 3,
     [](World& w, Rng& r, ArgumentMaker& m) {
         IDispatch* application = r.Chance(75) ? w.app->Dispatch() : r.Chance(40) ? nullptr : m.AnyObject();
         const auto mode = static_cast<ext_ConnectMode>(r.Chance(90) ? static_cast<int>(r.Below(6)) : r.Int32());
         CustomArray custom(r);
         return Lifecycle(w).OnConnection(application, mode, m.AnyObject(), custom.Get());
     }},
    {"OnDisconnection", 1,
     [](World& w, Rng& r, ArgumentMaker&) {
         const auto mode = static_cast<ext_DisconnectMode>(r.Chance(90) ? static_cast<int>(r.Below(4)) : r.Int32());
         CustomArray custom(r);
         return Lifecycle(w).OnDisconnection(mode, custom.Get());
     }},
    {"OnAddInsUpdate", 2,
     [](World& w, Rng& r, ArgumentMaker&) {
         CustomArray custom(r);
         return Lifecycle(w).OnAddInsUpdate(custom.Get());
     }},
    {"OnStartupComplete", 3,
     [](World& w, Rng& r, ArgumentMaker&) {
         CustomArray custom(r);
         return Lifecycle(w).OnStartupComplete(custom.Get());
     }},
    {"OnBeginShutdown", 1,
     [](World& w, Rng& r, ArgumentMaker&) {
         CustomArray custom(r);
         return Lifecycle(w).OnBeginShutdown(custom.Get());
     }},
    {"GetCustomUI", 2,
     [](World& w, Rng& r, ArgumentMaker& m) {
         ComPtr<IRibbonExtensibility> ribbon = QueryAs<IRibbonExtensibility>(w.addIn.Get());
         if (!ribbon) return E_NOINTERFACE;
         Bstr id = TextArg(m);
         OutParam<OLECHAR> document(r);
         const HRESULT hr = ribbon->GetCustomUI(id.Get(), document.Get());
         document.After(hr);
         return hr;
     }},
    {"InterfaceSupportsErrorInfo", 2,
     [](World& w, Rng& r, ArgumentMaker&) {
         ComPtr<ISupportErrorInfo> info = QueryAs<ISupportErrorInfo>(w.addIn.Get(), IID_ISupportErrorInfo);
         return info ? info->InterfaceSupportsErrorInfo(AnyIid(r)) : E_NOINTERFACE;
     }},
};

class AddInVtableTarget final : public Target {
public:
    AddInVtableTarget() : Target("CMMConnectExcel", 40) {
        for (const VtableMethod& method : kVtableMethods) m_totalWeight += method.weight;
    }

    std::optional<HRESULT> Call(World& world, Rng& rng) override {
        if (rng.Chance(4)) return rng.Chance(70) ? CallQueryInterface(world.addIn.Get(), rng, Name())
                                                 : CallAddRefRelease(world.addIn.Get(), Name());
        unsigned roll = rng.Below(m_totalWeight);
        const VtableMethod* method = kVtableMethods;
        while (roll >= method->weight) roll -= (method++)->weight;
        NoteCall(Name(), method->name);
        ArgumentMaker make(rng, world.Pool());
        return method->call(world, rng, make);
    }

private:
    unsigned m_totalWeight = 0;
};

// ---- the add-in object through IDispatch -------------------------------------------

// The arguments each method of IMMConnectExcel takes, by DISPID from
// 0x60020000 on, as a caller that means well passes them.
enum class Kind { Node, Control, Text, TextByRef, Int, Bool, Object };
const std::vector<Kind> kShapes[] = {
    {Kind::Node, Kind::Node, Kind::TextByRef}, {Kind::Text}, {Kind::Text}, {Kind::Text, Kind::Text, Kind::Object, Kind::Bool},
    {},                                         {Kind::Object}, {Kind::Control}, {Kind::Control}, {Kind::Control},
    {Kind::Control, Kind::Int},                 {Kind::Control}, {Kind::Control}, {Kind::Control, Kind::Text},
    {Kind::Control},                            {Kind::Control}, {Kind::Control}};
constexpr DISPID kFirstMethod = 0x60020000;
constexpr DISPID kReleasePointers = 0x60020004;

const char* const kMethodNames[] = {"CESetExcelBlockNodes", "GetBlockMainNode", "SetNewVarName", "UpdateExcel",
                                    "CEReleasePointers",    "OnLoad",           "ButtonClicked", "GetButtonLabel",
                                    "GetEnabled",           "GetItemLabel",     "GetItemCount",  "GetText",
                                    "OnChange",             "GetScreenTip",     "GetSuperTip",   "GetImage"};

void Plausible(World& world, Rng& rng, ArgumentMaker& make, ArgumentFrame& frame, Kind kind) {
    VARIANT& slot = frame.Add();
    switch (kind) {
    case Kind::Node:
        V_VT(&slot) = VT_DISPATCH;
        V_DISPATCH(&slot) = NodeArg(world, rng);
        if (V_DISPATCH(&slot)) V_DISPATCH(&slot)->AddRef();
        break;
    case Kind::Control:
        V_VT(&slot) = VT_DISPATCH;
        V_DISPATCH(&slot) = ControlArg(world, rng, make);
        if (V_DISPATCH(&slot)) V_DISPATCH(&slot)->AddRef();
        break;
    case Kind::Text: make.Text(slot); break;
    case Kind::TextByRef: {
        VARIANT& target = frame.Target();
        V_VT(&target) = VT_BSTR;
        V_BSTR(&target) = rng.Chance(60) ? Bstr::FromAnsi(world.Key()).Detach() : make.NewText();
        V_VT(&slot) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&slot) = &V_BSTR(&target);
        break;
    }
    case Kind::Int: make.Number(slot); break;
    case Kind::Bool:
        V_VT(&slot) = VT_BOOL;
        V_BOOL(&slot) = BoolArg(rng);
        break;
    case Kind::Object: make.Object(slot); break;
    }
}

// ---- what the dispatcher keeps of a call it refuses ----------------------------------

long g_keptPerArgument = 0;
DispatcherKeeps g_kept;

// An object's references, as AddRef and Release answer them (every stand-in
// answers its own count).
long References(IUnknown* object) {
    object->AddRef();
    return static_cast<long>(object->Release());
}

// The object arguments of one call, with their references before it.
class ArgumentReferences {
public:
    explicit ArgumentReferences(const ArgumentFrame& frame) {
        for (IUnknown* object : frame.Objects())
            ++m_objects.try_emplace(object, Entry{0, References(object)}).first->second.arguments;
    }

    // After the call: a call that the dispatcher refused (anything but a
    // success or the method's own failure, DISP_E_EXCEPTION) leaves the
    // references as they were, but for what the dispatcher may keep.
    void Settle(HRESULT hr) {
        if (SUCCEEDED(hr) || hr == DISP_E_EXCEPTION) return;
        ++g_kept.refused;
        long keptByCall = 0;
        for (const auto& [object, entry] : m_objects) {
            const long gained = References(object) - entry.before;
            if (gained == 0) continue;
            if (gained < 0 || gained > entry.arguments * g_keptPerArgument) {
                ReportViolation("a call that the dispatcher refused changed the references of an object argument by " +
                                std::to_string(gained));
                continue;
            }
            for (long i = 0; i < gained; ++i) object->Release();
            keptByCall += gained;
        }
        if (keptByCall == 0) return;
        ++g_kept.keeping;
        g_kept.references += static_cast<std::uint64_t>(keptByCall);
    }

private:
    struct Entry {
        long arguments;  // that hold the object
        long before;
    };
    std::map<IUnknown*, Entry> m_objects;
};

class AddInDispatchTarget final : public Target {
public:
    AddInDispatchTarget() : Target("CMMConnectExcel/IDispatch", 35) {
        for (DISPID i = 0; i < static_cast<DISPID>(std::size(kShapes)); ++i) m_dispids.push_back(kFirstMethod + i);
    }

    std::optional<HRESULT> Call(World& world, Rng& rng) override {
        IDispatch* face = world.addIn.Get();
        ComPtr<IDispatch> lifecycle;
        if (rng.Chance(8)) {
            // _IDTExtensibility2's own IDispatch, served from Office's add-in
            // designer library when that is registered.
            lifecycle = QueryAs<IDispatch>(world.addIn.Get(), __uuidof(_IDTExtensibility2));
            if (lifecycle) face = lifecycle.Get();
        }
        switch (rng.Weighted({86, 6, 8})) {
        case 1: return CallGetIDsOfNames(face, rng, Name());
        case 2: return CallTypeInfo(face, rng, Name());
        default: break;
        }
        DISPID member = AnyDispid(rng, m_dispids);
        // Releasing everything ends the episode's interesting part: rarely.
        if (member == kReleasePointers && rng.Chance(80)) member = AnyDispid(rng, m_dispids);
        const size_t method = static_cast<size_t>(member - kFirstMethod);
        ArgumentMaker make(rng, world.Pool());
        ArgumentFrame frame;
        if (method < std::size(kShapes) && rng.Chance(70)) {
            // The method's own arguments, now and then one changed, dropped
            // or added.
            for (Kind kind : kShapes[method]) Plausible(world, rng, make, frame, kind);
            if (rng.Chance(25)) {
                switch (frame.Count() ? rng.Below(3) : 2) {
                case 0: make.Any(frame, frame.At(rng.Below(frame.Count()))); break;
                case 1: frame.RemoveLast(); break;
                default: make.Any(frame, frame.Add()); break;
                }
            }
        } else {
            const unsigned count = rng.Pick({0u, 1u, 1u, 2u, 2u, 3u, 4u, 5u});
            for (unsigned i = 0; i < count; ++i) make.Any(frame, frame.Add());
        }
        NoteCall(Name(), method < std::size(kMethodNames) ? kMethodNames[method] : "Invoke", member);
        ArgumentReferences references(frame);
        const HRESULT hr = InvokeWith(face, member, frame, rng);
        references.Settle(hr);
        return hr;
    }

private:
    std::vector<DISPID> m_dispids;
};

// ---- the application event sink through Excel's connection point -------------------

class ExcelEventsTarget final : public Target {
public:
    ExcelEventsTarget() : Target("CAppEventListener/Excel", 12) {}

    std::optional<HRESULT> Call(World& world, Rng& rng) override {
        if (world.app->Events().Connections() == 0) return std::nullopt;
        ArgumentMaker make(rng, world.Pool());
        namespace ev = dispid::appevents;
        const auto passing = rng.Chance(80) ? excel::ObjectPassing::ByValue : excel::ObjectPassing::ByReference;
        switch (rng.Below(9)) {
        case 0: return Fire(world, "WorkbookActivate", ev::WorkbookActivate, {Workbook(world, rng, make)}, passing);
        case 1: return Fire(world, "WorkbookDeactivate", ev::WorkbookDeactivate, {Workbook(world, rng, make)}, passing);
        case 2: return Fire(world, "NewWorkbook", ev::NewWorkbook, {Workbook(world, rng, make)}, passing);
        case 3: return Fire(world, "SheetActivate", ev::SheetActivate, {Sheet(world, rng, make)}, passing);
        case 4: return Fire(world, "SheetDeactivate", ev::SheetDeactivate, {Sheet(world, rng, make)}, passing);
        case 5:
            return Fire(world, "SheetChange", ev::SheetChange, {Sheet(world, rng, make), Range(world, rng, make)}, passing);
        case 6:
            return Fire(world, "SheetSelectionChange", ev::SheetSelectionChange,
                        {Sheet(world, rng, make), Range(world, rng, make)}, passing);
        case 7: {
            IDispatch* window = world.windows.empty() || rng.Chance(20) ? make.AnyObject() : world.windows[0]->Dispatch();
            return Fire(world, "WindowActivate", ev::WindowActivate, {Workbook(world, rng, make), Variant::Dispatch(window)},
                        passing);
        }
        default: return BeforeClose(world, rng, make);
        }
    }

private:
    HRESULT Fire(World& world, const char* event, DISPID id, const std::vector<Variant>& args,
                 excel::ObjectPassing passing) {
        NoteCall(Name(), event, id);
        return world.app->Fire(id, args, passing);
    }

    // Excel asks before it closes a workbook, then closes it; the add-in must
    // never cancel.
    HRESULT BeforeClose(World& world, Rng& rng, ArgumentMaker& make) {
        NoteCall(Name(), "WorkbookBeforeClose", dispid::appevents::WorkbookBeforeClose);
        ComPtr<excel::Workbook> workbook;
        for (const auto& candidate : world.workbooks) {
            if (!candidate->IsClosed() && rng.Chance(60)) workbook = candidate;
        }
        bool cancel = false;
        const HRESULT hr = world.app->FireWorkbookBeforeClose(workbook ? excel::ObjectArg(workbook) : excel::ObjectArg(make.AnyObject()),
                                                              &cancel);
        if (cancel) ReportViolation("the add-in cancelled the closing of a workbook");
        if (workbook && rng.Chance(70)) world.app->CloseWorkbook(workbook);
        return hr;
    }

    static Variant Workbook(World& world, Rng& rng, ArgumentMaker& make) {
        if (world.workbooks.empty() || rng.Chance(15)) return Variant::Dispatch(make.AnyObject());
        return Variant::Dispatch(rng.Pick(world.workbooks)->Dispatch());
    }
    static Variant Sheet(World& world, Rng& rng, ArgumentMaker& make) {
        if (!world.charts.empty() && rng.Chance(20)) return Variant::Dispatch(rng.Pick(world.charts)->Dispatch());
        if (world.worksheets.empty() || rng.Chance(15)) return Variant::Dispatch(make.AnyObject());
        return Variant::Dispatch(rng.Pick(world.worksheets)->Dispatch());
    }
    static Variant Range(World& world, Rng& rng, ArgumentMaker& make) {
        if (world.ranges.empty() || rng.Chance(15)) return Variant::Dispatch(make.AnyObject());
        return Variant::Dispatch(rng.Pick(world.ranges)->Dispatch());
    }
};

// ---- the wizard's event sink through the wizard ---------------------------------------

// The stand-in wizard raises its events into every sink connected to it, as
// the real one does when the user finishes its dialog, and now and then with
// arguments of its own choosing.
class WizardEventsTarget final : public Target {
public:
    WizardEventsTarget() : Target("CVarDefEvents/wizard", 6) {}

    std::optional<HRESULT> Call(World& world, Rng& rng) override {
        namespace wizard = standin::wizard;
        if (wizard::ConnectedSinks() == 0) return std::nullopt;
        ArgumentMaker make(rng, world.Pool());
        switch (rng.Below(4)) {
        case 0:
            if (!wizard::Dialog()) break;
            NoteCall(Name(), "PressOk");
            return wizard::PressOk(ToAnsi(std::wstring_view(rng.Pick(world.Pool().texts)))) ? S_OK : S_FALSE;
        case 1:
            if (!wizard::Dialog()) break;
            NoteCall(Name(), "PressCancel");
            return wizard::PressCancel() ? S_OK : S_FALSE;
        default: break;
        }
        const DISPID event = rng.Pick<DISPID>({CVarDefEvents::kVarDefined, CVarDefEvents::kVarDefined,
                                                CVarDefEvents::kWizardDone, 0, 5, rng.Int32()});
        ArgumentFrame frame;
        const unsigned count = rng.Pick({0u, 1u, 1u, 1u, 2u});
        std::vector<VARIANT> args;
        for (unsigned i = 0; i < count; ++i) {
            VARIANT& slot = frame.Add();
            rng.Chance(60) ? make.Text(slot) : make.Any(frame, slot);
            args.push_back(slot);
        }
        NoteCall(Name(), "RaiseEvent", event);
        return wizard::RaiseEvent(event, args);
    }
};

// ---- the class object ----------------------------------------------------------------

class ClassObjectTarget final : public Target {
public:
    ClassObjectTarget() : Target("CClassFactory", 5) {}

    std::optional<HRESULT> Call(World& world, Rng& rng) override {
        if (rng.Chance(12)) {
            // DllGetClassObject itself.
            NoteCall(Name(), "DllGetClassObject");
            const CLSID clsid = rng.Chance(70) ? CLSID_MMConnectExcel : AnyIid(rng);
            void* object = Sentinel<void>();
            const HRESULT hr = Module().GetClassObject(clsid, AnyIid(rng), rng.Chance(4) ? nullptr : &object);
            if (SUCCEEDED(hr) && object && object != Sentinel<void>()) static_cast<IUnknown*>(object)->Release();
            return hr;
        }
        ComPtr<IClassFactory> factory;
        if (FAILED(Module().GetClassObject(CLSID_MMConnectExcel, IID_IClassFactory, factory.PutVoid())))
            return std::nullopt;
        switch (rng.Weighted({55, 15, 10, 10, 10})) {
        case 1: {
            const bool lock = world.lockedServer == 0 || rng.Chance(50);
            NoteCall(Name(), "LockServer", lock);
            world.lockedServer += lock ? 1 : -1;
            return factory->LockServer(lock);
        }
        case 2: return CallQueryInterface(factory.Get(), rng, Name());
        case 3: return CallAddRefRelease(factory.Get(), Name());
        case 4: NoteCall(Name(), "DllCanUnloadNow"); return Module().CanUnloadNow();
        default: {
            NoteCall(Name(), "CreateInstance");
            ArgumentMaker make(rng, world.Pool());
            IUnknown* outer = rng.Chance(15) ? make.AnyUnknown() : nullptr;
            void* object = Sentinel<void>();
            const HRESULT hr = factory->CreateInstance(outer, AnyIid(rng), rng.Chance(4) ? nullptr : &object);
            if (SUCCEEDED(hr) && object && object != Sentinel<void>()) static_cast<IUnknown*>(object)->Release();
            return hr;
        }
        }
    }
};

}  // namespace

void AllowKeptByTheDispatcher(long perArgument) noexcept { g_keptPerArgument = perArgument; }

DispatcherKeeps KeptByTheDispatcher() noexcept { return g_kept; }

HRESULT CallAsTheSimulator(World& world, Rng& rng) {
    const char* const simulator[] = {"CESetExcelBlockNodes", "GetBlockMainNode", "SetNewVarName", "UpdateExcel",
                                     "CEReleasePointers"};
    const char* name = simulator[rng.Below(std::size(simulator))];
    for (const VtableMethod& method : kVtableMethods) {
        if (std::string_view(method.name) != name) continue;
        NoteCall("CMMConnectExcel (in a message box)", method.name);
        ArgumentMaker make(rng, world.Pool());
        return method.call(world, rng, make);
    }
    return E_UNEXPECTED;
}

// ---- any IDispatch sink ---------------------------------------------------------------

DispatchSinkTarget::DispatchSinkTarget(const char* name, unsigned weight, SinkOf sink, std::vector<DISPID> dispids)
    : Target(name, weight), m_sink(std::move(sink)), m_dispids(std::move(dispids)) {}

std::optional<HRESULT> DispatchSinkTarget::Call(World& world, Rng& rng) {
    ComPtr<IDispatch> sink = m_sink(world);
    if (!sink) return std::nullopt;
    switch (rng.Weighted({85, 4, 4, 4, 3})) {
    case 1: return CallGetIDsOfNames(sink.Get(), rng, Name());
    case 2: return CallTypeInfo(sink.Get(), rng, Name());
    case 3: return CallQueryInterface(sink.Get(), rng, Name());
    case 4: return CallAddRefRelease(sink.Get(), Name());
    default: break;
    }
    const DISPID member = AnyDispid(rng, m_dispids);
    ArgumentMaker make(rng, world.Pool());
    ArgumentFrame frame;
    const unsigned count = rng.Pick({0u, 1u, 1u, 1u, 2u, 2u, 2u, 3u, 4u});
    for (unsigned i = 0; i < count; ++i) {
        if (rng.Chance(55)) {
            make.Object(frame.Add());
        } else {
            make.Any(frame, frame.Add());
        }
    }
    NoteCall(Name(), "Invoke", member);
    return InvokeWith(sink.Get(), member, frame, rng);
}

std::vector<std::unique_ptr<Target>> MakeTargets() {
    std::vector<std::unique_ptr<Target>> targets;
    targets.push_back(std::make_unique<AddInVtableTarget>());
    targets.push_back(std::make_unique<AddInDispatchTarget>());
    namespace ev = dispid::appevents;
    targets.push_back(std::make_unique<DispatchSinkTarget>(
        "CAppEventListener", 15, [](World& world) { return world.Listener(); },
        std::vector<DISPID>{ev::WindowActivate, ev::SheetSelectionChange, ev::SheetActivate, ev::SheetDeactivate,
                            ev::SheetChange, ev::NewWorkbook, ev::WorkbookActivate, ev::WorkbookDeactivate,
                            ev::WorkbookBeforeClose}));
    targets.push_back(std::make_unique<ExcelEventsTarget>());
    targets.push_back(std::make_unique<DispatchSinkTarget>(
        "CVarDefEvents", 8, [](World& world) { return world.WizardSink(); },
        std::vector<DISPID>{CVarDefEvents::kWizardDone, CVarDefEvents::kVarDefined}));
    targets.push_back(std::make_unique<WizardEventsTarget>());
    targets.push_back(std::make_unique<ClassObjectTarget>());
    return targets;
}

}  // namespace vx::fuzz
