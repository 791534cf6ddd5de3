// The module object: the process-wide state of the COM server.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <span>

#include "platform/com_ptr.h"

namespace vx {

class RegistrationParameters;
class RegistryJournal;

// Creates a new object of a class and asks it for iid.
using CreateInstanceFn = HRESULT (*)(REFIID iid, void** object) noexcept;
// Creates the class object that hands out the instances made by createInstance.
using CreateClassObjectFn = HRESULT (*)(CreateInstanceFn createInstance, REFIID iid, void** object) noexcept;
// Writes (true) or removes (false) the registry entries of a class. When
// registering with a journal, every change goes into it for the caller to
// roll back; without one, a registration that fails puts back what it wrote.
using UpdateRegistryFn = HRESULT (*)(bool bRegister, RegistryJournal* journal) noexcept;

// The class object that a class table entry keeps once it has been created.
// It holds one counted reference, published atomically so that the unlocked
// first test of the double-checked creation is well defined.
class CachedClassObject {
public:
    constexpr CachedClassObject() noexcept = default;
    ~CachedClassObject() { Reset(); }
    CachedClassObject(const CachedClassObject&) = delete;
    CachedClassObject& operator=(const CachedClassObject&) = delete;

    IUnknown* Get() const noexcept { return m_p.load(std::memory_order_acquire); }
    // Takes over the reference; set once, under the class-object lock.
    void Publish(ComPtr<IUnknown> object) noexcept { m_p.store(object.Detach(), std::memory_order_release); }
    void Reset() noexcept {
        if (IUnknown* p = m_p.exchange(nullptr, std::memory_order_acq_rel)) p->Release();
    }

private:
    std::atomic<IUnknown*> m_p{nullptr};
};

// One creatable class of the module. The class has no component categories
// and no object description, so the entry has no fields for them.
struct ClassEntry {
    const CLSID* pclsid;
    UpdateRegistryFn pfnUpdateRegistry;
    CreateClassObjectFn pfnCreateClassObject;
    CreateInstanceFn pfnCreateInstance;
    CachedClassObject pClassObject;
};

class CVuriRirivIriZaZUDModule {
public:
    CVuriRirivIriZaZUDModule() noexcept;
    // Releases the cached class objects (our own objects, so this is safe at
    // process detach) and deletes the class-object lock.
    virtual ~CVuriRirivIriZaZUDModule();

    CVuriRirivIriZaZUDModule(const CVuriRirivIriZaZUDModule&) = delete;
    CVuriRirivIriZaZUDModule& operator=(const CVuriRirivIriZaZUDModule&) = delete;

    // Atomic changes of the lock count; each returns the new count.
    virtual LONG Lock() noexcept;
    virtual LONG Unlock() noexcept;
    virtual LONG GetLockCount() const noexcept;
    // Hands out the process's global interface table. It is asked for each
    // time rather than kept: the module holds no foreign object that it would
    // have to release at process detach, when COM may be gone.
    virtual HRESULT GetGITPtr(IGlobalInterfaceTable** git) noexcept;
    // Adds the parameters that every registration script gets: APPID.
    virtual void AddCommonRegistrationParameters(RegistrationParameters& parameters);

    // The module whose resources (type library, icons) the add-in loads:
    // stored at process attach, otherwise the module that holds this code.
    HINSTANCE Instance() const noexcept;
    void SetInstance(HINSTANCE instance) noexcept { m_hInstance = instance; }

    // The creatable classes; given by the DLL's entry point, so that code that
    // only needs the lock count does not pull in the classes.
    void SetClassTable(std::span<ClassEntry> classTable) noexcept { m_classTable = classTable; }
    std::span<ClassEntry> ClassTable() const noexcept { return m_classTable; }

    const GUID& TypeLibId() const noexcept { return m_libid; }
    // Set when the class-object lock could not be initialised.
    bool InitFailed() const noexcept { return m_bInitFailed; }

    // DllGetClassObject: the class object of clsid, asked for iid. The class
    // object is created on the first request and kept.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
    // DllCanUnloadNow: S_OK when nothing holds the module, otherwise S_FALSE.
    HRESULT CanUnloadNow() const noexcept;

private:
    HRESULT ClassObjectOf(ClassEntry& entry, REFIID iid, void** object) noexcept;

    volatile LONG m_nLockCount = 0;
    std::span<ClassEntry> m_classTable;
    CRITICAL_SECTION m_csClassObject;
    HINSTANCE m_hInstance = nullptr;
    GUID m_libid;
    bool m_bInitFailed = false;
};

CVuriRirivIriZaZUDModule& Module() noexcept;

// Holds one module lock for its lifetime.
class ModuleLock {
public:
    ModuleLock() noexcept { Module().Lock(); }
    ~ModuleLock() { Module().Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace vx
