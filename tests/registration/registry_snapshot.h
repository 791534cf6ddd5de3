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
using SnapshotKeys = std::map<std::wstring, SnapshotKey, RegistryNameLess>;

// The registry below some roots. Where the registry exports its text format
// (Wine), the export is kept as text, without the write times, and only read
// key by key when two snapshots differ: the suite also runs with Wine's heap
// checking, where every allocation counts.
class RegistrySnapshot {
public:
    // Every key with its values.
    SnapshotKeys Keys() const;
    // Whether the two are the same, export for export; false also when either
    // was read key by key (then only Keys() tells).
    bool SameExports(const RegistrySnapshot& other) const { return m_readKeys.empty() && other.m_readKeys.empty() && m_exports == other.m_exports; }

private:
    friend RegistrySnapshot TakeSnapshot(const std::vector<struct SnapshotRoot>& roots);
    struct Export {
        std::wstring rootPath;
        std::string text;
        friend bool operator==(const Export&, const Export&) = default;
    };
    std::vector<Export> m_exports;
    SnapshotKeys m_readKeys;  // the trees that could not be exported
};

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
