#include "module/module.h"

namespace vx {

CVuriRirivIriZaZUDModule::CVuriRirivIriZaZUDModule() noexcept = default;
CVuriRirivIriZaZUDModule::~CVuriRirivIriZaZUDModule() = default;

LONG CVuriRirivIriZaZUDModule::Lock() noexcept { return InterlockedIncrement(&m_nLockCount); }
LONG CVuriRirivIriZaZUDModule::Unlock() noexcept { return InterlockedDecrement(&m_nLockCount); }
LONG CVuriRirivIriZaZUDModule::GetLockCount() const noexcept { return InterlockedCompareExchange(const_cast<LONG*>(&m_nLockCount), 0, 0); }

HINSTANCE CVuriRirivIriZaZUDModule::Instance() const noexcept {
    if (m_hInstance) return m_hInstance;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Module), &self);
    return self;
}

CVuriRirivIriZaZUDModule& Module() noexcept {
    static CVuriRirivIriZaZUDModule module;
    return module;
}

}  // namespace vx
