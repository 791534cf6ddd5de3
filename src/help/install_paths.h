// The simulator's installation and help root, found through the registry
// values its installer writes. Every lookup answers an empty text (or the next
// fallback) when a key or value is missing; none shows a message or raises.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vx {

// Buffer sizes of the registry reads: plain string values, and directory
// values (a path of at most MAX_PATH bytes with its terminator).
inline constexpr DWORD kRegStringBufferSize = 400;
inline constexpr DWORD kRegPathBufferSize = 260;

// Reads valueName of an open key, of any value type, into a zeroed buffer of
// bufferSize bytes. A value that does not fit, or that fills the buffer
// without a terminating zero, counts as absent (empty text). type, when
// given, receives the value's type from the same read.
std::string ReadRegValueText(HKEY key, const std::string& valueName, DWORD bufferSize, DWORD* type = nullptr);

// Opens hive\subKey for reading (view adds a registry view flag, 0 for the
// process's own view) and reads valueName as ReadRegValueText does. Returns
// the status of the open; text is empty unless the key opened and the value
// was read.
LSTATUS ReadRegKeyValueText(HKEY hive, const std::string& subKey, REGSAM view, const std::string& valueName,
                            DWORD bufferSize, std::string& text);

// Reads a folder value as ReadRegKeyValueText does; a REG_EXPAND_SZ value has
// its environment variables expanded, and an expansion that does not fit into
// bufferSize bytes with its terminator counts as absent.
LSTATUS ReadRegKeyFolderText(HKEY hive, const std::string& subKey, REGSAM view, const std::string& valueName,
                             DWORD bufferSize, std::string& text);

// Whether path names its place in full, from the root of a drive or of a
// network share, so that it never depends on the current folder or drive:
// "C:\dir" (or "C:/dir"), "\\server\share\dir", and the same under the
// "\\?\" prefix ("\\?\C:\dir", "\\?\UNC\server\share\dir") or on a
// volume ("\\?\Volume{GUID}\dir"). A relative ("dir", ".\dir"),
// drive-relative ("C:dir") or rootless ("\dir") path is not, and neither is
// a path in the device namespace ("\\.\...") or any other "\\?\" form. The
// path is in the ANSI code page; it is read character by character.
bool IsFullyQualifiedPath(std::string_view path);

// A library of the system (shell32.dll, shlwapi.dll) from the system folder
// only: never by the standard search, which looks in the application's and
// the current folder first. Null when it cannot be loaded from there. The
// library stays loaded for the process.
HMODULE LoadSystemLibrary(const char* name) noexcept;

// The text of hive\subKey\valueName in the process's own view, read into 400
// bytes; empty when anything is missing.
std::string ReadRegString(HKEY hive, const std::string& subKey, const std::string& valueName);

// The shared system installation's directory for version ("38.0"): the value
// "mmcommonxeq" of the Quorvex key in the 64-bit view, or of its Wow6432Node
// twin when the first key does not exist. Always ends in exactly one
// backslash; "\" when no value was found.
std::string GetInstallDir(const std::string& version);

// The simulator's installation root (value "mmtop"), as read; empty when not
// found.
std::string GetInstallRoot();

// The help root handed to the help launcher: a URL, a path, a bare name or an
// empty text.
std::string GetHelpRoot();

}  // namespace vx
