// The module object: the process-wide state of the COM server.
#pragma once

#include <windows.h>

namespace vx {

class CVuriRirivIriZaZUDModule {
public:
    CVuriRirivIriZaZUDModule() noexcept;
    virtual ~CVuriRirivIriZaZUDModule();

    CVuriRirivIriZaZUDModule(const CVuriRirivIriZaZUDModule&) = delete;
    CVuriRirivIriZaZUDModule& operator=(const CVuriRirivIriZaZUDModule&) = delete;

    // Atomic changes of the lock count; each returns the new count.
    virtual LONG Lock() noexcept;
    virtual LONG Unlock() noexcept;
    virtual LONG GetLockCount() const noexcept;

    // The module whose resources (type library, icons) the add-in loads:
    // stored at process attach, otherwise the module that holds this code.
    HINSTANCE Instance() const noexcept;
    void SetInstance(HINSTANCE instance) noexcept { m_hInstance = instance; }

private:
    volatile LONG m_nLockCount = 0;
    HINSTANCE m_hInstance = nullptr;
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
