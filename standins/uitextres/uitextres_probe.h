// What the text library stand-in tells its tests beyond the two entry points
// of the real library: how often SetInstance ran and with which handle, and
// where the working stand-in lies.
#pragma once

#include <windows.h>

#include <string>

#include "common/executable_folder.h"

namespace vx::standin {

using SetInstanceCallsProc = int(__cdecl*)();
using LastInstanceProc = HINSTANCE(__cdecl*)();
inline constexpr char kSetInstanceCallsName[] = "UiTextResSetInstanceCalls";
inline constexpr char kLastInstanceName[] = "UiTextResLastInstance";

// The folder of the working stand-in and its strings library: "uitextres"
// in the folder of the running executable, without a trailing backslash.
inline std::string TextLibraryFolder() { return kit::ExecutableFolderA() + "\\uitextres"; }

}  // namespace vx::standin
