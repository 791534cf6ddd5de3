// The simulator's user-interface text library "uitextres.dll": every label,
// tip and message text of the add-in is looked up there by number. The
// library is found through the registry, loaded on first use and kept loaded
// for the rest of the process.
#pragma once

#include <windows.h>

#include <string>

#include "platform/identities.h"

namespace vx {

// The library's two entry points. The text library (and its stand-in) export
// exactly these shapes.
using GetSorResStringExProc = const char*(__cdecl*)(int id);
using SetInstanceProc = void(__cdecl*)(HINSTANCE instance);

// Loads the text library unless it is loaded already. The library's folder is
// the value "mmcommonxeq" of HKLM\SOFTWARE\Korridan\Quorvex\38.0\mm (a
// REG_EXPAND_SZ value expanded). When the key, the value or the library is
// missing, the folder is not named in full, or the library lacks one of its
// entry points, nothing counts as loaded and the next call tries again. The
// libraries that it needs are looked for in its own folder first, then in the
// application's and the system folder; never in the current folder.
void LoadTextResources();

// Whether the library is loaded with both its entry points.
bool IsTextLibraryLoaded();

// Text number id, copied from the library; loads the library first when it is
// not loaded yet. Without a library every text is empty.
std::string ResourceText(int id);

// The library's full path for a folder read from the registry: the folder, a
// "\" unless it ends in one, then "uitextres.dll". Empty when the folder is
// empty, is no fully qualified path (IsFullyQualifiedPath) or the path would
// not fit into MAX_PATH (260) bytes with its terminator.
std::string TextLibraryPath(const std::string& folder);

}  // namespace vx
