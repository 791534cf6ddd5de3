// The floor of the load to ribbon-ready: a COM add-in with the add-in's own
// ribbon document that makes only the platform calls which the first round
// of callbacks requires, and nothing else. The first text loads the
// simulator's text library from its registered folder (one registry read,
// the library and what it loads beside it, its two entry points); each
// button's picture is its icon group resource loaded shared at its own size
// with the standard image loader, in an OLE icon picture that owns it. Names
// are resolved without a type library, as the null add-in resolves them. What
// the benchmark measures for this add-in is the least that any add-in doing
// what the first round needs can take on this machine; the difference to the
// null add-in is the platform's cost of that work.
//
//   "VxFloorAddin.Connect"
//
// DllRegisterServer registers the class; the Excel add-in key that makes
// Excel load it is the caller's to write.
#include <windows.h>
#include <oaidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "addin/ribbon_document.h"
#include "common/test_addin.h"
#include "platform/identities.h"
#include "platform/office.h"
#include "platform/registry_key.h"

namespace {

// {6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E70}
constexpr CLSID CLSID_FloorAddIn = {0x6F7D6E0B, 0x3C1A, 0x4D5B, {0x9E, 0x6F, 0x2A, 0x1B, 0x3C, 0x4D, 0x5E, 0x70}};
constexpr wchar_t kClsidText[] = L"{6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E70}";
constexpr wchar_t kProgId[] = L"VxFloorAddin.Connect";

// Per control: its label (also its screen tip) and super tip text numbers,
// and its icon resource (0: none).
struct ControlTexts {
    const wchar_t* id;
    int label;
    int superTip;
    int icon;
};

namespace t = vx::text;
constexpr ControlTexts kControls[] = {
    {L"ComboDefVarClick", 0, t::ComboSuperTip, 0},
    {L"ButtonDefVarClick", t::DefineLabel, t::DefineSuperTip, 212},
    {L"ButtonCancelClick", t::CancelLabel, t::CancelSuperTip, 216},
    {L"ButtonDeleteClick", t::DeleteLabel, t::DeleteSuperTip, 213},
    {L"ButtonRefreshClick", t::RefreshLabel, t::RefreshSuperTip, 215},
    {L"ButtonChangedClick", t::ChangedLabel, t::ChangedSuperTip, 211},
    {L"ButtonHelpClick", t::HelpLabel, t::HelpSuperTip, 214},
};

HMODULE g_module = nullptr;

// The text library, loaded by the first text and kept.
using GetStringProc = const char*(__cdecl*)(int);
using SetInstanceProc = void(__cdecl*)(HINSTANCE);
GetStringProc g_getString = nullptr;

void LoadTexts() {
    if (g_getString) return;
    const std::string key = std::string(vx::kRegQuorvexKey) + vx::kRegVersion + vx::kRegMmKey;
    vx::RegKey handle;
    if (handle.Open(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ) != ERROR_SUCCESS) return;
    char folder[260] = {};  // the buffer the value is read into
    DWORD size = sizeof folder - 1;
    const LSTATUS read = RegQueryValueExA(handle.Get(), vx::kRegValueCommonDir, nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(folder), &size);
    handle.Close();
    if (read != ERROR_SUCCESS || !folder[0]) return;
    std::string path = folder;
    if (path.back() != '\\') path += '\\';
    path += vx::kTextLibraryFileName;
    HMODULE library =
        LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) return;
    auto getString = reinterpret_cast<GetStringProc>(
        reinterpret_cast<void*>(GetProcAddress(library, vx::kGetSorResStringExName)));
    auto setInstance =
        reinterpret_cast<SetInstanceProc>(reinterpret_cast<void*>(GetProcAddress(library, vx::kSetInstanceName)));
    if (!getString || !setInstance) return;
    setInstance(library);
    g_getString = getString;
}

BSTR Text(int number) {
    LoadTexts();
    const char* text = g_getString ? g_getString(number) : nullptr;
    if (!text) return SysAllocString(L"");
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return SysAllocString(wide.c_str());
}

const ControlTexts* ControlOf(const VARIANT& argument) {
    if (V_VT(&argument) != VT_DISPATCH || !V_DISPATCH(&argument)) return nullptr;
    IRibbonControl* control = nullptr;
    if (FAILED(V_DISPATCH(&argument)->QueryInterface(__uuidof(IRibbonControl), reinterpret_cast<void**>(&control))))
        return nullptr;
    BSTR id = nullptr;
    const HRESULT hr = control->get_Id(&id);
    control->Release();
    const ControlTexts* found = nullptr;
    if (SUCCEEDED(hr) && id) {
        for (const ControlTexts& entry : kControls)
            if (_wcsicmp(entry.id, id) == 0) found = &entry;
    }
    SysFreeString(id);
    return found;
}

IDispatch* Picture(int icon) {
    HICON handle = static_cast<HICON>(LoadImageW(g_module, MAKEINTRESOURCEW(icon), IMAGE_ICON, 0, 0, LR_SHARED));
    if (!handle) return nullptr;
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = handle;
    IDispatch* picture = nullptr;
    if (FAILED(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture))))
        return nullptr;
    return picture;
}

class CFloorAddIn final : public _IDTExtensibility2, public IRibbonExtensibility {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(_IDTExtensibility2))
            *out = static_cast<_IDTExtensibility2*>(this);
        else if (iid == __uuidof(IRibbonExtensibility))
            *out = static_cast<IRibbonExtensibility*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return m_names.GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        const std::wstring* named = m_names.NameOf(id);
        if (!named || !params || !params->cArgs) return S_OK;
        const std::wstring& name = *named;
        const VARIANT& first = params->rgvarg[params->cArgs - 1];
        VARIANT answer;
        VariantInit(&answer);
        if (name == L"GetEnabled") {
            V_VT(&answer) = VT_BOOL;
            V_BOOL(&answer) = VARIANT_TRUE;
        } else if (name == L"GetItemCount") {
            V_VT(&answer) = VT_I4;
            V_I4(&answer) = 0;
        } else if (name == L"GetText") {
            V_VT(&answer) = VT_BSTR;
            V_BSTR(&answer) = SysAllocString(L"");
        } else if (const ControlTexts* control = ControlOf(first)) {
            const int number = name == L"GetSuperTip" ? control->superTip
                               : name == L"GetButtonLabel" || name == L"GetScreenTip" ? control->label
                                                                                       : 0;
            if (number) {
                V_VT(&answer) = VT_BSTR;
                V_BSTR(&answer) = Text(number);
            } else if (name == L"GetImage" && control->icon) {
                V_VT(&answer) = VT_DISPATCH;
                V_DISPATCH(&answer) = Picture(control->icon);
            }
        }
        if (result)
            *result = answer;
        else
            VariantClear(&answer);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR, BSTR* xml) override {
        if (!xml) return E_POINTER;
        *xml = SysAllocString(vx::kRibbonDocument);
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

private:
    ULONG m_refs = 0;
    vx::kit::CallbackNames m_names;
};

class CFloorClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // A static object: its references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CFloorAddIn* addIn = new CFloorAddIn();
        addIn->AddRef();
        const HRESULT hr = addIn->QueryInterface(iid, out);
        addIn->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CFloorClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_FloorAddIn) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

// The add-in stays loaded, as the add-ins it stands for do.
STDAPI DllCanUnloadNow() { return S_FALSE; }

STDAPI DllUnregisterServer() {
    vx::kit::UnregisterClassKeys(kClsidText, kProgId);
    return S_OK;
}

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    return vx::kit::RegisterClassKeys(kClsidText, kProgId, path);
}
