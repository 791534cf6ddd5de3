#include "help/install_paths.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "platform/ansi_text.h"
#include "platform/identities.h"
#include "platform/registry_key.h"

namespace vx {
namespace {

std::string VelmoraKey(const char* prefix, const char* leaf) { return prefix + std::string(kRegVersion) + leaf; }

// A help root that already names its place: a URL or any kind of path.
bool IsCompleteHelpRoot(const std::string& value) {
    return AnsiContains(value, "/") || AnsiContains(value, "\\") || AnsiContains(value, "http") ||
           AnsiContains(value, "file:///");
}

bool FileSystemEntryExists(const std::string& path) {
    // GetFileAttributesA rather than the CRT's stat: it also accepts a folder
    // path with a trailing backslash, which the help root has when the
    // registry names no help file.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The shell's data-folder and path-append services, bound when the help
// root is first looked up: the add-in imports neither shell library, so that
// loading it into Excel loads no shell (Excel has it already; a host that has
// not would pay for it, a few milliseconds, at every start). The libraries
// stay loaded for the process. Null when a library or entry is missing.
using SHGetFolderPathAProc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
using PathAppendAProc = BOOL(WINAPI*)(LPSTR, LPCSTR);

template <class Proc>
Proc ShellEntry(const char* library, const char* name) noexcept {
    HMODULE module = LoadSystemLibrary(library);
    // Through void*: GetProcAddress's own type is a placeholder.
    return module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:\" or "X:/" at the start of text.
bool StartsWithDriveRoot(std::string_view text) noexcept {
    return text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

// The length of the path component at the start of text: up to its first
// separator, stepping over whole characters.
size_t ComponentLength(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && !(IsSeparator(text[at]) && AnsiCharLength(text, at) == 1)) at += AnsiCharLength(text, at);
    return at;
}

// "server\share" with more after it or not: a server that is no "." or "?"
// (those name the device namespaces), then a share.
bool IsUncShare(std::string_view text) {
    const size_t server = ComponentLength(text);
    if (server == 0 || server == text.size()) return false;
    const std::string_view name = text.substr(0, server);
    if (name == "." || name == "?") return false;
    return ComponentLength(text.substr(server + 1)) > 0;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && _strnicmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The folder that holds the "HtmlHelp" copy for value: the product's folder
// under the common application data folder when the copy is there, otherwise
// the installation root. Empty when the shell cannot name the data folder.
std::string HelpBaseFolder(const std::string& value) {
    const auto getFolderPath = ShellEntry<SHGetFolderPathAProc>("shell32.dll", "SHGetFolderPathA");
    const auto pathAppend = ShellEntry<PathAppendAProc>("shlwapi.dll", "PathAppendA");
    char folder[MAX_PATH] = {};
    if (!getFolderPath ||
        FAILED(getFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    if (pathAppend && pathAppend(folder, kHelpDataFolder) &&
        FileSystemEntryExists(std::string(folder) + "\\HtmlHelp\\" + value)) {
        return folder;
    }
    return GetInstallRoot();
}

}  // namespace

bool IsFullyQualifiedPath(std::string_view path) {
    if (StartsWithDriveRoot(path)) return true;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    // "\\?\" turns off the path's normalisation; only its spelling with
    // backslashes is that prefix.
    if (path.substr(0, 4) == "\\\\?\\") {
        const std::string_view inner = path.substr(4);
        if (StartsWithDriveRoot(inner)) return true;
        if (StartsWithIgnoringCase(inner, "UNC\\")) return IsUncShare(inner.substr(4));
        if (StartsWithIgnoringCase(inner, "Volume{")) {
            const size_t close = inner.find('}');
            return close != std::string_view::npos && close + 1 < inner.size() && inner[close + 1] == '\\';
        }
        return false;
    }
    return IsUncShare(path.substr(2));
}

HMODULE LoadSystemLibrary(const char* name) noexcept {
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

LSTATUS ReadRegKeyFolderText(HKEY hive, const std::string& subKey, REGSAM view, const std::string& valueName,
                             DWORD bufferSize, std::string& text) {
    text.clear();
    RegKey key;
    const LSTATUS opened = key.Open(hive, subKey.c_str(), KEY_READ | view);
    if (!key) return opened;
    // The type comes with the text, in one read of the value.
    DWORD type = REG_NONE;
    text = ReadRegValueText(key.Get(), valueName, bufferSize, &type);
    if (type != REG_EXPAND_SZ || text.empty()) return opened;
    std::string expanded(bufferSize, '\0');
    const DWORD length = ExpandEnvironmentStringsA(text.c_str(), expanded.data(), bufferSize);
    // The length counts the terminator; 0 is a failure, more than the buffer
    // a result that did not fit.
    if (length == 0 || length > bufferSize) {
        text.clear();
    } else {
        expanded.resize(strnlen(expanded.data(), length));
        text = std::move(expanded);
    }
    return opened;
}

std::string ReadRegValueText(HKEY key, const std::string& valueName, DWORD bufferSize, DWORD* type) {
    std::string buffer(bufferSize, '\0');
    DWORD size = bufferSize;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The registry does not promise a terminator: a value stored without one
    // that fills the buffer exactly has no end inside it and counts as absent.
    // Shorter values end at the zeroed rest of the buffer.
    const size_t length = strnlen(buffer.data(), std::min<size_t>(size, bufferSize));
    if (length == bufferSize) return {};
    buffer.resize(length);
    return buffer;
}

LSTATUS ReadRegKeyValueText(HKEY hive, const std::string& subKey, REGSAM view, const std::string& valueName,
                            DWORD bufferSize, std::string& text) {
    text.clear();
    RegKey key;
    const LSTATUS opened = key.Open(hive, subKey.c_str(), KEY_READ | view);
    if (key) text = ReadRegValueText(key.Get(), valueName, bufferSize);
    return opened;
}

std::string ReadRegString(HKEY hive, const std::string& subKey, const std::string& valueName) {
    std::string text;
    ReadRegKeyValueText(hive, subKey, 0, valueName, kRegStringBufferSize, text);
    return text;
}

std::string GetInstallDir(const std::string& version) {
    std::string dir;
    const LSTATUS status = ReadRegKeyValueText(HKEY_LOCAL_MACHINE, kRegQuorvexKey + version + kRegMmKey,
                                               KEY_WOW64_64KEY, kRegValueCommonDir, kRegPathBufferSize, dir);
    // Only a missing key sends us to the 32-bit registry's copy; a key that
    // exists but cannot be read is the answer.
    if (status == ERROR_FILE_NOT_FOUND) {
        ReadRegKeyValueText(HKEY_LOCAL_MACHINE, kRegQuorvexWowKey + version + kRegMmKey, KEY_WOW64_64KEY,
                            kRegValueCommonDir, kRegPathBufferSize, dir);
    }
    return std::string(AnsiTrimEnd(dir, '\\')) + '\\';
}

std::string GetInstallRoot() {
    std::string root = ReadRegString(HKEY_LOCAL_MACHINE, VelmoraKey(kRegVelmoraKey, kRegMmKey), kRegValueTop);
    if (root.empty()) root = ReadRegString(HKEY_LOCAL_MACHINE, VelmoraKey(kRegVelmoraWowKey, kRegMmKey), kRegValueTop);
    return root;
}

std::string GetHelpRoot() {
    std::string value = ReadRegString(HKEY_LOCAL_MACHINE, VelmoraKey(kRegVelmoraKey, kRegMmKey), kRegValueHelpRoot);
    if (value.empty()) {
        value = ReadRegString(HKEY_LOCAL_MACHINE, VelmoraKey(kRegVelmoraWowKey, kRegMmKey), kRegValueHelpRoot);
    }
    if (value.empty()) {
        value = ReadRegString(HKEY_CURRENT_USER, VelmoraKey(kRegVelmoraUserKey, kRegMmginiKey), kRegValueHelpRoot);
    }
    if (!value.empty() && IsCompleteHelpRoot(value)) return value;

    std::string base = HelpBaseFolder(value);
    if (base.empty()) return value;
    return "file:///" + AnsiReplace(base, '\\', '/') + "/HtmlHelp/" + value;
}

}  // namespace vx
