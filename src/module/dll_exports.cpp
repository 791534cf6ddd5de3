// The DLL's entry points. Each export hands its work to the module object or
// to the registration; no exception leaves them. The SDK declares the
// exports without noexcept, and a redeclaration may not add it, so each
// export's body is one call of a noexcept function, which the static_asserts
// hold it to.
#include <windows.h>

#include "module/class_table.h"
#include "module/module.h"
#include "module/registration.h"
#include "platform/com_error.h"

namespace {

BOOL AttachProcess(HINSTANCE instance) noexcept {
    vx::CVuriRirivIriZaZUDModule& module = vx::Module();
    module.SetInstance(instance);
    // The module's static objects could not be set up: refuse the load.
    if (module.InitFailed()) return FALSE;
    module.SetClassTable(vx::ClassTable());
    return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    static_assert(noexcept(AttachProcess(instance)));
    return reason == DLL_PROCESS_ATTACH ? AttachProcess(instance) : TRUE;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() {
    static_assert(noexcept(vx::Module().CanUnloadNow()));
    return vx::Module().CanUnloadNow();
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    static_assert(noexcept(vx::Module().GetClassObject(clsid, iid, object)));
    return vx::Module().GetClassObject(clsid, iid, object);
}

extern "C" HRESULT __stdcall DllRegisterServer() {
    static_assert(noexcept(vx::RegisterServer()));
    return vx::RegisterServer();
}

extern "C" HRESULT __stdcall DllUnregisterServer() {
    static_assert(noexcept(vx::UnregisterServer()));
    return vx::UnregisterServer();
}

// Installation by command line is not offered: nothing is written or removed,
// whatever the arguments.
extern "C" HRESULT __stdcall DllInstall(BOOL, LPCWSTR) { return E_FAIL; }
