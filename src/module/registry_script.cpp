#include "module/registry_script.h"

#include <objbase.h>

#include <algorithm>
#include <iterator>
#include <ranges>

#include "platform/com_error.h"
#include "platform/registry_key.h"

namespace vx {
namespace {

void ThrowIfRegFailed(LSTATUS status) {
    if (status != ERROR_SUCCESS) throw ComError(HRESULT_FROM_WIN32(status));
}

bool IsMissing(LSTATUS status) noexcept { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

HKEY RootKey(RegistryRoot root, const RegistryRoots& roots) noexcept {
    return root == RegistryRoot::ClassesRoot ? roots.classesRoot : roots.currentUser;
}

bool InUse(const RegistryValue& value) noexcept { return value.type != REG_NONE; }

void WriteValue(HKEY key, const RegistryValue& value, const RegistrationParameters& parameters) {
    if (value.type == REG_DWORD) {
        ThrowIfRegFailed(RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                        sizeof(value.number)));
        return;
    }
    const std::wstring text = parameters.Expand(value.text ? value.text : L"");
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    ThrowIfRegFailed(RegSetValueExW(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

void RegisterKey(HKEY root, const RegistryKey& entry, const RegistrationParameters& parameters,
                 RegistryJournal& journal) {
    const std::wstring path = parameters.Expand(entry.path);
    if (entry.rule == KeyRule::DeleteBeforeWrite) {
        journal.SaveTree(root, path);
        const LSTATUS status = RegDeleteTreeW(root, path.c_str());
        if (!IsMissing(status)) ThrowIfRegFailed(status);
    }
    // A key that gets no values of its own is only opened (or created).
    const bool writesValues = std::any_of(std::begin(entry.values), std::end(entry.values), InUse);
    RegKey key;
    DWORD disposition = 0;
    ThrowIfRegFailed(key.Create(root, path.c_str(), writesValues ? KEY_SET_VALUE : KEY_QUERY_VALUE, &disposition));
    // A key of our own making goes whole at a rollback; in a key that was
    // there, each value written is put back.
    const bool created = disposition == REG_CREATED_NEW_KEY;
    if (created) journal.NoteCreatedKey(root, path);
    for (const RegistryValue& value : entry.values) {
        if (!InUse(value)) continue;
        if (!created) journal.SaveValue(root, path, value.name);
        WriteValue(key.Get(), value, parameters);
    }
}

// Status of the key's subkey count; the count goes to subkeys.
LSTATUS SubkeyCount(HKEY key, DWORD& subkeys) noexcept {
    subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
}

// Removes what one entry wrote; answers the first failure, ERROR_SUCCESS
// when there was none. The key is read first: only a key with one of the
// entry's values in it is opened for writing.
LSTATUS UnregisterKey(HKEY root, const RegistryKey& entry, const RegistrationParameters& parameters) {
    const std::wstring path = parameters.Expand(entry.path);
    RegKey key;
    const LSTATUS opened = key.Open(root, path.c_str(), KEY_QUERY_VALUE);
    if (IsMissing(opened)) return ERROR_SUCCESS;
    if (opened != ERROR_SUCCESS) return opened;
    LSTATUS first = ERROR_SUCCESS;
    auto note = [&first](LSTATUS status) {
        if (first == ERROR_SUCCESS && status != ERROR_SUCCESS && !IsMissing(status)) first = status;
    };
    bool valuesThere = false;
    for (const RegistryValue& value : entry.values) {
        if (InUse(value) && RegQueryValueExW(key.Get(), value.name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            valuesThere = true;
    }
    if (valuesThere) {
        RegKey writable;
        const LSTATUS status = writable.Open(root, path.c_str(), KEY_SET_VALUE);
        note(status);
        if (status == ERROR_SUCCESS) {
            for (const RegistryValue& value : entry.values) {
                if (InUse(value)) note(RegDeleteValueW(writable.Get(), value.name));
            }
        }
    }
    if (entry.rule == KeyRule::NeverRemove) return first;
    DWORD subkeys = 0;
    const LSTATUS counted = SubkeyCount(key.Get(), subkeys);
    if (counted != ERROR_SUCCESS) {
        note(counted);
        return first;
    }
    if (subkeys != 0) return first;
    key.Close();
    note(RegDeleteKeyW(root, path.c_str()));
    return first;
}

}  // namespace

// ---- RegistryJournal ----------------------------------------------------------

std::optional<RegistryJournal::TreeCopy> RegistryJournal::CopyTree(HKEY root, const std::wstring& path,
                                                                   REGSAM view) {
    RegKey key;
    const LSTATUS opened = key.Open(root, path.c_str(), KEY_READ | view);
    if (IsMissing(opened)) return std::nullopt;
    ThrowIfRegFailed(opened);
    TreeCopy tree;
    DWORD longestName = 0, longestData = 0, subkeyNameLength = 0;
    ThrowIfRegFailed(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, &subkeyNameLength, nullptr,
                                      nullptr, &longestName, &longestData, nullptr, nullptr));
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LSTATUS status =
            RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ThrowIfRegFailed(status);
        ValueCopy value;
        value.name.assign(name.data(), nameLength);
        value.isDefault = nameLength == 0;
        value.type = type;
        value.data.assign(data.begin(), data.begin() + dataLength);
        tree.values.push_back(std::move(value));
    }
    std::vector<std::wstring> subkeys;
    std::vector<wchar_t> subkey(subkeyNameLength + 2);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(subkey.size());
        const LSTATUS status = RegEnumKeyExW(key.Get(), index, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ThrowIfRegFailed(status);
        subkeys.emplace_back(subkey.data(), length);
    }
    for (const std::wstring& child : subkeys) {
        if (auto copy = CopyTree(key.Get(), child, view)) tree.subkeys.emplace_back(child, std::move(*copy));
    }
    return tree;
}

// Makes the tree at root\path what it was: values and subkeys that were not
// there go, the others get their old data back. A key that stood then and
// stands now is kept (with its security), so only what changed is touched.
LSTATUS RegistryJournal::RestoreTree(HKEY root, const std::wstring& path, REGSAM view, const TreeCopy& tree) {
    std::optional<TreeCopy> now = CopyTree(root, path, view);
    RegKey key;
    const REGSAM access = (now && SameValues(now->values, tree.values) ? 0 : KEY_SET_VALUE) | KEY_READ | view;
    LSTATUS status = key.Create(root, path.c_str(), access);
    if (status != ERROR_SUCCESS) return status;
    LSTATUS first = ERROR_SUCCESS;
    auto note = [&first](LSTATUS result) {
        if (first == ERROR_SUCCESS && result != ERROR_SUCCESS) first = result;
    };
    if (!now) now = TreeCopy{};
    if (!SameValues(now->values, tree.values)) {
        for (const ValueCopy& value : now->values) {
            const bool kept = std::any_of(tree.values.begin(), tree.values.end(),
                                          [&](const ValueCopy& old) { return SameName(old, value); });
            if (!kept) note(RegDeleteValueW(key.Get(), value.isDefault ? nullptr : value.name.c_str()));
        }
        for (const ValueCopy& value : tree.values) {
            const bool same = std::any_of(now->values.begin(), now->values.end(), [&](const ValueCopy& current) {
                return SameName(current, value) && current.type == value.type && current.data == value.data;
            });
            if (!same) {
                note(RegSetValueExW(key.Get(), value.isDefault ? nullptr : value.name.c_str(), 0, value.type,
                                    value.data.data(), static_cast<DWORD>(value.data.size())));
            }
        }
    }
    for (const auto& [name, child] : now->subkeys) {
        const bool kept = std::any_of(tree.subkeys.begin(), tree.subkeys.end(),
                                      [&](const auto& old) { return CompareStringOrdinal(old.first.c_str(), -1,
                                                                                          name.c_str(), -1, TRUE) ==
                                                                     CSTR_EQUAL; });
        if (!kept) note(DeleteTree(key.Get(), name, view));
    }
    for (const auto& [name, child] : tree.subkeys) note(RestoreTree(key.Get(), name, view, child));
    return first;
}

bool RegistryJournal::SameName(const ValueCopy& a, const ValueCopy& b) noexcept {
    if (a.isDefault || b.isDefault) return a.isDefault == b.isDefault;
    return CompareStringOrdinal(a.name.c_str(), -1, b.name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool RegistryJournal::SameValues(const std::vector<ValueCopy>& a, const std::vector<ValueCopy>& b) noexcept {
    if (a.size() != b.size()) return false;
    for (const ValueCopy& value : a) {
        const bool same = std::any_of(b.begin(), b.end(), [&](const ValueCopy& other) {
            return SameName(other, value) && other.type == value.type && other.data == value.data;
        });
        if (!same) return false;
    }
    return true;
}

LSTATUS RegistryJournal::DeleteTree(HKEY root, const std::wstring& path, REGSAM view) noexcept {
    RegKey key;
    LSTATUS status = key.Open(root, path.c_str(), KEY_READ | KEY_SET_VALUE | DELETE | view);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(key.Get(), nullptr);
        key.Close();
        if (status == ERROR_SUCCESS) status = RegDeleteKeyExW(root, path.c_str(), view, 0);
    }
    return IsMissing(status) ? ERROR_SUCCESS : status;
}

void RegistryJournal::SaveTree(HKEY root, const std::wstring& path, REGSAM view) {
    Entry entry{root, path, view};
    entry.tree = CopyTree(root, path, view);
    m_entries.push_back(std::move(entry));
}

void RegistryJournal::NoteCreatedKey(HKEY root, const std::wstring& path) { m_entries.push_back(Entry{root, path}); }

void RegistryJournal::SaveValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    Entry entry{root, path};
    entry.valueName = name ? std::wstring(name) : std::wstring();
    entry.valueIsDefault = name == nullptr;
    RegKey key;
    const LSTATUS opened = key.Open(root, path.c_str(), KEY_QUERY_VALUE);
    if (!IsMissing(opened)) {
        ThrowIfRegFailed(opened);
        DWORD type = REG_NONE, bytes = 0;
        LSTATUS status = RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &bytes);
        if (!IsMissing(status)) {
            ThrowIfRegFailed(status);
            ValueCopy value;
            value.isDefault = name == nullptr;
            value.name = *entry.valueName;
            value.type = type;
            value.data.resize(bytes);
            status = RegQueryValueExW(key.Get(), name, nullptr, &type, value.data.data(), &bytes);
            ThrowIfRegFailed(status);
            value.data.resize(bytes);
            entry.value = std::move(value);
        }
    }
    m_entries.push_back(std::move(entry));
}

LSTATUS RegistryJournal::PutBack(const Entry& entry) noexcept {
    try {
        if (entry.valueName) {
            RegKey key;
            LSTATUS status = key.Open(entry.root, entry.path.c_str(), KEY_SET_VALUE);
            if (status != ERROR_SUCCESS) return entry.value || !IsMissing(status) ? status : ERROR_SUCCESS;
            const wchar_t* name = entry.valueIsDefault ? nullptr : entry.valueName->c_str();
            if (!entry.value) {
                status = RegDeleteValueW(key.Get(), name);
                return IsMissing(status) ? ERROR_SUCCESS : status;
            }
            return RegSetValueExW(key.Get(), name, 0, entry.value->type, entry.value->data.data(),
                                  static_cast<DWORD>(entry.value->data.size()));
        }
        // A key that was not there goes with all below it; one that was gets
        // its tree back.
        return entry.tree ? RestoreTree(entry.root, entry.path, entry.view, *entry.tree)
                          : DeleteTree(entry.root, entry.path, entry.view);
    } catch (const ComError& error) {
        // A tree that cannot be read now: its code, as far as it is one.
        return HRESULT_FACILITY(error.Code()) == FACILITY_WIN32 ? HRESULT_CODE(error.Code()) : ERROR_CANTREAD;
    } catch (...) {
        return ERROR_OUTOFMEMORY;
    }
}

HRESULT RegistryJournal::Rollback() noexcept {
    LSTATUS first = ERROR_SUCCESS;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const LSTATUS status = PutBack(*it);
        if (first == ERROR_SUCCESS) first = status;
    }
    m_entries.clear();
    return first == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(first);
}

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, static_cast<int>(std::size(text)));
    return text;
}

