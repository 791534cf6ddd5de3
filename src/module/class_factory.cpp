#include "module/class_factory.h"

#include <new>

#include "platform/com_ptr.h"

namespace vx {

HRESULT CClassFactory::CreateClassObject(CreateInstanceFn createInstance, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Starts with one reference, held here until the query has answered.
    auto factory = ComPtr<CClassFactory>::Attach(new (std::nothrow) CClassFactory(createInstance));
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

HRESULT CClassFactory::QueryInterface(REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG CClassFactory::AddRef() noexcept {
    const LONG count = InterlockedIncrement(&m_nRefCount);
    if (count == 2) Module().Lock();
    return static_cast<ULONG>(count);
}

ULONG CClassFactory::Release() noexcept {
    const LONG count = InterlockedDecrement(&m_nRefCount);
    if (count == 1) Module().Unlock();
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return m_pfnCreateInstance(iid, object);
}

HRESULT CClassFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        Module().Lock();
    } else {
        Module().Unlock();
    }
    return S_OK;
}

}  // namespace vx
