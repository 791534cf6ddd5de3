// Registry entries as data: one description of keys and values that
// registration walks forwards and unregistration walks backwards, so that
// each removes exactly what the other writes.
#pragma once

#include <windows.h>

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

// Writes every key and value. The first failing registry call ends the walk
// with ComError(HRESULT_FROM_WIN32 of its error).
void RegisterScript(RegistryScript script, const RegistrationParameters& parameters,
                    const RegistryRoots& roots = {});

// Deletes every value; deletes a key that is left without subkeys unless it
// is NeverRemove. Missing keys and values are no error; any other failure
// ends the walk as in RegisterScript.
void UnregisterScript(RegistryScript script, const RegistrationParameters& parameters,
                      const RegistryRoots& roots = {});

}  // namespace vx
