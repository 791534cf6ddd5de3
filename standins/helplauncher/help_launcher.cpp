#include "helplauncher/help_launcher.h"

#include <oleauto.h>

#include <algorithm>
#include <new>

#include "inproc/inproc_server.h"

namespace vx::standin::help {
namespace {

struct Method {
    const wchar_t* name;
    DISPID id;
    UINT args;
};

// The launcher's methods with the number of text arguments each takes.
constexpr Method kMethods[] = {
    {L"HtmlHelpInit", 1, 5},
    {L"HtmlHelpDisplayTopic", 2, 1},
    {L"HtmlHelpClose", 3, 0},
};
// A removed method is armed under its own name (exact, as RemoveMethod
// takes it).
std::string_view RemovedName(const Method& method, char (&buffer)[32]) noexcept {
    const std::wstring_view name = method.name;
    size_t length = 0;
    for (; length < name.size() && length < std::size(buffer); ++length) buffer[length] = static_cast<char>(name[length]);
    return std::string_view(buffer, length);
}

const Method* Present(const Method* method) noexcept {
    if (!method) return nullptr;
    char buffer[32];
    return ServerFaults().Armed(RemovedName(*method, buffer)) ? nullptr : method;
}

const Method* ByName(std::wstring_view name) noexcept {
    for (const Method& method : kMethods) {
        if (kit::SameMember(method.name, name)) return Present(&method);
    }
    return nullptr;
}

const Method* ById(DISPID id) noexcept {
    for (const Method& method : kMethods) {
        if (method.id == id) return Present(&method);
    }
    return nullptr;
}

// The argument at parameter position i as text, coerced as automation would
// (through VT_BYREF too); an argument that has no text answers its failure.
HRESULT ArgumentText(const DISPPARAMS& params, UINT i, std::string& text) {
    const VARIANT& source = params.rgvarg[params.cArgs - 1 - i];
    OwnedVariant converted;
    const HRESULT hr = VariantChangeType(&converted.value, const_cast<VARIANT*>(&source), 0, VT_BSTR);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    text = AnsiOf(V_BSTR(&converted.value));
    return S_OK;
}

}  // namespace

LauncherState& State() {
    static LauncherState state;
    return state;
}

bool RemoveMethodByName(std::string_view name, unsigned scope) noexcept {
    for (const Method& method : kMethods) {
        const std::wstring_view known = method.name;
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(),
                       [](wchar_t m, char n) { return m == static_cast<unsigned char>(n); })) {
            return Safely(false, [&] {
                ArmFromProbe(ServerFaults(), name, VxProbeFault{DISP_E_UNKNOWNNAME, 0, FALSE, scope});
                return true;
            });
        }
    }
    return false;
}

HtmlHelpLauncher::HtmlHelpLauncher() : ComObject("help", "HtmlHelpLauncher") {}

HtmlHelpLauncher::~HtmlHelpLauncher() = default;

HRESULT HtmlHelpLauncher::Create(REFIID iid, void** out) noexcept {
    HtmlHelpLauncher* launcher = new (std::nothrow) HtmlHelpLauncher();
    if (!launcher) return E_OUTOFMEMORY;
    const HRESULT hr = launcher->QueryInterface(iid, out);
    launcher->Release();
    return hr;
}

HRESULT HtmlHelpLauncher::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (count > 0 && (!names || !ids)) return E_POINTER;
    if (ids) std::fill(ids, ids + count, DISPID_UNKNOWN);
    if (const HRESULT fault = ServerFault("GetIDsOfNames"); FAILED(fault)) return fault;
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    const Method* method = names[0] ? ByName(names[0]) : nullptr;
    if (!method) return DISP_E_UNKNOWNNAME;
    ids[0] = method->id;
    // The methods have no named parameters.
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT HtmlHelpLauncher::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO*, UINT* argError) {
    if (result) VariantInit(result);
    if (const HRESULT fault = ServerFault("Invoke"); FAILED(fault)) return fault;
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const Method* method = ById(id);
    if (!method || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != method->args) return DISP_E_BADPARAMCOUNT;
    try {
        RecordedCall call{AnsiOf(method->name), {}, lcid, VT_EMPTY};
        if (params->cArgs > 0) call.firstArgType = V_VT(&params->rgvarg[params->cArgs - 1]);
        for (UINT i = 0; i < params->cArgs; ++i) {
            std::string text;
            if (const HRESULT hr = ArgumentText(*params, i, text); FAILED(hr)) {
                if (argError) *argError = params->cArgs - 1 - i;
                return hr;
            }
            call.args.push_back(std::move(text));
        }
        State().calls.push_back(std::move(call));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace vx::standin::help