void RegistrationParameters::Add(std::wstring name, std::wstring value) {
    m_parameters.emplace_back(std::move(name), std::move(value));
}

const std::wstring* RegistrationParameters::Find(std::wstring_view name) const noexcept {
    for (const auto& [key, value] : m_parameters) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::wstring RegistrationParameters::Expand(std::wstring_view text) const {
    std::wstring result;
    result.reserve(text.size());
    while (!text.empty()) {
        const size_t open = text.find(L'%');
        result.append(text.substr(0, open));
        if (open == std::wstring_view::npos) break;
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) throw ComError(E_INVALIDARG);
        const std::wstring_view name = text.substr(open + 1, close - open - 1);
        if (name.empty()) {
            result.push_back(L'%');
        } else if (const std::wstring* value = Find(name)) {
            result.append(*value);
        } else {
            throw ComError(E_INVALIDARG);
        }
        text.remove_prefix(close + 1);
    }
    return result;
}

void RegisterScript(RegistryScript script, const RegistrationParameters& parameters, const RegistryRoots& roots,
                    RegistryJournal* journal) {
    RegistryJournal own;
    RegistryJournal& record = journal ? *journal : own;
    try {
        for (const RegistryKey& entry : script) RegisterKey(RootKey(entry.root, roots), entry, parameters, record);
    } catch (...) {
        if (!journal) own.Rollback();
        throw;
    }
}

void UnregisterScript(RegistryScript script, const RegistrationParameters& parameters, const RegistryRoots& roots) {
    LSTATUS first = ERROR_SUCCESS;
    for (const RegistryKey& entry : std::views::reverse(script)) {
        const LSTATUS status = UnregisterKey(RootKey(entry.root, roots), entry, parameters);
        if (first == ERROR_SUCCESS) first = status;
    }
    ThrowIfRegFailed(first);
}

}  // namespace vx
