// Reading and planting registry entries for the registration tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace vx::test {

bool KeyExists(HKEY root, const std::wstring& path);
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path);
// A value of the expected type, or nothing (missing key, value or other type).
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name);
std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& path, const wchar_t* name);

void PlantText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text);
void DeleteTree(HKEY root, const std::wstring& path);

// A key this test owns, deleted with everything beneath it at the end.
class ScratchKey {
public:
    explicit ScratchKey(const std::wstring& path, REGSAM access = KEY_ALL_ACCESS);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY Get() const { return m_hKey; }

private:
    std::wstring m_path;
    HKEY m_hKey = nullptr;
};

}  // namespace vx::test
