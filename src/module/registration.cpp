#include "module/registration.h"

#include <oleauto.h>

#include <cwchar>
#include <iterator>

#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "platform/registry_key.h"

namespace vx {
namespace {

constexpr RegistryRoot kHKCR = RegistryRoot::ClassesRoot;
constexpr RegistryRoot kHKCU = RegistryRoot::CurrentUser;

constexpr RegistryKey kModuleScript[] = {
    {kHKCR, L"AppID", KeyRule::NeverRemove},
    {kHKCR, L"AppID\\%APPID%", KeyRule::Plain, {TextValue(nullptr, L"VuriRirivIriZaZUD")}},
    {kHKCR, L"AppID\\VuriRirivIriZaZUD.DLL", KeyRule::Plain, {TextValue(L"AppID", L"%APPID%")}},
};

constexpr RegistryKey kClassScript[] = {
    {kHKCR, L"%PROGID%", KeyRule::Plain, {TextValue(nullptr, L"MMConnectExcel Class")}},
    {kHKCR, L"%PROGID%\\CLSID", KeyRule::Plain, {TextValue(nullptr, L"%CLSID%")}},
    {kHKCR, L"%VIPROGID%", KeyRule::Plain, {TextValue(nullptr, L"MMConnectExcel Class")}},
    {kHKCR, L"%VIPROGID%\\CLSID", KeyRule::Plain, {TextValue(nullptr, L"%CLSID%")}},
    {kHKCR, L"%VIPROGID%\\CurVer", KeyRule::Plain, {TextValue(nullptr, L"%PROGID%")}},
    {kHKCR, L"CLSID", KeyRule::NeverRemove},
    {kHKCR, L"CLSID\\%CLSID%", KeyRule::DeleteBeforeWrite, {TextValue(nullptr, L"MMConnectExcel Class")}},
    {kHKCR, L"CLSID\\%CLSID%\\ProgID", KeyRule::Plain, {TextValue(nullptr, L"%PROGID%")}},
    {kHKCR, L"CLSID\\%CLSID%\\VersionIndependentProgID", KeyRule::Plain, {TextValue(nullptr, L"%VIPROGID%")}},
    {kHKCR, L"CLSID\\%CLSID%\\Programmable", KeyRule::DeleteBeforeWrite},
    {kHKCR, L"CLSID\\%CLSID%\\InprocServer32", KeyRule::Plain,
     {TextValue(nullptr, L"%MODULE%"), TextValue(L"ThreadingModel", L"Apartment")}},
    {kHKCR, L"CLSID\\%CLSID%\\TypeLib", KeyRule::Plain, {TextValue(nullptr, L"%LIBID%")}},
    // The add-in entry is the user's own: Excel loads the add-in for the user
    // who registered it. Every key of the chain goes once it is left empty.
    {kHKCU, L"Software"},
    {kHKCU, L"Software\\Microsoft"},
    {kHKCU, L"Software\\Microsoft\\Office"},
    {kHKCU, L"Software\\Microsoft\\Office\\Excel"},
    {kHKCU, L"Software\\Microsoft\\Office\\Excel\\Addins"},
    {kHKCU, L"Software\\Microsoft\\Office\\Excel\\Addins\\%PROGID%", KeyRule::Plain,
     {TextValue(L"FriendlyName", L"Velmora V12 64 bit Excel Calculator(ATL)"),
      TextValue(L"Description", L"ATLCOM Excel Addin"), NumberValue(L"LoadBehavior", 3),
      NumberValue(L"CommandLineSafe", 0)}},
};

// Wine's typelib marshaller, and the registry lookup of every locale once its
// own and its primary language's are missing, ask for the library under the
// neutral locale 0. RegisterTypeLib writes only the library's own locale
// (0x409), so the same file is registered under 0 as well.
constexpr RegistryKey kTypeLibLocaleScript[] = {
    {kHKCR, L"TypeLib", KeyRule::NeverRemove},
    {kHKCR, L"TypeLib\\%LIBID%"},
    {kHKCR, L"TypeLib\\%LIBID%\\%TLBVERSION%"},
    {kHKCR, L"TypeLib\\%LIBID%\\%TLBVERSION%\\0"},
    {kHKCR, L"TypeLib\\%LIBID%\\%TLBVERSION%\\0\\%TLBSYSKIND%", KeyRule::Plain, {TextValue(nullptr, L"%TLBPATH%")}},
};

// Runs registration with the thread locale set to the system default, and
// gives the caller's locale back on every way out.
class SystemThreadLocale {
public:
    SystemThreadLocale() noexcept : m_lcidSaved(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~SystemThreadLocale() { SetThreadLocale(m_lcidSaved); }
    SystemThreadLocale(const SystemThreadLocale&) = delete;
    SystemThreadLocale& operator=(const SystemThreadLocale&) = delete;

private:
    LCID m_lcidSaved;
};

HRESULT RunScript(RegistryScript script, bool bRegister, RegistryJournal* journal) noexcept {
    return ComBoundary([&] {
        CVuriRirivIriZaZUDModule& module = Module();
        const RegistrationParameters parameters = ScriptParameters(module, ModuleFilePath(module.Instance()));
        if (bRegister) {
            RegisterScript(script, parameters, {}, journal);
        } else {
            UnregisterScript(script, parameters);
        }
        return S_OK;
    });
}

// The module's path with its extension replaced by ".tlb".
std::wstring TypeLibFileBeside(const std::wstring& modulePath) {
    const size_t name = modulePath.find_last_of(L"\\/");
    const size_t dot = modulePath.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (name == std::wstring::npos || dot > name);
    return (hasExtension ? modulePath.substr(0, dot) : modulePath) + L".tlb";
}

// The folder of a file, without the separator (but "C:\" for a file in a
// drive's root).
std::wstring DirectoryOf(const std::wstring& path) {
    const size_t name = path.find_last_of(L"\\/");
    if (name == std::wstring::npos) return {};
    if (name > 0 && path[name - 1] == L':') return path.substr(0, name + 1);
    return path.substr(0, name);
}

struct LoadedTypeLib {
    ComPtr<ITypeLib> library;
    std::wstring path;
};

// The library from the module's own TYPELIB resource 1 or, failing that, from
// the ".tlb" file of the module's name beside it.
LoadedTypeLib LoadModuleTypeLib(HINSTANCE instance) {
    LoadedTypeLib loaded{nullptr, ModuleFilePath(instance)};
    if (SUCCEEDED(LoadTypeLibEx(loaded.path.c_str(), REGKIND_NONE, loaded.library.Put()))) return loaded;
    loaded.path = TypeLibFileBeside(loaded.path);
    ThrowIfFailed(LoadTypeLibEx(loaded.path.c_str(), REGKIND_NONE, loaded.library.Put()), IID_ITypeLib);
    return loaded;
}

// The library's version as the registry spells it: in hexadecimal, as
// RegisterTypeLib writes it ("26.0" for 38.0).
std::wstring TypeLibVersionText(const TLIBATTR& attributes) {
    wchar_t version[16] = {};
    swprintf(version, std::size(version), L"%x.%x", attributes.wMajorVerNum, attributes.wMinorVerNum);
    return version;
}

const wchar_t* SysKindText(SYSKIND kind) noexcept {
    switch (kind) {
    case SYS_WIN16: return L"win16";
    case SYS_WIN32: return L"win32";
    case SYS_MAC: return L"mac";
    default: return L"win64";
    }
}

TLIBATTR AttributesOf(ITypeLib* library) {
    TLIBATTR* attributes = nullptr;
    ThrowIfFailed(library->GetLibAttr(&attributes), IID_ITypeLib);
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);
    return copy;
}

// The parameters of the locale script: the library's identity and the path
// it was loaded from.
RegistrationParameters TypeLibParameters(const TLIBATTR& attributes, const std::wstring& path) {
    RegistrationParameters parameters;
    parameters.Add(L"LIBID", GuidText(attributes.guid));
    parameters.Add(L"TLBVERSION", TypeLibVersionText(attributes));
    parameters.Add(L"TLBSYSKIND", SysKindText(attributes.syskind));
    parameters.Add(L"TLBPATH", path);
    return parameters;
}

// Keeps in the journal what RegisterTypeLib may change: the library's key
// with every version under it, and the key of each interface it registers
// with the automation marshaller.
void SaveTypeLibKeys(ITypeLib* library, const TLIBATTR& attributes, RegistryJournal& journal) {
    journal.SaveTree(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(attributes.guid));
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind = TKIND_MAX;
        if (FAILED(library->GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
        ComPtr<ITypeInfo> info;
        ThrowIfFailed(library->GetTypeInfo(i, info.Put()), IID_ITypeLib);
        TYPEATTR* type = nullptr;
        ThrowIfFailed(info->GetTypeAttr(&type), IID_ITypeInfo);
        const GUID iid = type->guid;
        info->ReleaseTypeAttr(type);
        // RegisterTypeLib writes the interface into both registry views.
        journal.SaveTree(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(iid), KEY_WOW64_64KEY);
        journal.SaveTree(HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(iid), KEY_WOW64_32KEY);
    }
}

// Whether TypeLib\{LIBID}\<major>.<minor> is registered.
bool TypeLibVersionRegistered(const TLIBATTR& attributes) {
    const std::wstring path = L"TypeLib\\" + GuidText(attributes.guid) + L"\\" + TypeLibVersionText(attributes);
    RegKey key;
    return key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

}  // namespace

RegistryScript ModuleRegistryScript() noexcept { return kModuleScript; }
RegistryScript ClassRegistryScript() noexcept { return kClassScript; }
RegistryScript TypeLibLocaleScript() noexcept { return kTypeLibLocaleScript; }

RegistrationParameters ScriptParameters(CVuriRirivIriZaZUDModule& module, const std::wstring& modulePath) {
    RegistrationParameters parameters;
    parameters.Add(L"MODULE", modulePath);
    module.AddCommonRegistrationParameters(parameters);
    parameters.Add(L"CLSID", GuidText(CLSID_MMConnectExcel));
    parameters.Add(L"LIBID", GuidText(module.TypeLibId()));
    parameters.Add(L"PROGID", kProgId);
    parameters.Add(L"VIPROGID", kVersionIndependentProgId);
    return parameters;
}

std::wstring ModuleFilePath(HINSTANCE instance) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length == 0) throw ComError(HRESULT_FROM_WIN32(GetLastError()));
    // A path that fills the buffer has been cut short.
    if (length >= MAX_PATH) throw ComError(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    return std::wstring(path, length);
}

HRESULT UpdateRegistryAppId(bool bRegister, RegistryJournal* journal) noexcept {
    return RunScript(kModuleScript, bRegister, journal);
}

HRESULT UpdateRegistryMMConnectExcel(bool bRegister, RegistryJournal* journal) noexcept {
    return RunScript(kClassScript, bRegister, journal);
}

HRESULT RegisterTypeLibrary(HINSTANCE instance, RegistryJournal* journal) noexcept {
    RegistryJournal own;
    RegistryJournal& record = journal ? *journal : own;
    const HRESULT hr = ComBoundary([&] {
        LoadedTypeLib loaded = LoadModuleTypeLib(instance);
        const TLIBATTR attributes = AttributesOf(loaded.library.Get());
        SaveTypeLibKeys(loaded.library.Get(), attributes, record);
        std::wstring helpDirectory = DirectoryOf(loaded.path);
        // Also registers IMMConnectExcel with the automation marshaller, which
        // carries the simulator's calls into Excel's process.
        ThrowIfFailed(RegisterTypeLib(loaded.library.Get(), loaded.path.data(), helpDirectory.data()), IID_ITypeLib);
        RegisterScript(kTypeLibLocaleScript, TypeLibParameters(attributes, loaded.path), {}, &record);
        return S_OK;
    });
    if (FAILED(hr) && !journal) own.Rollback();
    return hr;
}

// The locale entry goes first: unregistering the library's own locale then
// finds no other locale left and takes the version's keys with it.
HRESULT UnregisterTypeLibrary(HINSTANCE instance) noexcept {
    return ComBoundary([&] {
        LoadedTypeLib loaded = LoadModuleTypeLib(instance);
        const TLIBATTR copy = AttributesOf(loaded.library.Get());
        const HRESULT locales = ComBoundary([&] {
            UnregisterScript(kTypeLibLocaleScript, TypeLibParameters(copy, loaded.path));
            return S_OK;
        });
        HRESULT hr = UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
        // A library that is no longer registered is no error. Systems answer
        // that case with different codes (Windows TYPE_E_REGISTRYACCESS, Wine
        // E_INVALIDARG), so the registry itself is asked.
        if (FAILED(hr) && !TypeLibVersionRegistered(copy)) hr = S_OK;
        return FAILED(locales) ? locales : hr;
    });
}

HRESULT RegisterServer() noexcept {
    CVuriRirivIriZaZUDModule& module = Module();
    SystemThreadLocale locale;
    RegistryJournal journal;
    // A failed step leaves the registry as the registration found it.
    auto failed = [&journal](HRESULT hr) {
        if (FAILED(hr)) journal.Rollback();
        return FAILED(hr);
    };
    HRESULT hr = UpdateRegistryAppId(true, &journal);
    if (failed(hr)) return hr;
    // The class has no component categories, so its script is all there is.
    for (ClassEntry& entry : module.ClassTable()) {
        hr = entry.pfnUpdateRegistry(true, &journal);
        if (failed(hr)) return hr;
    }
    hr = RegisterTypeLibrary(module.Instance(), &journal);
    if (failed(hr)) return hr;
    journal.Commit();
    return S_OK;
}

// Every step runs, so that a key that cannot be removed keeps no other entry
// behind; the first failure is the result.
HRESULT UnregisterServer() noexcept {
    CVuriRirivIriZaZUDModule& module = Module();
    SystemThreadLocale locale;
    HRESULT first = S_OK;
    auto note = [&first](HRESULT hr) {
        if (SUCCEEDED(first) && FAILED(hr)) first = hr;
    };
    for (ClassEntry& entry : module.ClassTable()) note(entry.pfnUpdateRegistry(false, nullptr));
    note(UnregisterTypeLibrary(module.Instance()));
    note(UpdateRegistryAppId(false));
    return first;
}

}  // namespace vx
