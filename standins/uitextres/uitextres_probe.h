// What the text library stand-in tells its tests beyond the two entry points
// of the real library: how often SetInstance ran and with which handle.
#pragma once

#include <windows.h>

namespace vx::standin {

using SetInstanceCallsProc = int(__cdecl*)();
using LastInstanceProc = HINSTANCE(__cdecl*)();
inline constexpr char kSetInstanceCallsName[] = "UiTextResSetInstanceCalls";
inline constexpr char kLastInstanceName[] = "UiTextResLastInstance";

}  // namespace vx::standin
