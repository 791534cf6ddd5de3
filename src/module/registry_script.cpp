#include "module/registry_script.h"

#include <objbase.h>

#include <iterator>
#include <ranges>

#include "platform/com_error.h"

namespace vx {
namespace {

// Owns one open registry key.
class RegKey {
public:
    RegKey() noexcept = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY* Put() noexcept {
        Close();
        return &m_hKey;
    }
    HKEY Get() const noexcept { return m_hKey; }
    void Close() noexcept {
        if (m_hKey) RegCloseKey(std::exchange(m_hKey, nullptr));
    }

private:
    HKEY m_hKey = nullptr;
};

void ThrowIfRegFailed(LSTATUS status) {
    if (status != ERROR_SUCCESS) throw ComError(HRESULT_FROM_WIN32(status));
}

bool IsMissing(LSTATUS status) noexcept { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

HKEY RootKey(RegistryRoot root, const RegistryRoots& roots) noexcept {
    return root == RegistryRoot::ClassesRoot ? roots.classesRoot : roots.currentUser;
}

bool InUse(const RegistryValue& value) noexcept { return value.type != REG_NONE; }

void WriteValue(HKEY key, const RegistryValue& value, const RegistrationParameters& parameters) {
    if (value.type == REG_DWORD) {
        ThrowIfRegFailed(RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                        sizeof(value.number)));
        return;
    }
    const std::wstring text = parameters.Expand(value.text ? value.text : L"");
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    ThrowIfRegFailed(RegSetValueExW(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

void RegisterKey(HKEY root, const RegistryKey& entry, const RegistrationParameters& parameters) {
    const std::wstring path = parameters.Expand(entry.path);
    if (entry.rule == KeyRule::DeleteBeforeWrite) {
        const LSTATUS status = RegDeleteTreeW(root, path.c_str());
        if (!IsMissing(status)) ThrowIfRegFailed(status);
    }
    RegKey key;
    ThrowIfRegFailed(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                     key.Put(), nullptr));
    for (const RegistryValue& value : entry.values) {
        if (InUse(value)) WriteValue(key.Get(), value, parameters);
    }
}

DWORD SubkeyCount(HKEY key) {
    DWORD subkeys = 0;
    ThrowIfRegFailed(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
    return subkeys;
}

void UnregisterKey(HKEY root, const RegistryKey& entry, const RegistrationParameters& parameters) {
    const std::wstring path = parameters.Expand(entry.path);
    RegKey key;
    const LSTATUS opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key.Put());
    if (IsMissing(opened)) return;
    ThrowIfRegFailed(opened);
    for (const RegistryValue& value : entry.values) {
        if (!InUse(value)) continue;
        const LSTATUS status = RegDeleteValueW(key.Get(), value.name);
        if (!IsMissing(status)) ThrowIfRegFailed(status);
    }
    if (entry.rule == KeyRule::NeverRemove || SubkeyCount(key.Get()) != 0) return;
    key.Close();
    const LSTATUS status = RegDeleteKeyW(root, path.c_str());
    if (!IsMissing(status)) ThrowIfRegFailed(status);
}

}  // namespace

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, static_cast<int>(std::size(text)));
    return text;
}

void RegistrationParameters::Add(std::wstring name, std::wstring value) {
    m_parameters.emplace_back(std::move(name), std::move(value));
}

const std::wstring* RegistrationParameters::Find(std::wstring_view name) const noexcept {
    for (const auto& [key, value] : m_parameters) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::wstring RegistrationParameters::Expand(std::wstring_view text) const {
    std::wstring result;
    result.reserve(text.size());
    while (!text.empty()) {
        const size_t open = text.find(L'%');
        result.append(text.substr(0, open));
        if (open == std::wstring_view::npos) break;
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) throw ComError(E_INVALIDARG);
        const std::wstring_view name = text.substr(open + 1, close - open - 1);
        if (name.empty()) {
            result.push_back(L'%');
        } else if (const std::wstring* value = Find(name)) {
            result.append(*value);
        } else {
            throw ComError(E_INVALIDARG);
        }
        text.remove_prefix(close + 1);
    }
    return result;
}

void RegisterScript(RegistryScript script, const RegistrationParameters& parameters, const RegistryRoots& roots) {
    for (const RegistryKey& entry : script) RegisterKey(RootKey(entry.root, roots), entry, parameters);
}

void UnregisterScript(RegistryScript script, const RegistrationParameters& parameters, const RegistryRoots& roots) {
    for (const RegistryKey& entry : std::views::reverse(script)) {
        UnregisterKey(RootKey(entry.root, roots), entry, parameters);
    }
}

}  // namespace vx
