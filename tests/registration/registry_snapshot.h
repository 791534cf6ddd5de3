// A full export of registry trees (every key, value name, type and data), so
// that a test can prove that registering and unregistering leaves the
// registry as it found it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace vx::test {

// Orders registry names as the registry compares them: without regard to case.
struct RegistryNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

struct SnapshotKey {
    // Value name (L"" for the default value) to its type and data, in one
    // text. Key write times are left out: they change with every subkey
    // added and removed.
    std::map<std::wstring, std::wstring, RegistryNameLess> values;
    friend bool operator==(const SnapshotKey&, const SnapshotKey&) = default;
};

// Keys by full path ("HKLM\Software\Classes\CLSID\{...}").
using RegistrySnapshot = std::map<std::wstring, SnapshotKey, RegistryNameLess>;

struct SnapshotRoot {
    HKEY hive;
    const wchar_t* hiveName;  // "HKLM", "HKCU": the start of each path
    std::wstring path;
};

// The trees below each root (the roots included). Each tree is exported in
// one piece with RegSaveKey where the registry writes its text format (Wine),
// otherwise read key by key.
RegistrySnapshot TakeSnapshot(const std::vector<SnapshotRoot>& roots);

// The trees that registration can reach: HKEY_CLASSES_ROOT is the merged view
// of HKLM\Software\Classes and HKCU\Software\Classes, and the Excel add-in
// entry lives in HKCU\Software.
std::vector<SnapshotRoot> RegistrationRoots();

// What differs, one readable line per key or value ("+ key", "- key",
// "~ key [name]"); empty when the snapshots are equal. Keys whose full path
// is listed in allowedNewKeys may have appeared, without values.
std::vector<std::string> SnapshotDifferences(const RegistrySnapshot& before, const RegistrySnapshot& after,
                                             const std::vector<std::wstring>& allowedNewKeys = {});

}  // namespace vx::test
