// The DLL's entry points. Each export hands its work to the module object or
// to the registration; no exception leaves them.
#include <windows.h>

#include "module/class_table.h"
#include "module/module.h"
#include "module/registration.h"
#include "platform/com_error.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vx::CVuriRirivIriZaZUDModule& module = vx::Module();
        module.SetInstance(instance);
        // The module's static objects could not be set up: refuse the load.
        if (module.InitFailed()) return FALSE;
        module.SetClassTable(vx::ClassTable());
    }
    return TRUE;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return vx::Module().CanUnloadNow(); }

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    return vx::Module().GetClassObject(clsid, iid, object);
}

extern "C" HRESULT __stdcall DllRegisterServer() { return vx::RegisterServer(); }

extern "C" HRESULT __stdcall DllUnregisterServer() { return vx::UnregisterServer(); }

// Installation by command line is not offered: nothing is written or removed,
// whatever the arguments.
extern "C" HRESULT __stdcall DllInstall(BOOL, LPCWSTR) { return E_FAIL; }
