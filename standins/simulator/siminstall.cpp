// The registrations that the simulator's installer makes for the add-in, and
// their removal:
//
//   siminstall.exe /install      siminstall.exe /uninstall
//
// - the shared installation directory "mmcommonxeq", where the add-in finds
//   the text library uitextres.dll: the folder "uitextres" beside this
//   program, where the build puts the library with the strings library it
//   needs from its own folder;
// - the installation root "mmtop" and the help root "HtmlHelpRoot";
// - the node type library simnode.tlb beside this program;
// - the simulator's components that the add-in creates by ProgID (the
//   Variable Definition Wizard, the help launcher): their DLLs beside this
//   program register themselves. A DLL that was not built is reported and
//   skipped.
//
// Uninstalling removes exactly what installing wrote, and the keys that it
// leaves empty.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/executable_folder.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/registry_key.h"

namespace {

struct Component {
    const wchar_t* progId;
    const wchar_t* dll;
};

// The simulator's components, by the file names of their stand-ins.
constexpr Component kComponents[] = {
    {L"Velmora.ExcelDefVarWrapper64.38.0", L"velwizard.dll"},
    {L"HtmlHelpLauncher.5", L"htmlhelplauncher.dll"},
};

constexpr wchar_t kQuorvexMm[] = L"SOFTWARE\\Korridan\\Quorvex\\38.0\\mm";
constexpr wchar_t kVelmoraMm[] = L"SOFTWARE\\Korridan\\Velmora\\38.0\\mm";
// The first key of the installer's own tree; removal stops below it.
constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Korridan";

int g_failures = 0;

void Report(const std::wstring& line) {
    std::wprintf(L"siminstall: %ls\n", line.c_str());
    std::fflush(stdout);
}

void Check(LSTATUS status, const std::wstring& what) {
    if (status == ERROR_SUCCESS) return;
    ++g_failures;
    Report(what + L" failed with error " + std::to_wstring(status));
}

void SetText(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    vx::RegKey handle;
    LSTATUS status = handle.Create(HKEY_LOCAL_MACHINE, key, KEY_WRITE);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    Check(status, std::wstring(L"writing ") + key + L"\\" + name);
    if (status == ERROR_SUCCESS) Report(std::wstring(L"HKLM\\") + key + L" " + name + L" = " + text);
}

bool KeyIsEmpty(const std::wstring& key) {
    vx::RegKey handle;
    if (handle.Open(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
    DWORD subKeys = 0, values = 0;
    const LSTATUS status = RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                            &values, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

// Deletes the value, then the key and each parent that is left empty, up to
// and including the vendor key.
void RemoveText(const wchar_t* key, const wchar_t* name) {
    vx::RegKey handle;
    if (handle.Open(HKEY_LOCAL_MACHINE, key, KEY_WRITE) == ERROR_SUCCESS) {
        RegDeleteValueW(handle.Get(), name);
        handle.Close();  // before the key itself may go
    }
    std::wstring path = key;
    while (path.size() >= std::wcslen(kVendorKey) && KeyIsEmpty(path)) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        path.resize(path.find_last_of(L'\\'));
    }
}

void NodeTypeLibrary(bool install) {
    const std::wstring path = vx::kit::ExecutableFolder() + L"\\simnode.tlb";
    vx::ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(path.c_str(), install ? REGKIND_REGISTER : REGKIND_NONE, library.Put());
    if (SUCCEEDED(hr) && !install) hr = UnRegisterTypeLib(LIBID_SimNodeLib, 1, 0, 0, SYS_WIN64);
    if (FAILED(hr)) ++g_failures;
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    Report(std::wstring(install ? L"registered " : L"unregistered ") + path + (SUCCEEDED(hr) ? L"" : L": failed ") +
           (SUCCEEDED(hr) ? L"" : code));
}

void Components(bool install) {
    for (const Component& component : kComponents) {
        const std::wstring path = vx::kit::ExecutableFolder() + L"\\" + component.dll;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Report(std::wstring(L"not built, left out: ") + component.dll + L" (" + component.progId + L")");
            continue;
        }
        HMODULE module = LoadLibraryW(path.c_str());
        using Entry = HRESULT(STDAPICALLTYPE*)();
        auto entry = module ? reinterpret_cast<Entry>(reinterpret_cast<void*>(
                                  GetProcAddress(module, install ? "DllRegisterServer" : "DllUnregisterServer")))
                            : nullptr;
        const HRESULT hr = entry ? entry() : E_FAIL;
        if (module) FreeLibrary(module);
        if (FAILED(hr)) ++g_failures;
        Report(std::wstring(install ? L"registered " : L"unregistered ") + component.progId + L" from " +
               component.dll + (SUCCEEDED(hr) ? L"" : L": failed"));
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool install = argc == 2 && std::wcscmp(argv[1], L"/install") == 0;
    const bool uninstall = argc == 2 && std::wcscmp(argv[1], L"/uninstall") == 0;
    if (!install && !uninstall) {
        std::fprintf(stderr, "usage: siminstall /install | /uninstall\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const std::wstring folder = vx::kit::ExecutableFolder() + L"\\";
    std::wstring helpRoot = L"file:///" + folder + L"HtmlHelp/";
    for (wchar_t& c : helpRoot) {
        if (c == L'\\') c = L'/';
    }
    if (install) {
        SetText(kQuorvexMm, L"mmcommonxeq", folder + L"uitextres\\");
        SetText(kVelmoraMm, L"mmtop", folder);
        SetText(kVelmoraMm, L"HtmlHelpRoot", helpRoot);
        NodeTypeLibrary(true);
        Components(true);
    } else {
        Components(false);
        NodeTypeLibrary(false);
        RemoveText(kVelmoraMm, L"HtmlHelpRoot");
        RemoveText(kVelmoraMm, L"mmtop");
        RemoveText(kQuorvexMm, L"mmcommonxeq");
        Report(L"removed the installation's registry values");
    }
    CoUninitialize();
    return g_failures ? 1 : 0;
}
