#include "module/module.h"

#include "module/registry_script.h"
#include "platform/identities.h"

namespace vx {
namespace {

// Holds the class-object lock for one scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) noexcept : m_section(section) {
        EnterCriticalSection(&m_section);
    }
    ~CriticalSectionGuard() { LeaveCriticalSection(&m_section); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

}  // namespace

CVuriRirivIriZaZUDModule::CVuriRirivIriZaZUDModule() noexcept : m_libid(LIBID_VuriRirivIriZaZUDLib) {
    // Only very old systems can fail here (out of memory for the event);
    // DllGetClassObject and the process attach then refuse to work.
    if (!InitializeCriticalSectionAndSpinCount(&m_csClassObject, 0)) m_bInitFailed = true;
}

CVuriRirivIriZaZUDModule::~CVuriRirivIriZaZUDModule() {
    for (ClassEntry& entry : m_classTable) entry.pClassObject.Reset();
    if (!m_bInitFailed) DeleteCriticalSection(&m_csClassObject);
}

LONG CVuriRirivIriZaZUDModule::Lock() noexcept { return InterlockedIncrement(&m_nLockCount); }
LONG CVuriRirivIriZaZUDModule::Unlock() noexcept { return InterlockedDecrement(&m_nLockCount); }
LONG CVuriRirivIriZaZUDModule::GetLockCount() const noexcept {
    return InterlockedCompareExchange(const_cast<LONG*>(&m_nLockCount), 0, 0);
}

HRESULT CVuriRirivIriZaZUDModule::GetGITPtr(IGlobalInterfaceTable** git) noexcept {
    if (!git) return E_POINTER;
    *git = nullptr;
    return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                            reinterpret_cast<void**>(git));
}

void CVuriRirivIriZaZUDModule::AddCommonRegistrationParameters(RegistrationParameters& parameters) {
    parameters.Add(L"APPID", GuidText(APPID_VuriRirivIriZaZUD));
}

HINSTANCE CVuriRirivIriZaZUDModule::Instance() const noexcept {
    if (m_hInstance) return m_hInstance;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Module), &self);
    return self;
}

HRESULT CVuriRirivIriZaZUDModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (m_bInitFailed) return E_UNEXPECTED;
    for (ClassEntry& entry : m_classTable) {
        if (IsEqualCLSID(*entry.pclsid, clsid)) return ClassObjectOf(entry, iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CVuriRirivIriZaZUDModule::ClassObjectOf(ClassEntry& entry, REFIID iid, void** object) noexcept {
    // Tested again inside the lock, so that two racing first requests create
    // one class object.
    if (!entry.pClassObject.Get()) {
        CriticalSectionGuard guard(m_csClassObject);
        if (!entry.pClassObject.Get()) {
            ComPtr<IUnknown> created;
            const HRESULT hr = entry.pfnCreateClassObject(entry.pfnCreateInstance, IID_IUnknown, created.PutVoid());
            if (FAILED(hr)) return hr;
            entry.pClassObject.Publish(std::move(created));
        }
    }
    return entry.pClassObject.Get()->QueryInterface(iid, object);
}

HRESULT CVuriRirivIriZaZUDModule::CanUnloadNow() const noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }

namespace {

// Made as the module's code is loaded, before its entry point runs, and gone
// after everything that was made then: a function's own static would pass a
// guard, whose first passage sets up the threads library for the thread
// (three server round trips under Wine) while Office loads the add-in.
CVuriRirivIriZaZUDModule g_module;

}  // namespace

CVuriRirivIriZaZUDModule& Module() noexcept { return g_module; }

}  // namespace vx
