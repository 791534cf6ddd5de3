// What the text library stand-in tells its tests beyond the two entry points
// of the real library: how often SetInstance ran and with which handle, and
// where the working stand-in lies.
#pragma once

#include <windows.h>

#include <string>

namespace vx::standin {

using SetInstanceCallsProc = int(__cdecl*)();
using LastInstanceProc = HINSTANCE(__cdecl*)();
inline constexpr char kSetInstanceCallsName[] = "UiTextResSetInstanceCalls";
inline constexpr char kLastInstanceName[] = "UiTextResLastInstance";

// The folder of the working stand-in and its strings library: "uitextres"
// in the folder of the running executable, without a trailing backslash.
inline std::string TextLibraryFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\')) + "\\uitextres";
}

}  // namespace vx::standin
