// The simulator's installation and help root, found through the registry
// values its installer writes. Every lookup answers an empty text (or the next
// fallback) when a key or value is missing; none shows a message or raises.
#pragma once

#include <windows.h>

#include <string>

namespace vx {

// Buffer sizes of the registry reads: plain string values, and directory
// values (a path of at most MAX_PATH bytes with its terminator).
inline constexpr DWORD kRegStringBufferSize = 400;
inline constexpr DWORD kRegPathBufferSize = 260;

// Reads valueName of an open key, of any value type, into a zeroed buffer of
// bufferSize bytes. A value that does not fit, or that fills the buffer
// without a terminating zero, counts as absent (empty text).
std::string ReadRegValueText(HKEY key, const std::string& valueName, DWORD bufferSize);

// Opens hive\subKey for reading (view adds a registry view flag, 0 for the
// process's own view) and reads valueName as ReadRegValueText does. Returns
// the status of the open; text is empty unless the key opened and the value
// was read.
LSTATUS ReadRegKeyValueText(HKEY hive, const std::string& subKey, REGSAM view, const std::string& valueName,
                            DWORD bufferSize, std::string& text);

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
