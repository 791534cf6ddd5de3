/*
 * Loads the add-in DLL and resolves its five COM server exports into function pointers, which are
 * valid only until the destructor frees the module.
 */
#include "server_dll.h"

#include "common/executable_folder.h"

namespace vx::test {
namespace {

template <class Function>
void Bind(HMODULE module, const char* name, Function& function) {
    // A name the module does not export leaves the pointer null, so a caller has to check it
    // before the call.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::wstring ServerDllPath() { return kit::ExecutableFolder() + L"\\VuriRirivIriZaZUD.dll"; }

ServerDll::ServerDll(const std::wstring& path) : m_hModule(LoadLibraryW(path.c_str())) {
    if (!m_hModule) return;
    Bind(m_hModule, "DllCanUnloadNow", DllCanUnloadNow);
    Bind(m_hModule, "DllGetClassObject", DllGetClassObject);
    Bind(m_hModule, "DllRegisterServer", DllRegisterServer);
    Bind(m_hModule, "DllUnregisterServer", DllUnregisterServer);
    Bind(m_hModule, "DllInstall", DllInstall);
}

ServerDll::~ServerDll() {
    if (m_hModule) FreeLibrary(m_hModule);
}

}  // namespace vx::test
