// A COM add-in that does nothing and answers every call with S_OK: the
// baseline against which the Excel host measures what loading an add-in
// costs, and the add-in of the host's own tests. A second class of the same
// module fails in OnConnection, as an add-in that cannot load.
//
//   "VxNullAddin.Connect"         every call S_OK
//   "VxNullAddin.FailingConnect"  OnConnection answers E_FAIL
//
// Both answer _IDTExtensibility2 and IRibbonExtensibility; their ribbon
// document holds one group with one button, and every callback name that
// Office asks for resolves (GetIDsOfNames hands out a DISPID per name). The
// button asks a question in a real message box, as an add-in's commands do.
// DllRegisterServer registers the two classes; the Excel add-in keys that
// make Excel load them are the caller's to write.
#include <windows.h>
#include <oaidl.h>
#include <winuser.h>
#include <olectl.h>

#include <atomic>
#include <iterator>
#include <new>
#include <cwchar>
#include <string>
#include <vector>

#include "common/census.h"
#include "common/com_object.h"
#include "common/test_addin.h"
#include "platform/office.h"

namespace {

// {6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E60}
constexpr CLSID CLSID_NullAddIn = {0x6F7D6E0B, 0x3C1A, 0x4D5B, {0x9E, 0x6F, 0x2A, 0x1B, 0x3C, 0x4D, 0x5E, 0x60}};
// {6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E61}
constexpr CLSID CLSID_FailingNullAddIn = {0x6F7D6E0B, 0x3C1A, 0x4D5B, {0x9E, 0x6F, 0x2A, 0x1B, 0x3C, 0x4D, 0x5E, 0x61}};

struct ClassEntry {
    const CLSID& clsid;
    const wchar_t* clsidText;
    const wchar_t* progId;
    bool failsToConnect;
};

constexpr ClassEntry kClasses[] = {
    {CLSID_NullAddIn, L"{6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E60}", L"VxNullAddin.Connect", false},
    {CLSID_FailingNullAddIn, L"{6F7D6E0B-3C1A-4D5B-9E6F-2A1B3C4D5E61}", L"VxNullAddin.FailingConnect", true},
};

constexpr wchar_t kRibbonDocument[] =
    LR"(<?xml version="1.0" encoding="UTF-8"?>
<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui" onLoad="NullOnLoad">
  <ribbon>
    <tabs>
      <tab idMso="TabAddIns">
        <group id="NullGroup" label="Null" getVisible="NullGetVisible">
          <button id="NullButton" size="large" getLabel="NullGetLabel" onAction="NullAction"/>
        </group>
      </tab>
    </tabs>
  </ribbon>
</customUI>
)";

HMODULE g_module = nullptr;
std::atomic<long> g_locks{0};

// The add-in objects are the module's census (family "nulladdin").
class CNullAddIn final : public vx::kit::ComObject<_IDTExtensibility2, IRibbonExtensibility> {
public:
    explicit CNullAddIn(bool failsToConnect) : ComObject("nulladdin", "NullAddIn"), m_failsToConnect(failsToConnect) {}

    // IDispatch: every name is a callback, every call succeeds.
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
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        if (result) VariantInit(result);
        if (const std::wstring* name = m_names.NameOf(id); name && *name == L"NullAction") {
            MessageBoxA(nullptr, "Does nothing. Go on?", "Null add-in", MB_OKCANCEL | MB_ICONQUESTION);
        }
        return S_OK;
    }

    // _IDTExtensibility2
    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch*, ext_ConnectMode, IDispatch*, SAFEARRAY**) override {
        return m_failsToConnect ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

    // IRibbonExtensibility
    HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR, BSTR* xml) override {
        if (!xml) return E_POINTER;
        *xml = SysAllocString(kRibbonDocument);
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

private:
    bool m_failsToConnect;
    vx::kit::CallbackNames m_names;
};

// A static object: COM's references do not own it.
class CNullClassFactory final : public vx::kit::ComObject<IClassFactory> {
public:
    explicit CNullClassFactory(bool failsToConnect)
        : ComObject("nulladdin", "ClassFactory", vx::kit::Lifetime::Unowned), m_failsToConnect(failsToConnect) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CNullAddIn* addIn = new (std::nothrow) CNullAddIn(m_failsToConnect);
        if (!addIn) return E_OUTOFMEMORY;
        const HRESULT hr = addIn->QueryInterface(iid, out);
        addIn->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

private:
    bool m_failsToConnect;
};

CNullClassFactory g_factories[] = {CNullClassFactory(false), CNullClassFactory(true)};

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    return path;
}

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
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        if (clsid == kClasses[i].clsid) return g_factories[i].QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return vx::kit::CensusOf("nulladdin", "NullAddIn").objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllUnregisterServer() {
    for (const ClassEntry& entry : kClasses) vx::kit::UnregisterClassKeys(entry.clsidText, entry.progId);
    return S_OK;
}

STDAPI DllRegisterServer() {
    const std::wstring path = ModulePath();
    for (const ClassEntry& entry : kClasses) {
        if (vx::kit::RegisterClassKeys(entry.clsidText, entry.progId, path) != S_OK) {
            DllUnregisterServer();
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}
