// Registry entries as data: one description of keys and values that
// registration walks forwards and unregistration walks backwards, so that
// each removes exactly what the other writes.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// A GUID in braces, as the registry spells it.
std::wstring GuidText(const GUID& guid);

// Named texts that key paths and string data refer to as %NAME%.
class RegistrationParameters {
public:
    void Add(std::wstring name, std::wstring value);
    // Replaces every %NAME% by its value and %% by a single %. Values are
    // inserted as they stand: no quoting, no further expansion. A name that
    // was never added, or a % without its partner, raises ComError
    // (E_INVALIDARG).
    std::wstring Expand(std::wstring_view text) const;

private:
    const std::wstring* Find(std::wstring_view name) const noexcept;

    std::vector<std::pair<std::wstring, std::wstring>> m_parameters;
};

enum class RegistryRoot { ClassesRoot, CurrentUser };

enum class KeyRule {
    // Removed at unregistration once it is left without subkeys.
    Plain,
    // Stays at unregistration, whatever is left in it.
    NeverRemove,
    // Deleted with all its subkeys before it is written; otherwise Plain.
    DeleteBeforeWrite,
};

struct RegistryValue {
    const wchar_t* name = nullptr;  // nullptr: the key's default value
    DWORD type = REG_NONE;          // REG_SZ or REG_DWORD; REG_NONE: unused slot
    const wchar_t* text = nullptr;  // REG_SZ data, may name parameters
    DWORD number = 0;               // REG_DWORD data
};

constexpr RegistryValue TextValue(const wchar_t* name, const wchar_t* text) noexcept {
    return {name, REG_SZ, text, 0};
}
constexpr RegistryValue NumberValue(const wchar_t* name, DWORD number) noexcept {
    return {name, REG_DWORD, nullptr, number};
}

inline constexpr size_t kMaxValuesPerKey = 4;

struct RegistryKey {
    RegistryRoot root;
    const wchar_t* path;  // full path under the root, may name parameters
    KeyRule rule = KeyRule::Plain;
    RegistryValue values[kMaxValuesPerKey] = {};
};

// Keys with their values; every key stands after its parent, so that the
// backward walk of unregistration meets a key after all keys beneath it.
using RegistryScript = std::span<const RegistryKey>;

// The keys the script's roots stand for: HKEY_CLASSES_ROOT and
// HKEY_CURRENT_USER, or keys of a test's own.
struct RegistryRoots {
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    HKEY currentUser = HKEY_CURRENT_USER;
};

// What a registration changed, kept so that a registration that fails
// part-way can put the registry back as it found it: each entry holds a key's
// whole tree, or one value, as it stood before the first change to it (or
// that it did not exist). The roots must stay open until Rollback or the
// journal's end.
class RegistryJournal {
public:
    // Keeps the tree of root\path as it stands now, or that there is none;
    // view is 0 for the process's own registry view, or KEY_WOW64_32KEY or
    // KEY_WOW64_64KEY.
    void SaveTree(HKEY root, const std::wstring& path, REGSAM view = 0);
    // Notes that root\path was just created: a rollback deletes its tree.
    void NoteCreatedKey(HKEY root, const std::wstring& path);
    // Keeps one value of root\path (nullptr: the default value) as it
    // stands now, or that there is none.
    void SaveValue(HKEY root, const std::wstring& path, const wchar_t* name);
    // Puts back everything kept, the latest first, and forgets it. It goes on
    // past what it cannot put back; the first failure is its result.
    HRESULT Rollback() noexcept;
    // Forgets what was kept: the changes stand.
    void Commit() noexcept { m_entries.clear(); }
    bool Empty() const noexcept { return m_entries.empty(); }

private:
    struct ValueCopy {
        std::wstring name;
        bool isDefault = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    struct TreeCopy {
        std::vector<ValueCopy> values;
        std::vector<std::pair<std::wstring, TreeCopy>> subkeys;
    };
    struct Entry {
        HKEY root;
        std::wstring path;
        REGSAM view = 0;
        // A tree entry: the key's tree, empty when the key did not exist.
        std::optional<TreeCopy> tree;
        // A value entry (valueName set): the value, empty when it did not exist.
        std::optional<std::wstring> valueName;
        bool valueIsDefault = false;
        std::optional<ValueCopy> value;
    };
    static std::optional<TreeCopy> CopyTree(HKEY root, const std::wstring& path, REGSAM view);
    static LSTATUS RestoreTree(HKEY root, const std::wstring& path, REGSAM view, const TreeCopy& tree);
    static LSTATUS DeleteTree(HKEY root, const std::wstring& path, REGSAM view) noexcept;
    static bool SameName(const ValueCopy& a, const ValueCopy& b) noexcept;
    static bool SameValues(const std::vector<ValueCopy>& a, const std::vector<ValueCopy>& b) noexcept;
    static LSTATUS PutBack(const Entry& entry) noexcept;

    std::vector<Entry> m_entries;
};

// Writes every key and value. The first failing registry call ends the walk
// with ComError(HRESULT_FROM_WIN32 of its error). With a journal, every
// change is recorded in it for the caller to roll back or commit; without
// one, a walk that fails puts back what it changed before it raises.
void RegisterScript(RegistryScript script, const RegistrationParameters& parameters,
                    const RegistryRoots& roots = {}, RegistryJournal* journal = nullptr);

// Deletes every value; deletes a key that is left without subkeys unless it
// is NeverRemove. A key is opened for writing only when one of its values is
// there to delete, and only a key that goes is opened for deletion. Missing
// keys and values are no error; the walk goes on past a key that it cannot
// open, read or change, and raises the first such failure at its end, as
// ComError(HRESULT_FROM_WIN32 of its error).
void UnregisterScript(RegistryScript script, const RegistrationParameters& parameters,
                      const RegistryRoots& roots = {});

}  // namespace vx
