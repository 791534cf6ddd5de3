#include "registry_snapshot.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/com_types.h"
#include "platform/registry_key.h"

namespace vx::test {
namespace {

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// ---- key by key --------------------------------------------------------------

std::wstring ValueText(DWORD type, const BYTE* data, DWORD size) {
    std::wstring text = std::to_wstring(type) + L":";
    wchar_t hex[4];
    for (DWORD i = 0; i < size; ++i) {
        swprintf(hex, 4, L"%02x", data[i]);
        text += hex;
    }
    return text;
}

SnapshotKey ReadValues(HKEY key) {
    SnapshotKey state;
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return state;
    std::wstring name(maxName + 1, L'\0');
    std::vector<BYTE> data(maxData + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            break;
        state.values[std::wstring(name.data(), nameLength)] = ValueText(type, data.data(), dataSize);
    }
    return state;
}

void Walk(HKEY key, const std::wstring& fullPath, SnapshotKeys& snapshot) {
    snapshot[fullPath] = ReadValues(key);
    DWORD maxSubkey = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxSubkey, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> children;
    std::wstring name(maxSubkey + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name.data(), length);
    }
    for (const std::wstring& child : children) {
        RegKey sub;
        if (sub.Open(key, child.c_str(), KEY_READ) == ERROR_SUCCESS)
            Walk(sub.Get(), fullPath + L"\\" + child, snapshot);
    }
}

// ---- exported in one piece ---------------------------------------------------

constexpr char kWineRegistryHeader[] = "WINE REGISTRY Version 2";

// Undoes the doubled backslashes of a key path in the text format.
std::string KeyPathOf(const std::string& escaped) {
    std::string path;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') ++i;
        path += escaped[i];
    }
    return path;
}

// Reads an export in the text format: "[path] time" starts a key, "#..."
// lines are its metadata (write time, class, link), the other lines are
// values, "@=data" or "\"name\"=data", continued on the next line after a
// trailing backslash.
void ParseExport(const std::string& text, const std::wstring& rootPath, SnapshotKeys& snapshot) {
    std::istringstream lines(text);
    std::string line;
    snapshot[rootPath];
    SnapshotKey* current = nullptr;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == '\\') {
            std::string next;
            if (!std::getline(lines, next)) break;
            line.pop_back();
            line += next.substr(next.find_first_not_of(' ') == std::string::npos ? next.size()
                                                                                : next.find_first_not_of(' '));
        }
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            const std::string path = KeyPathOf(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // The exported key itself is "[]".
            current = &snapshot[path.empty() ? rootPath : rootPath + L"\\" + FromUtf8(path)];
            continue;
        }
        if (!current) continue;
        std::string name;
        size_t equals = std::string::npos;
        if (line[0] == '@') {
            equals = 1;
        } else if (line[0] == '"') {
            size_t i = 1;
            for (; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                name += line[i];
            }
            equals = i + 1;
        }
        if (equals >= line.size() || line[equals] != '=') continue;
        current->values[FromUtf8(name)] = FromUtf8(line.substr(equals + 1));
    }
}

// The export without what changes on its own: the write time after each key
// ("[path] 1234567890") and the "#time=" lines.
std::string WithoutWriteTimes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.rfind("#time=", 0) != 0) {
            if (!line.empty() && line[0] == '[') {
                const size_t close = line.rfind(']');
                if (close != std::string_view::npos) line = line.substr(0, close + 1);
            }
            result.append(line);
            result += '\n';
        }
        start = end + 1;
    }
    return result;
}

// RegSaveKey needs the backup privilege held and enabled.
void EnableBackupPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

// Exports key with RegSaveKey into a scratch file and reads the text back;
// false when the registry cannot or does not write its text format.
bool ExportTree(HKEY key, std::string& text) {
    EnableBackupPrivilege();
    wchar_t folder[MAX_PATH] = {}, file[MAX_PATH] = {};
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"vxr", 0, file)) return false;
    DeleteFileW(file);  // RegSaveKey writes only a file that does not exist yet
    const LSTATUS status = RegSaveKeyW(key, file, nullptr);
    if (status == ERROR_SUCCESS) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    DeleteFileW(file);
    if (status != ERROR_SUCCESS || text.rfind(kWineRegistryHeader, 0) != 0) return false;
    text = WithoutWriteTimes(text);
    return true;
}

std::string Describe(const std::wstring& key, const std::wstring* value = nullptr) {
    std::string text = ToAnsi(key);
    if (value) text += " [" + (value->empty() ? std::string("(default)") : ToAnsi(*value)) + "]";
    return text;
}

}  // namespace

bool RegistryNameLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

SnapshotKeys RegistrySnapshot::Keys() const {
    SnapshotKeys keys = m_readKeys;
    for (const Export& exported : m_exports) {
        // The first line is the format's header.
        const size_t body = exported.text.find('\n');
        ParseExport(body == std::string::npos ? std::string() : exported.text.substr(body + 1), exported.rootPath, keys);
    }
    return keys;
}

RegistrySnapshot TakeSnapshot(const std::vector<SnapshotRoot>& roots) {
    RegistrySnapshot snapshot;
    for (const SnapshotRoot& root : roots) {
        RegKey key;
        if (key.Open(root.hive, root.path.c_str(), KEY_READ) != ERROR_SUCCESS) continue;
        const std::wstring rootPath = std::wstring(root.hiveName) + L"\\" + root.path;
        std::string text;
        if (ExportTree(key.Get(), text)) {
            snapshot.m_exports.push_back({rootPath, std::move(text)});
        } else {
            Walk(key.Get(), rootPath, snapshot.m_readKeys);
        }
    }
    return snapshot;
}

std::vector<SnapshotRoot> RegistrationRoots() {
    return {{HKEY_LOCAL_MACHINE, L"HKLM", L"Software\\Classes"}, {HKEY_CURRENT_USER, L"HKCU", L"Software"}};
}

std::vector<std::string> SnapshotDifferences(const RegistrySnapshot& beforeSnapshot,
                                             const RegistrySnapshot& afterSnapshot,
                                             const std::vector<std::wstring>& allowedNewKeys) {
    std::vector<std::string> differences;
    if (beforeSnapshot.SameExports(afterSnapshot)) return differences;
    const SnapshotKeys before = beforeSnapshot.Keys(), after = afterSnapshot.Keys();
    const RegistryNameLess less;
    auto allowed = [&](const std::wstring& key, const SnapshotKey& state) {
        if (!state.values.empty()) return false;
        for (const std::wstring& name : allowedNewKeys) {
            if (!less(name, key) && !less(key, name)) return true;
        }
        return false;
    };
    for (const auto& [key, state] : before) {
        auto found = after.find(key);
        if (found == after.end()) {
            differences.push_back("- " + Describe(key));
            continue;
        }
        for (const auto& [name, value] : state.values) {
            auto other = found->second.values.find(name);
            if (other == found->second.values.end()) {
                differences.push_back("- " + Describe(key, &name));
            } else if (other->second != value) {
                differences.push_back("~ " + Describe(key, &name));
            }
        }
        for (const auto& [name, value] : found->second.values) {
            if (!state.values.count(name)) differences.push_back("+ " + Describe(key, &name));
        }
    }
    for (const auto& [key, state] : after) {
        if (!before.count(key) && !allowed(key, state)) differences.push_back("+ " + Describe(key));
    }
    return differences;
}

}  // namespace vx::test
