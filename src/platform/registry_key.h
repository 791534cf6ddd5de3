// The one owner of an open registry key (HKEY) in the add-in.
//
// RegKey holds at most one open key and closes it when it goes or when it
// opens another. Open and Create keep the key only when the call succeeded
// and answer the call's status, so a failed call leaves the owner empty.
// The predefined roots (HKEY_CLASSES_ROOT and the like) and keys that a
// caller lends are never held by a RegKey: they are passed as plain HKEYs.
#pragma once

#include <windows.h>

#include <utility>

namespace vx {

class RegKey {
public:
    RegKey() noexcept = default;
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    RegKey& operator=(RegKey&& other) noexcept {
        if (this != &other) {
            Close();
            m_key = std::exchange(other.m_key, nullptr);
        }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // RegOpenKeyEx of parent\path (ANSI or wide path); access includes the
    // registry view flag, if any.
    LSTATUS Open(HKEY parent, const char* path, REGSAM access) noexcept {
        Close();
        return Keep(RegOpenKeyExA(parent, path, 0, access, &m_key));
    }
    LSTATUS Open(HKEY parent, const wchar_t* path, REGSAM access) noexcept {
        Close();
        return Keep(RegOpenKeyExW(parent, path, 0, access, &m_key));
    }
    // RegCreateKeyEx (ANSI or wide path), of a non-volatile key unless options
    // say otherwise; disposition, when given, says whether the key was
    // created or opened.
    LSTATUS Create(HKEY parent, const char* path, REGSAM access, DWORD* disposition = nullptr,
                   DWORD options = REG_OPTION_NON_VOLATILE) noexcept {
        Close();
        return Keep(RegCreateKeyExA(parent, path, 0, nullptr, options, access, nullptr, &m_key, disposition));
    }
    LSTATUS Create(HKEY parent, const wchar_t* path, REGSAM access, DWORD* disposition = nullptr,
                   DWORD options = REG_OPTION_NON_VOLATILE) noexcept {
        Close();
        return Keep(RegCreateKeyExW(parent, path, 0, nullptr, options, access, nullptr, &m_key, disposition));
    }

    HKEY Get() const noexcept { return m_key; }
    explicit operator bool() const noexcept { return m_key != nullptr; }

    void Close() noexcept {
        if (HKEY key = std::exchange(m_key, nullptr)) RegCloseKey(key);
    }

private:
    LSTATUS Keep(LSTATUS status) noexcept {
        if (status != ERROR_SUCCESS) m_key = nullptr;
        return status;
    }

    HKEY m_key = nullptr;
};

}  // namespace vx
