// Registry values written by a test, and removed again. The keys a test names
// are deleted when the scope starts (a crashed earlier run may have left them)
// and when it ends, together with the parents that they leave empty.
// Tests that use it must run under RESOURCE_LOCK registry.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry_key.h"

namespace vx::test {

struct RegKeyName {
    HKEY hive;
    std::string path;
};

inline bool RegKeyIsEmpty(HKEY hive, const std::string& path) {
    RegKey key;
    if (key.Open(hive, path.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
    DWORD subKeys = 0, values = 0;
    const LSTATUS status =
        RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
    return status == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

// Deletes hive\path with everything below it, then each parent that is left
// without subkeys and values, up to (not including) the first path component
// ("SOFTWARE") or "SOFTWARE\Wow6432Node".
inline void DeleteRegKeyAndEmptyParents(HKEY hive, const std::string& path) {
    RegDeleteTreeA(hive, path.c_str());
    RegDeleteKeyA(hive, path.c_str());
    std::string parent = path;
    for (;;) {
        const size_t cut = parent.rfind('\\');
        if (cut == std::string::npos) return;
        parent.resize(cut);
        if (parent.find('\\') == std::string::npos || _stricmp(parent.c_str(), "SOFTWARE\\Wow6432Node") == 0) return;
        if (!RegKeyIsEmpty(hive, parent)) return;
        RegDeleteKeyA(hive, parent.c_str());
    }
}

class RegistryScope {
public:
    explicit RegistryScope(std::vector<RegKeyName> keys) : m_keys(std::move(keys)) { Clean(); }
    ~RegistryScope() { Clean(); }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

    // Creates the key (without a value) when it does not exist.
    void CreateKey(HKEY hive, const std::string& path) {
        RegKey key;
        ASSERT_EQ(key.Create(hive, path.c_str(), KEY_WRITE), ERROR_SUCCESS) << path;
    }

    // Stores size bytes of data as the value, of the given type.
    void SetBytes(HKEY hive, const std::string& path, const std::string& name, DWORD type, const void* data,
                  DWORD size) {
        RegKey key;
        ASSERT_EQ(key.Create(hive, path.c_str(), KEY_WRITE), ERROR_SUCCESS) << path;
        const LSTATUS status = RegSetValueExA(key.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        key.Close();
        ASSERT_EQ(status, ERROR_SUCCESS) << path << " " << name;
    }

    // A string value; terminated false stores it without its terminating zero.
    void SetString(HKEY hive, const std::string& path, const std::string& name, const std::string& text,
                   bool terminated = true, DWORD type = REG_SZ) {
        SetBytes(hive, path, name, type, text.c_str(), static_cast<DWORD>(text.size() + (terminated ? 1 : 0)));
    }

private:
    void Clean() {
        for (const RegKeyName& key : m_keys) DeleteRegKeyAndEmptyParents(key.hive, key.path);
    }

    std::vector<RegKeyName> m_keys;
};

}  // namespace vx::test
