// Self-registration of the module: the AppID entries, the class
// MMConnectExcel with its ProgIDs and the current user's Excel add-in entry,
// and the type library.
#pragma once

#include <windows.h>

#include <string>

#include "module/module.h"
#include "module/registry_script.h"

namespace vx {

// The module's entries: the AppID.
RegistryScript ModuleRegistryScript() noexcept;
// The class's entries: ProgIDs, CLSID\{CLSID} and the Excel add-in key.
RegistryScript ClassRegistryScript() noexcept;
// The type library's entry under the neutral locale 0, beside the one that
// RegisterTypeLib writes under the library's own locale.
RegistryScript TypeLibLocaleScript() noexcept;

// The parameters both scripts are run with: MODULE (the module's full path,
// as it stands), the module's common ones (APPID), and the class's own
// identities CLSID, LIBID, PROGID and VIPROGID.
RegistrationParameters ScriptParameters(CVuriRirivIriZaZUDModule& module, const std::wstring& modulePath);

// The full path of a module's file. A path that fills the whole MAX_PATH
// buffer raises ComError(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)).
std::wstring ModuleFilePath(HINSTANCE instance);

// Runs the module script (the AppID entries) in register or unregister mode;
// a journal records what registration changes (see UpdateRegistryFn).
HRESULT UpdateRegistryAppId(bool bRegister, RegistryJournal* journal = nullptr) noexcept;
// The registration routine of the class table entry of MMConnectExcel.
HRESULT UpdateRegistryMMConnectExcel(bool bRegister, RegistryJournal* journal = nullptr) noexcept;

// Registers the module's type library machine-wide, with the path it was
// loaded from and the module's directory as help directory, under its own
// locale and under locale 0; unregisters both by the identity read from the
// library. With a journal, the library's keys (TypeLib\{LIBID} and its
// interfaces' keys) are kept in it as they were before.
HRESULT RegisterTypeLibrary(HINSTANCE instance, RegistryJournal* journal = nullptr) noexcept;
HRESULT UnregisterTypeLibrary(HINSTANCE instance) noexcept;

// DllRegisterServer: every step in turn; the first failure ends the sequence,
// everything written before it is put back as it was, and the failure is
// returned. DllUnregisterServer: every step in turn, each going as far as it
// can; the first failure is returned. The calling thread's locale is set to
// the system default for the call and restored whatever the outcome.
HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

}  // namespace vx
