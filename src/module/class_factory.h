// The class object of the module's creatable class: IClassFactory.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "module/module.h"

namespace vx {

class CClassFactory final : public IClassFactory {
public:
    // Creates a class object that hands out the objects of createInstance and
    // asks it for iid. Fits ClassEntry::pfnCreateClassObject.
    static HRESULT CreateClassObject(CreateInstanceFn createInstance, REFIID iid, void** object) noexcept;

    // IUnknown. The count is atomic: the class object is shared by every
    // thread of the process. It locks the module while it has outside
    // references: going from one to two locks, from two to one unlocks; the
    // class table's own reference does not lock.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

private:
    explicit CClassFactory(CreateInstanceFn createInstance) noexcept : m_pfnCreateInstance(createInstance) {}
    ~CClassFactory() = default;
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    volatile LONG m_nRefCount = 1;
    CreateInstanceFn m_pfnCreateInstance;
};

}  // namespace vx
