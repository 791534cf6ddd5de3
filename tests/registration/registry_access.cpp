#include "registry_access.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include "platform/com_types.h"

namespace vx::test {

bool KeyExists(HKEY root, const std::wstring& path) {
    RegKey key;
    return key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    RegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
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
    RegKey key;
    ASSERT_EQ(key.Create(root, path.c_str(), KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void DeleteTree(HKEY root, const std::wstring& path) {
    RegDeleteTreeW(root, path.c_str());
    RegDeleteKeyW(root, path.c_str());
}

KeyDacl::KeyDacl(HKEY root, const std::wstring& path, const wchar_t* sddl) {
    if (m_key.Open(root, path.c_str(), READ_CONTROL | WRITE_DAC) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open " << ToAnsi(path) << " to change its DACL";
        return;
    }
    DWORD bytes = 0;
    RegGetKeySecurity(m_key.Get(), DACL_SECURITY_INFORMATION, nullptr, &bytes);
    m_saved.resize(bytes);
    if (RegGetKeySecurity(m_key.Get(), DACL_SECURITY_INFORMATION, m_saved.data(), &bytes) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the DACL of " << ToAnsi(path);
        return;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        ADD_FAILURE() << "bad SDDL, error " << GetLastError();
        return;
    }
    m_applied = RegSetKeySecurity(m_key.Get(), DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    LocalFree(descriptor);
    EXPECT_TRUE(m_applied) << "cannot set the DACL of " << ToAnsi(path);
}

void KeyDacl::Restore() {
    if (m_applied) {
        EXPECT_EQ(RegSetKeySecurity(m_key.Get(), DACL_SECURITY_INFORMATION, m_saved.data()), ERROR_SUCCESS);
        m_applied = false;
    }
    m_key.Close();
}

ScratchKey::ScratchKey(const std::wstring& path, REGSAM access) : m_path(path) {
    DeleteTree(HKEY_CURRENT_USER, m_path);
    EXPECT_EQ(m_key.Create(HKEY_CURRENT_USER, m_path.c_str(), access), ERROR_SUCCESS);
}

ScratchKey::~ScratchKey() {
    m_key.Close();
    DeleteTree(HKEY_CURRENT_USER, m_path);
}

}  // namespace vx::test
