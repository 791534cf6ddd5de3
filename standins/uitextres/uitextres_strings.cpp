// The texts of the text library stand-in, in a library of their own beside
// it: uitextres.dll imports UiTextResLookup from here, so that it loads only
// when its own folder is searched for its dependencies, as the simulator's
// library does with the libraries it ships beside it.
#include <windows.h>

#include "platform/identities.h"
#include "uitextres_strings.h"

namespace {

struct NumberedText {
    int id;
    const char* text;
};

namespace t = vx::text;

constexpr NumberedText kTexts[] = {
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

}  // namespace

extern "C" const char* __cdecl UiTextResLookup(int id) {
    for (const NumberedText& entry : kTexts) {
        if (entry.id == id) return entry.text;
    }
    return "";
}
