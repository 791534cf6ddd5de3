// Reading and planting registry entries for the registration tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/registry_key.h"

namespace vx::test {

bool KeyExists(HKEY root, const std::wstring& path);
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& path);
// A value of the expected type, or nothing (missing key, value or other type).
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& path, const wchar_t* name);
std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& path, const wchar_t* name);

void PlantText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text);
void DeleteTree(HKEY root, const std::wstring& path);

// A key with a DACL of the test's choosing, given in SDDL: "D:P(A;;KR;;;WD)"
// lets everyone read it and nobody write it, "D:P" lets nobody open it at
// all. Wine checks a key's DACL against the caller's token whenever the key
// is opened (RegOpenKeyEx, RegCreateKeyEx), as Windows does; the DACL is set
// with RegSetKeySecurity. The test keeps a handle with WRITE_DAC, through
// which the key's own DACL is put back at the end (or by Restore).
class KeyDacl {
public:
    KeyDacl(HKEY root, const std::wstring& path, const wchar_t* sddl);
    ~KeyDacl() { Restore(); }
    KeyDacl(const KeyDacl&) = delete;
    KeyDacl& operator=(const KeyDacl&) = delete;

    bool Applied() const { return m_applied; }
    void Restore();

private:
    RegKey m_key;
    std::vector<BYTE> m_saved;
    bool m_applied = false;
};

// A key this test owns, deleted with everything beneath it at the end.
class ScratchKey {
public:
    explicit ScratchKey(const std::wstring& path, REGSAM access = KEY_ALL_ACCESS);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY Get() const { return m_key.Get(); }

private:
    std::wstring m_path;
    RegKey m_key;
};

}  // namespace vx::test
