// The add-in's two outlets to the user and the developer: the debug output and
// message boxes. Both go through a replaceable seam so that tests can read the
// exact lines and answer the boxes (a real message box never returns under a
// headless display).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace vx {

// Writes one fixed text to the debug output, exactly as given. Never raises.
void DebugOut(std::string_view text) noexcept;
// printf-style; the formatted text may have any length.
void DebugOutF(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Shows a message box (narrow ANSI texts) and returns the button pressed.
int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

using DebugSink = std::function<void(std::string_view)>;
using MessageBoxHandler = std::function<int(HWND, std::string_view, std::string_view, UINT)>;

// Replaces the outlet; an empty function restores the Windows default
// (OutputDebugStringA, MessageBoxA). Returns the previous one.
DebugSink SetDebugSink(DebugSink sink);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace vx
