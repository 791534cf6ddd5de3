// Stand-in for the simulator's user-interface text library: English texts of
// our own for every number the add-in uses, kept in uitextres_strings.dll
// beside it. The entry points have the shapes that the add-in declares for
// them.
#include <windows.h>

#include <type_traits>

#include "controller/text_resources.h"
#include "uitextres_probe.h"
#include "uitextres_strings.h"

namespace {

// A result stays valid across one further lookup and no longer, which is all
// that the real library promises: two buffers take turns.
constexpr size_t kTextCapacity = 1024;
[[maybe_unused]] char g_buffers[2][kTextCapacity];
[[maybe_unused]] int g_nextBuffer = 0;

int g_setInstanceCalls = 0;
HINSTANCE g_instance = nullptr;

}  // namespace

extern "C" {

#if defined(VX_UITEXTRES_GAPS)
// A library with gaps: it has no entry at all (null) for the even numbers and
// an empty text for the odd ones.
const char* __cdecl GetSorResStringEx(int id) { return id % 2 == 0 ? nullptr : ""; }
#else
const char* __cdecl GetSorResStringEx(int id) {
    char* buffer = g_buffers[g_nextBuffer];
    g_nextBuffer = 1 - g_nextBuffer;
    lstrcpynA(buffer, UiTextResLookup(id), static_cast<int>(kTextCapacity));
    return buffer;
}
#endif

void __cdecl SetInstance(HINSTANCE instance) {
    ++g_setInstanceCalls;
    g_instance = instance;
}

int __cdecl UiTextResSetInstanceCalls() { return g_setInstanceCalls; }

HINSTANCE __cdecl UiTextResLastInstance() { return g_instance; }

}  // extern "C"

static_assert(std::is_same_v<decltype(&GetSorResStringEx), vx::GetSorResStringExProc>);
static_assert(std::is_same_v<decltype(&SetInstance), vx::SetInstanceProc>);
static_assert(std::is_same_v<decltype(&UiTextResSetInstanceCalls), vx::standin::SetInstanceCallsProc>);
static_assert(std::is_same_v<decltype(&UiTextResLastInstance), vx::standin::LastInstanceProc>);
