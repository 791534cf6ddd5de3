#include "registry_access.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include "platform/com_types.h"

namespace vx::test {

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcslen(text.c_str()));
    return text;
}

std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& path, const wchar_t* name) {
    DWORD type = 0, number = 0, bytes = sizeof(number);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY, &type, &number, &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return number;
}

void PlantText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteTree(HKEY root, const std::wstring& path) {
    RegDeleteTreeW(root, path.c_str());
    RegDeleteKeyW(root, path.c_str());
}

KeyDacl::KeyDacl(HKEY root, const std::wstring& path, const wchar_t* sddl) {
    if (RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &m_hKey) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open " << ToAnsi(path) << " to change its DACL";
        m_hKey = nullptr;
        return;
    }
    DWORD bytes = 0;
    RegGetKeySecurity(m_hKey, DACL_SECURITY_INFORMATION, nullptr, &bytes);
    m_saved.resize(bytes);
    if (RegGetKeySecurity(m_hKey, DACL_SECURITY_INFORMATION, m_saved.data(), &bytes) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the DACL of " << ToAnsi(path);
        return;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        ADD_FAILURE() << "bad SDDL, error " << GetLastError();
        return;
    }
    m_applied = RegSetKeySecurity(m_hKey, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    EXPECT_TRUE(m_applied) << "cannot set the DACL of " << ToAnsi(path);
}

void KeyDacl::Restore() {
    if (m_applied) {
        EXPECT_EQ(RegSetKeySecurity(m_hKey, DACL_SECURITY_INFORMATION, m_saved.data()), ERROR_SUCCESS);
        m_applied = false;
    }
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

ScratchKey::ScratchKey(const std::wstring& path, REGSAM access) : m_path(path) {
    DeleteTree(HKEY_CURRENT_USER, m_path);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, access, nullptr, &m_hKey, nullptr),
              ERROR_SUCCESS);
}

ScratchKey::~ScratchKey() {
    if (m_hKey) RegCloseKey(m_hKey);
    DeleteTree(HKEY_CURRENT_USER, m_path);
}

}  // namespace vx::test
