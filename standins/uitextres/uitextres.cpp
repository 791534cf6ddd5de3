// Stand-in for the simulator's user-interface text library: English texts of
// our own for every number the add-in uses. The entry points have the shapes
// that the add-in declares for them.
#include <windows.h>

#include <type_traits>

#include "controller/text_resources.h"
#include "uitextres_probe.h"

namespace {

struct NumberedText {
    int id;
    const char* text;
};

namespace t = vx::text;

// String literals: every result stays valid for the life of the library.
[[maybe_unused]] constexpr NumberedText kTexts[] = {
    {t::ComboTextRejected,
     "The text in the variable box cannot be used as the variable name of the active cell. Pick a variable "
     "of the Calculator block, or use Define to add a new one."},
    {t::ComboTextRejectedCaption, "Variable Name Not Accepted"},
    {t::LengthCommentPrefix, "Length of vector"},
    {t::DeleteLengthRefusal1, "The name "},
    {t::DeleteLengthRefusal2, " holds the length of the vector "},
    {t::DeleteLengthRefusal3, " and cannot be deleted on its own. To remove it, delete the vector "},
    {t::DeleteLengthRefusalCaption, "Delete Variable"},
    {t::DeleteQuestion, "Delete variable "},
    {t::ComboSuperTip,
     "Shows the variable name of the active cell. Type or pick the name of one of the Calculator block's "
     "variables to bind it to the active cell."},
    {t::DefineLabel, "Define"},
    {t::DefineSuperTip,
     "Binds the name in the variable box to the active cell, then opens the Variable Definition Wizard to "
     "define a new variable of the Calculator block."},
    {t::CancelLabel, "Cancel"},
    {t::CancelSuperTip,
     "Removes the binding of the active cell: its marks and its Excel name. The variable stays in the "
     "Calculator block."},
    {t::DeleteLabel, "Delete"},
    {t::DeleteSuperTip,
     "Deletes the variable of the active cell from the Calculator block and removes its binding, and that of "
     "a vector's length, from the workbook."},
    {t::RefreshLabel, "Refresh"},
    {t::RefreshSuperTip, "Marks every bound cell of the first worksheet again from the Calculator block's variable lists."},
    {t::ChangedLabel, "Changed"},
    {t::ChangedSuperTip, "Tells the simulator that the Calculator block has changed, so that it calculates the block again."},
    {t::HelpLabel, "Help"},
    {t::HelpSuperTip, "Opens the help of the Velmora Excel Calculator add-in."},
};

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
    for (const NumberedText& entry : kTexts) {
        if (entry.id == id) return entry.text;
    }
    return "";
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
