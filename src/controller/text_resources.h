// The simulator's user-interface text library "uitextres.dll": every label,
// tip and message text of the add-in is looked up there by number. The
// library is found through the registry, loaded on first use and kept loaded
// for the rest of the process.
#pragma once

#include <windows.h>

#include <string>

namespace vx {

// The library's two entry points. The text library (and its stand-in) export
// exactly these shapes.
using GetSorResStringExProc = const char*(__cdecl*)(int id);
using SetInstanceProc = void(__cdecl*)(HINSTANCE instance);
inline constexpr char kGetSorResStringExName[] = "GetSorResStringEx";
inline constexpr char kSetInstanceName[] = "SetInstance";

// Text numbers of the library, by what the add-in uses them for. A button's
// label and screen tip share one number; its super tip is the next one.
namespace text {
inline constexpr int ComboTextRejected = 344;          // warning: combo text not accepted as variable name
inline constexpr int ComboTextRejectedCaption = 1282;  // caption of that warning
inline constexpr int LengthCommentPrefix = 1283;       // start of a vector length cell's comment
inline constexpr int DeleteLengthRefusal1 = 1284;      // refusal: T1284 + name + T1285 + vector
inline constexpr int DeleteLengthRefusal2 = 1285;      //          + T1286 + vector + "."
inline constexpr int DeleteLengthRefusal3 = 1286;
inline constexpr int DeleteLengthRefusalCaption = 1287;
inline constexpr int DeleteQuestion = 1288;  // T1288 + name + " ? ", and the question's caption
inline constexpr int ComboSuperTip = 1289;
inline constexpr int DefineLabel = 1290;
inline constexpr int DefineSuperTip = 1291;
inline constexpr int CancelLabel = 1292;
inline constexpr int CancelSuperTip = 1293;
inline constexpr int DeleteLabel = 1294;
inline constexpr int DeleteSuperTip = 1295;
inline constexpr int RefreshLabel = 1296;
inline constexpr int RefreshSuperTip = 1297;
inline constexpr int ChangedLabel = 1298;
inline constexpr int ChangedSuperTip = 1299;
inline constexpr int HelpLabel = 1300;
inline constexpr int HelpSuperTip = 1301;
}  // namespace text

// Loads the text library unless it is loaded already. The library's folder is
// the value "mmcommonxeq" of HKLM\SOFTWARE\Korridan\Quorvex\38.0\mm. When the
// key, the value or the library is missing, or the library lacks one of its
// entry points, nothing counts as loaded and the next call tries again.
void LoadTextResources();

// Whether the library is loaded with both its entry points.
bool IsTextLibraryLoaded();

// Text number id, copied from the library; loads the library first when it is
// not loaded yet. Without a library every text is empty.
std::string ResourceText(int id);

// The library's full path for a folder read from the registry: the folder, a
// "\" unless it ends in one, then "uitextres.dll". Empty when the folder is
// empty or the path would not fit into MAX_PATH (260) bytes with its
// terminator.
std::string TextLibraryPath(const std::string& folder);

}  // namespace vx
