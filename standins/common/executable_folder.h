// The folder of the running executable, where the build puts every program,
// server DLL and type library side by side: the stand-ins, the tests and the
// benchmark find each other's files from it.
#pragma once

#include <windows.h>

#include <string>

namespace vx::kit {

// Without a trailing backslash.
inline std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The same in the ANSI code page, for the paths that go to ANSI registry
// values and loaders.
inline std::string ExecutableFolderA() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\'));
}

}  // namespace vx::kit
